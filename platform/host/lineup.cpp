// MemLineUp on the host, over the target's MemRunUp and MemGetB, so that
// a fake memory's checks of every read hold for it too.
#include "../platform.h"

static bool Dropped(uint8_t c)
{
	return c <= ' ' || c == '/' || c == '=' || c == ',' || c == ';';
}

uint16_t MemLineUp(uint16_t sa, uint16_t oa, uint16_t la, uint16_t sb, uint16_t ob, uint16_t lb, bool blank)
{
	while (oa <= la) {
		uint16_t n = (uint16_t)(lb - ob), most = (uint16_t)(la - oa);
		uint16_t r = MemRunUp(sa, oa, sb, ob, n < most ? n : most);
		oa = (uint16_t)(oa + r);
		ob = (uint16_t)(ob + r);
		uint8_t b = MemGetB(sa, oa);
		if (b == '\n') {
			for (; ob < lb; ob++)
				if (MemGetB(sb, ob) != '\r')
					return 0xFFFF;
			return oa;
		}
		if (ob >= lb || !(b == 0 || b == '\r' || (blank && b == ' ')))
			return 0xFFFF;
		oa++;
		if (Dropped(MemGetB(sb, ob)))
			ob++;
	}
	return 0xFFFF;
}
