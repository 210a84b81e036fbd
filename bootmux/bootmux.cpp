// BOOTMUX.SYS's core: the driver's INIT (see bootmux.h).
#include "bootmux.h"

char MuxList[ListMax];

int DrvMain(uint16_t, uint16_t, uint16_t, uint16_t)
{
	static const char Msg[] = "BOOTMUX: not ready yet, nothing changed\n";
	ConOut(Msg, sizeof Msg - 1);
	return -1;
}
