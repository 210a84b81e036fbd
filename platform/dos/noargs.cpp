// Start-up for a program that reads no arguments.
#include "../platform.h"
#include "dos.h"

extern "C" void DosMain()
{
	DosExit(ProgMain(0, nullptr));
}
