// Console output as DOS text on handle 1 (so it can be redirected), and a
// key read without echo.
#include "../platform.h"
#include "dos.h"

static void Write1(const char *s, unsigned n);
#pragma aux Write1 __parm [__dx] [__cx] __modify [__ax __bx __dx]

static void Write1(const char *s, unsigned n)
{
	DosAx(0x4000, 1, (uint16_t)n, (uint16_t)s);
}

void ConOut(const char *text, unsigned n)
{
	const char *end = text + n;
	for (;;) {
		const char *p = text;
		while (p < end && *p != '\n')
			p++;
		Write1(text, (unsigned)(p - text));
		if (p == end)
			return;
		Write1("\r\n", 2);
		text = p + 1;
	}
}

// One key without echo, or 0 when standard input is a file read to its end
// (4400h: not a device; 4406h: no input ready, AL other than FFh). Function
// 07h also reads a redirected standard input (RASK < KEY.TXT), but has no
// end-of-file result: some DOSes return at once with a stale key, others
// wait forever.
static int DosKey();
#pragma aux DosKey = \
	"mov ax,4400h" \
	"xor bx,bx" \
	"int 21h" \
	"test dl,80h" \
	"jnz L1" \
	"mov ax,4406h" \
	"int 21h" \
	"inc al" \
	"mov ax,0" \
	"jnz L2" \
	"L1: mov ah,7" \
	"int 21h" \
	"xor ah,ah" \
	"L2:" \
	__value [__ax] __modify exact [__ax __bx __dx]

int ConKey()
{
	return DosKey();
}
