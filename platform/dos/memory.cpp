// Memory of a .COM program: a DOS block of its own for a large table, and a
// last-in first-out heap between the end of the program and its stack.
// (Access to real-mode memory is inline code, in inline.h; the table is
// reached through the same copies.)
#include "../platform.h"
#include "dos.h"

static uint16_t TblSeg;

bool TblAlloc(uint16_t bytes)
{
	// A .COM owns all free memory: keep its own 64 KiB, then ask for more.
	DosKeep64K();
	return DosAlloc((uint16_t)(bytes / 16u + 1), &TblSeg);   // a paragraph to spare, never short
}

void TblGet(uint16_t at, char *dst, uint16_t n)
{
	MemGetN(TblSeg, at, dst, n);
}

void TblPut(uint16_t at, const char *src, uint16_t n)
{
	MemPutN(TblSeg, at, src, n);
}

// The start-up code places HeapBase at the end of _BSS.
extern "C" char HeapBase[];
static char *HeapTop = HeapBase;
static const uint16_t StackRoom = 1024;

void *MemAlloc(uint16_t n)
{
	uint16_t room = (uint16_t)(StackPtr() - (uint16_t)HeapTop);
	if (room < StackRoom || room - StackRoom < n)
		return 0;
	void *p = HeapTop;
	HeapTop += n;
	return p;
}

void MemFree(void *p)
{
	if (p != 0 && (char *)p < HeapTop)
		HeapTop = (char *)p;
}
