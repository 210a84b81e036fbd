// DOS services through int 21h, for real-mode code built with g++ -m16.
// The programs run as .COM files: CS = DS = ES = SS, near pointers are
// offsets in that one segment. ES is never left changed, as the compiler
// takes it for DS.
#pragma once
#include <stdint.h>

struct Regs {
	uint16_t ax, bx, cx, dx, si, di;
};

// Calls int 21h; returns false when DOS sets the carry flag.
static inline bool Int21(Regs &r)
{
	uint8_t cf;
	asm volatile("int $0x21\n\tsetc %1"
		     : "+a"(r.ax), "=qm"(cf), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
		     :
		     : "memory", "cc");
	return !cf;
}

// Function 4Ah: resizes the memory block at seg to paras paragraphs.
static inline bool DosResize(uint16_t seg, uint16_t paras)
{
	uint16_t ax = 0x4A00;
	uint8_t cf;
	asm volatile("pushw %%es\n\tmov %w3, %%es\n\tint $0x21\n\tsetc %1\n\tpopw %%es"
		     : "+a"(ax), "=qm"(cf), "+b"(paras)
		     : "r"(seg)
		     : "memory", "cc");
	return !cf;
}

static inline uint16_t Near(const void *p)
{
	return (uint16_t)(uintptr_t)p;
}

static inline uint16_t CodeSeg()
{
	uint16_t cs;
	asm volatile("mov %%cs, %0" : "=r"(cs));
	return cs;
}
