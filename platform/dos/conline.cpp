// A line of console output on handle 1, apart from console.cpp: a program
// that needs nothing else of the console links nothing more.
#include "../platform.h"

// The text, then CR LF from the stack (SS is our segment): no data.
static void Line(const char *text, unsigned n);
#pragma aux Line = \
	"mov bx,1" \
	"mov ah,40h" \
	"int 21h" \
	"mov ax,0A0Dh" \
	"push ax" \
	"mov dx,sp" \
	"mov cx,2" \
	"mov ah,40h" \
	"int 21h" \
	"pop ax" \
	__parm [__dx] [__cx] __modify exact [__ax __bx __cx __dx]

void ConLine(const char *text, unsigned n)
{
	Line(text, n);
}
