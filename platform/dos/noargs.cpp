// Start-up for a program that reads no arguments.
#include "../platform.h"

extern "C" [[noreturn, gnu::used]] void DosMain()
{
	Exit(ProgMain(0, nullptr));
}
