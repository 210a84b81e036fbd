// The command tail at PSP:81h split into arguments: blanks and tabs
// separate them; a stretch in double quotes is one argument, quotes dropped.
#include "../platform.h"
#include "dos.h"

static char ArgText[130];
static char *ArgVec[66];

extern "C" void DosMain()
{
	// The PSP is at the start of our segment: its tail is a near pointer.
	const char *tail = (const char *)0x81;
	int len = *(const uint8_t *)0x80, argc = 0;
	char *out = ArgText;
	ArgVec[argc++] = (char *)"";
	bool inArg = false, quoted = false;
	for (int i = 0; i < len && tail[i] != '\r'; i++) {
		char c = tail[i];
		if (!quoted && (c == ' ' || c == '\t')) {
			if (inArg)
				*out++ = 0;
			inArg = false;
			continue;
		}
		if (!inArg)
			ArgVec[argc++] = out;
		inArg = true;
		if (c == '"')
			quoted = !quoted;
		else
			*out++ = c;
	}
	*out = 0;
	ArgVec[argc] = nullptr;
	DosExit(ProgMain(argc, ArgVec));
}
