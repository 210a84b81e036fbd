// Memory of a .COM program: a DOS block of its own for a large table, and a
// last-in first-out heap between the end of the program and its stack.
// (Access to real-mode memory is inline code, in inline.h.)
#include "../platform.h"
#include "dos.h"

// rep movsb between the table's segment and ours (DS = ES = ours before and after).
static void CopyIn(uint16_t seg, uint16_t from, char *to, uint16_t n);
#pragma aux CopyIn = \
	"push ds" \
	"pop es" \
	"push ds" \
	"mov ds,dx" \
	"rep movsb" \
	"pop ds" \
	__parm [__dx] [__si] [__di] [__cx] __modify exact [__es __si __di __cx]

static void CopyOut(uint16_t seg, uint16_t to, const char *from, uint16_t n);
#pragma aux CopyOut = \
	"mov es,dx" \
	"rep movsb" \
	__parm [__dx] [__di] [__si] [__cx] __modify exact [__es __si __di __cx]

static uint16_t TblSeg;

bool TblAlloc(uint16_t bytes)
{
	// A .COM owns all free memory: keep its own 64 KiB, then ask for more.
	DosKeep64K();
	return DosAlloc((uint16_t)(bytes / 16u + 1), &TblSeg);   // a paragraph to spare, never short
}

void TblGet(uint16_t at, char *dst, uint16_t n)
{
	CopyIn(TblSeg, at, dst, n);
}

void TblPut(uint16_t at, const char *src, uint16_t n)
{
	CopyOut(TblSeg, at, src, n);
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
