// MemLineUp on the host, a byte at a time through MemGetB, so that a fake
// memory's checks of every read hold for it too.
#include "../platform.h"

static bool Dropped(uint8_t c)
{
	return c <= ' ' || c == '/' || c == '=' || c == ',' || c == ';';
}

// The pair alike within a run: equal, a lower case letter of the file's for
// its upper case, a blank or tab of the file's for DOS's NUL.
static bool Alike(uint8_t a, uint8_t b)
{
	if (b >= 'a' && b <= 'z')
		b = (uint8_t)(b - 'a' + 'A');
	return a == b || (a == 0 && (b == ' ' || b == '\t'));
}

uint16_t MemLineUp(uint16_t sa, uint16_t oa, uint16_t la, uint16_t sb, uint16_t ob, uint16_t lb, bool blank)
{
	while (oa <= la) {
		while (oa < la && ob < lb && Alike(MemGetB(sa, oa), MemGetB(sb, ob))) {
			oa++;
			ob++;
		}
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
