// Working memory on a Linux host: a static table, and the copies and scans
// over the program's own memory.
#include "../platform.h"

#include <string.h>

static char Tbl[65535];   // a table of 64 KiB at most, as in one segment

char *TblAlloc(uint16_t, uint16_t *bytes)
{
	*bytes = sizeof Tbl;   // as much as any program asks for
	return Tbl;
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
