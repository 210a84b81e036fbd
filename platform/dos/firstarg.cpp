// Start-up for a program that looks at its first argument only: it ends at
// the first blank, tab or other byte up to 20h after it, or at the end of
// the command tail.
#include "../platform.h"

// argv[0] stays null: the one program that starts here never reads it.
static char *ArgVec[3];

// It never returns, so it keeps no register of its caller.
extern "C" void DosMain();
#pragma aux DosMain __modify [__ax __bx __cx __dx __si __di __es]

extern "C" void DosMain()
{
	// The PSP is at the start of our segment, so its tail is a near pointer.
	// Its end is marked with a NUL (after a tail of 127 characters, on the
	// start-up's first byte, which has run by then), and the argument is
	// ended in place.
	uint8_t *p = (uint8_t *)0x81;
	p[p[-1]] = 0;
	while (*p == ' ' || *p == '\t')
		p++;
	ArgVec[1] = (char *)p;
	while (*p > ' ')
		p++;
	*p = 0;
	Exit(ProgMain(2, ArgVec));
}
