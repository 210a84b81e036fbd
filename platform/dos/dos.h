// DOS services as inline code for Open Watcom (wpp -0, small model). The
// programs run as .COM files: CS = DS = SS = the program's PSP, and near
// pointers are offsets in that one segment. ES is free for the compiler's
// use, so any call that takes ES sets it itself.
#pragma once
#include <stdint.h>

// int 21h with AX, BX, CX and DX as given: AX as DOS returns it, or -1 when
// DOS sets the carry flag.
int DosAx(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
#pragma aux DosAx = \
	"int 21h" \
	"sbb dx,dx" \
	"or ax,dx" \
	__parm [__ax] [__bx] [__cx] [__dx] __value [__ax] __modify [__dx]

// The same call reduced to 0, or -1 when DOS sets the carry flag; the
// registers but AX are already in place.
int DosOkBx(uint16_t ax, uint16_t bx);
#pragma aux DosOkBx = \
	"int 21h" \
	"sbb ax,ax" \
	__parm [__ax] [__bx] __value [__ax]

int DosOkDx(uint16_t ax, uint16_t dx);
#pragma aux DosOkDx = \
	"int 21h" \
	"sbb ax,ax" \
	__parm [__ax] [__dx] __value [__ax]

// Function 56h: renames DS:DX to ES:DI (ES is our segment too).
int DosRename(const char *from, const char *to);
#pragma aux DosRename = \
	"push ds" \
	"pop es" \
	"mov ah,56h" \
	"int 21h" \
	"sbb ax,ax" \
	__parm [__dx] [__di] __value [__ax] __modify [__es]

// Function 4Ah on our own block: keep 64 KiB of it (fails harmlessly when
// less is there), so that function 48h can give the rest.
void DosKeep64K();
#pragma aux DosKeep64K = \
	"push cs" \
	"pop es" \
	"mov bx,1000h" \
	"mov ah,4Ah" \
	"int 21h" \
	__modify [__ax __bx __es]

// Function 48h: a new block of paras paragraphs, its segment stored at *seg;
// false when DOS has no such block (*seg then holds the error code).
bool DosAlloc(uint16_t paras, uint16_t *seg);
#pragma aux DosAlloc = \
	"mov ah,48h" \
	"int 21h" \
	"mov [di],ax" \
	"sbb al,al" \
	"inc al" \
	__parm [__bx] [__di] __value [__al] __modify [__ax __bx]

// Copies within our segment a word at a time (the 8088 moves a word in 25
// clocks, a byte in 17), the odd byte last.
void DosCopy(char *dst, const char *src, uint16_t n);
#pragma aux DosCopy = \
	"push ds" \
	"pop es" \
	"shr cx,1" \
	"rep movsw" \
	"adc cx,cx" \
	"rep movsb" \
	__parm [__di] [__si] [__cx] __modify exact [__si __di __cx __es]

uint16_t StackPtr();
#pragma aux StackPtr = "mov ax,sp" __value [__ax] __modify exact [__ax]
