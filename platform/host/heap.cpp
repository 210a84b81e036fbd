// Working memory on a Linux host: the heap, and a static table.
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

bool TblAlloc(uint16_t bytes)
{
	return bytes < sizeof Tbl;
}

void TblGet(uint16_t at, char *dst, uint16_t n)
{
	memcpy(dst, Tbl + at, n < sizeof Tbl - at ? n : sizeof Tbl - at);
}

void TblPut(uint16_t at, const char *src, uint16_t n)
{
	memcpy(Tbl + at, src, n < sizeof Tbl - at ? n : sizeof Tbl - at);
}
