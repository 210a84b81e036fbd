// Console output as DOS text on handle 1 (so it can be redirected), and a
// key read without echo.
#include "../platform.h"
#include "int21.h"

static void Write1(const char *s, uint16_t n)
{
	Regs r = {0x4000, 1, n, Near(s), 0, 0};
	Int21(r);
}

void ConOut(const char *text, unsigned n)
{
	unsigned from = 0;
	for (unsigned i = 0; i < n; i++) {
		if (text[i] != '\n')
			continue;
		Write1(text + from, (uint16_t)(i - from));
		Write1("\r\n", 2);
		from = i + 1;
	}
	Write1(text + from, (uint16_t)(n - from));
}

int ConKey()
{
	Regs r = {0x0700, 0, 0, 0, 0, 0};
	Int21(r);
	return r.ax & 0xFF;
}
