// BOOTMUX.SYS: at start-up, a menu of CONFIG.SYS's selection blocks; the
// lines DOS must not run are taken out of DOS's copy of the file, and the
// choice is handed over in two interrupt vector slots.
#pragma once
#include <stdint.h>
#include "../platform/platform.h"

enum {
	ListMax = 1024   // bytes of SET strings kept resident, the list's end included
};

// The SET strings as they stay resident: each ended by a NUL, the list by
// an empty string.
extern char MuxList[ListMax];

// Called once from the driver's INIT. seg:off is the request's pointer at
// 12h (the driver's name in DOS's buffer of CONFIG.SYS, which begins at
// seg:0000); resSeg:resOff is where the list will stay resident. Writes
// both slots (0000:02C0, 0000:02C4), except for a second instance. Returns
// the bytes of MuxList to keep at resSeg:resOff (0: none, the driver stays
// without a list), or -1: unload the driver.
int DrvMain(uint16_t seg, uint16_t off, uint16_t resSeg, uint16_t resOff);
