// The command tail at PSP:81h split into arguments: blanks and tabs
// separate them; a stretch in double quotes is one argument, quotes dropped.
#include "../platform.h"

static char ArgText[130];
static char *ArgVec[66];

extern "C" [[noreturn, gnu::used]] void DosMain()
{
	// The tail lies in the program segment prefix, at the start of our segment.
	const char *tail;
	asm("mov $0x81, %0" : "=r"(tail));
	int len = (uint8_t)tail[-1], argc = 0;
	char *out = ArgText;
	static char progName[] = "";
	ArgVec[argc++] = progName;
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
	if (inArg)
		*out = 0;
	ArgVec[argc] = nullptr;
	Exit(ProgMain(argc, ArgVec));
}
