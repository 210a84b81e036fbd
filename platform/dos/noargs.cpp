// Start-up for a program that reads no arguments.
#include "../platform.h"

// It never returns, so it keeps no register of its caller.
extern "C" void DosMain();
#pragma aux DosMain __modify [__ax __bx __cx __dx __si __di __es]

extern "C" void DosMain()
{
	Exit(ProgMain(0, nullptr));
}
