// Real-mode memory access as inline code at every call, for the DOS build
// of the programs (the compiler includes this ahead of each source file).
#pragma once
#include <stdint.h>

uint8_t MemGetB(uint16_t seg, uint16_t off);
#pragma aux MemGetB = \
	"mov es,ax" \
	"mov al,es:[bx]" \
	__parm [__ax] [__bx] __value [__al] __modify exact [__es __al]

void MemPutB(uint16_t seg, uint16_t off, uint8_t v);
#pragma aux MemPutB = \
	"mov es,ax" \
	"mov es:[bx],dl" \
	__parm [__ax] [__bx] [__dl] __modify exact [__es]

uint16_t MemGetW(uint16_t seg, uint16_t off);
#pragma aux MemGetW = \
	"mov es,ax" \
	"mov ax,es:[bx]" \
	__parm [__ax] [__bx] __value [__ax] __modify exact [__es __ax]

uint32_t MemGetL(uint16_t seg, uint16_t off);
#pragma aux MemGetL = \
	"mov es,ax" \
	"mov ax,es:[bx]" \
	"mov dx,es:2[bx]" \
	__parm [__ax] [__bx] __value [__dx __ax] __modify exact [__es __ax __dx]

void MemZeroL(uint16_t seg, uint16_t off);
#pragma aux MemZeroL = \
	"mov es,ax" \
	"xor ax,ax" \
	"mov es:[bx],ax" \
	"mov es:2[bx],ax" \
	__parm [__ax] [__bx] __modify exact [__es __ax]

uint16_t OwnPsp();
#pragma aux OwnPsp = "mov ax,cs" __value [__ax] __modify exact [__ax]
