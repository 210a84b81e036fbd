// Working memory on a Linux host: the heap, a static table, and the copies
// and scans over the program's own memory.
#include "../platform.h"

#include <stdlib.h>
#include <string.h>

void *MemAlloc(uint16_t n)
{
	return malloc(n ? n : 1);
}

void MemFree(void *p)
{
	free(p);
}

static char Tbl[65535];   // a table of 64 KiB at most, as in one segment

char *TblAlloc(uint16_t bytes)
{
	return bytes < sizeof Tbl ? Tbl : nullptr;
}

void CopyN(char *dst, const char *src, uint16_t n)
{
	memmove(dst, src, n);
}

const char *SkipText(const char *p)
{
	while ((uint8_t)*p > 0x1A)
		p++;
	return p;
}
