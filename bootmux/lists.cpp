// The tables whose every entry is written before it is read: the
// driver's start-up need not clear them, and on DOS this file is linked
// last, behind the point where its clearing stops (bssmark.asm).
#include "bootmux.h"

char MuxList[ListMax];    // read only up to ListLen
uint16_t OutAt[MaxOut];   // read only up to Pending
char Titles[MaxBlocks][TitleMax + 1];   // read only for the blocks found
Mark Muxes[MuxMax];                      // read only up to the count found
uint8_t MuxKind[MuxMax];
uint16_t RunLines[MaxOut];                 // read only up to the count found
char OwnLine[LineMax + 1];               // read once the driver's line is found
char Line[LineMax + 1];                  // read only once made for the line in hand
char Out[OutMax];                        // read only up to the length written
Mark Heads[MaxBlocks + 2];               // read only for the blocks found
