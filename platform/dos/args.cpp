// The command tail at PSP:81h split into arguments: blanks and tabs
// separate them; a stretch in double quotes is one argument, quotes dropped.
#include "../platform.h"

static char *ArgVec[66];

// It never returns, so it keeps no register of its caller.
extern "C" void DosMain();
#pragma aux DosMain __modify [__ax __bx __cx __dx __si __di __es]

extern "C" void DosMain()
{
	// The PSP is at the start of our segment, so its tail is a near pointer.
	// The tail ends at its first CR, or after as many characters as its
	// length says: a CR is put there, on the start-up's first byte after a
	// tail of 127 characters (it has run by then). The tail is split in
	// place: the text never grows, so the writes trail the reads.
	char *in = (char *)0x81, *out = in;
	in[*(uint8_t *)0x80] = '\r';
	char **arg = ArgVec;
	*arg++ = (char *)"";
	bool inArg = false, quoted = false;
	for (; *in != '\r'; in++) {
		char c = *in;
		if (!quoted && (c == ' ' || c == '\t')) {
			if (inArg)
				*out++ = 0;
			inArg = false;
			continue;
		}
		if (!inArg)
			*arg++ = out;
		inArg = true;
		if (c == '"')
			quoted ^= true;
		else
			*out++ = c;
	}
	*out = 0;
	*arg = 0;
	Exit(ProgMain((int)(arg - ArgVec), ArgVec));
}
