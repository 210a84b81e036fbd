// Memory of a .COM program: a last-in first-out heap between the end of the
// program and its stack, which also holds the large table. (Access to
// real-mode memory and the scans are inline code, in inline.h.)
#include "../platform.h"
#include "dos.h"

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

// DOS gives a .COM program a whole 64 KiB segment where it has that much
// (and its stack at the segment's top), which holds the program, a table of
// the 55,658 bytes RASK needs and the stack. The table is the heap's first
// block and stays to the end.
char *TblAlloc(uint16_t bytes)
{
	uint16_t room = (uint16_t)(StackPtr() - (uint16_t)HeapBase);
	if (room < StackRoom || room - StackRoom < bytes)
		return 0;
	HeapTop = HeapBase + bytes;
	return HeapBase;
}

void CopyN(char *dst, const char *src, uint16_t n)
{
	DosCopy(dst, src, n);
}
