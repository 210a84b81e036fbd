// Memory of a .COM program: the large table between the end of the program
// and its stack. (Access to real-mode memory and the scans are inline code,
// in inline.h.)
#include "../platform.h"
#include "dos.h"

// The start-up code places HeapBase at the end of _BSS.
extern "C" char HeapBase[];
static const uint16_t StackRoom = 1024;

// DOS gives a .COM program a whole 64 KiB segment where it has that much
// (and its stack at the segment's top), which holds the program, the table
// and the stack.
char *TblAlloc(uint16_t least, uint16_t *bytes)
{
	uint16_t room = (uint16_t)(StackPtr() - (uint16_t)HeapBase);
	if (room < StackRoom || (room -= StackRoom) < least)
		return 0;
	*bytes = room;
	return HeapBase;
}

void CopyN(char *dst, const char *src, uint16_t n)
{
	DosCopy(dst, src, n);
}
