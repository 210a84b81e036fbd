// Console output as DOS text on handle 1 (so it can be redirected), and a
// key read without echo.
#include "../platform.h"
#include "dos.h"

static void Write1(const char *s, unsigned n)
{
	DosAx(0x4000, 1, (uint16_t)n, (uint16_t)s);
}

void ConOut(const char *text, unsigned n)
{
	unsigned from = 0;
	for (unsigned i = 0; i < n; i++) {
		if (text[i] != '\n')
			continue;
		Write1(text + from, i - from);
		Write1("\r\n", 2);
		from = i + 1;
	}
	Write1(text + from, n - from);
}

// Function 07h also reads a redirected standard input (RASK < KEY.TXT).
static int DosKey();
#pragma aux DosKey = \
	"mov ah,7" \
	"int 21h" \
	"xor ah,ah" \
	__value [__ax]

int ConKey()
{
	return DosKey();
}
