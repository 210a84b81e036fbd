// Memory of a .COM program: real-mode memory through FS, a segment of its
// own for a large table, and a last-in first-out heap between the end of
// the program and its stack.
#include "../platform.h"
#include "int21.h"

uint8_t MemGetB(uint16_t seg, uint16_t off)
{
	uint8_t v;
	asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%w2), %0" : "=q"(v) : "rm"(seg), "b"(off) : "memory");
	return v;
}

void MemPutB(uint16_t seg, uint16_t off, uint8_t v)
{
	asm volatile("mov %w0, %%fs\n\tmovb %2, %%fs:(%w1)" : : "rm"(seg), "b"(off), "q"(v) : "memory");
}

uint16_t MemGetW(uint16_t seg, uint16_t off)
{
	uint16_t v;
	asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%w2), %0" : "=r"(v) : "rm"(seg), "b"(off) : "memory");
	return v;
}

uint32_t MemGetL(uint16_t seg, uint16_t off)
{
	uint32_t v;
	asm volatile("mov %w1, %%fs\n\tmovl %%fs:(%w2), %0" : "=r"(v) : "rm"(seg), "b"(off) : "memory");
	return v;
}

void MemZeroL(uint16_t seg, uint16_t off)
{
	asm volatile("mov %w0, %%fs\n\tmovl $0, %%fs:(%w1)" : : "rm"(seg), "b"(off) : "memory");
}

static uint16_t TblSeg;

bool TblAlloc(uint16_t bytes)
{
	// A .COM owns all free memory: keep its own 64 KiB, then ask for more.
	DosResize(CodeSeg(), 0x1000);
	Regs r = {0x4800, (uint16_t)((bytes + 15u) / 16u), 0, 0, 0, 0};
	if (!Int21(r))
		return false;
	TblSeg = r.ax;
	return true;
}

void TblGet(uint16_t at, char *dst, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		dst[i] = (char)MemGetB(TblSeg, (uint16_t)(at + i));
}

void TblPut(uint16_t at, const char *src, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(TblSeg, (uint16_t)(at + i), (uint8_t)src[i]);
}

extern "C" char __bss_end[];
static char *HeapTop = __bss_end;
static constexpr uint16_t StackRoom = 1024;

void *MemAlloc(uint16_t n)
{
	uint16_t sp;
	asm volatile("mov %%sp, %0" : "=r"(sp));
	if ((uint32_t)Near(HeapTop) + n + StackRoom > sp)
		return nullptr;
	void *p = HeapTop;
	HeapTop += n;
	return p;
}

void MemFree(void *p)
{
	if (p && (char *)p < HeapTop)
		HeapTop = (char *)p;
}

// A .COM program's PSP is its code segment.
uint16_t OwnPsp()
{
	return CodeSeg();
}
