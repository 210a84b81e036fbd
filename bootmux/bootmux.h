// BOOTMUX.SYS: at start-up, a menu of CONFIG.SYS's selection blocks; the
// lines DOS must not run are taken out of DOS's copy of the file, and the
// choice is handed over in two interrupt vector slots.
#pragma once
#include <stdint.h>
#include "../platform/platform.h"

enum {
	ListMax = 1024,   // bytes of SET strings kept resident, the list's end included
	MaxBlocks = 14,   // blocks that can be chosen: 1-9, then A-E
	TitleMax = 60,    // characters of a title shown
	LineMax = 200,    // characters of a file line looked at; the rest is only counted
	MaxOut = 1024,    // lines that can be taken out
	MuxMax = 128      // DEVICE=BOOTMUX lines after the driver's kept for the second walk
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

// Inside the core: walking the file and DOS's buffer (walk.cpp).
extern char OwnLine[LineMax + 1];              // the driver's own line as written
extern char Titles[MaxBlocks][TitleMax + 1];   // as written
extern int16_t Blocks;                         // headers after the driver line, before END
extern bool HasEnd;
extern int16_t SelBlock;                       // the choice (0: none)
extern uint16_t ListLen;                       // bytes of MuxList used
extern bool NewCommands;                       // DOS has commands that MS-DOS 4.00 has not
enum { WkScan, WkApply };
// Walks the file (named by *name) line by line in step with DOS's buffer
// at seg from line 1. WkScan reads the whole file into memory that DOS
// leaves the driver during INIT (the only reading of it), checks every
// line and gathers the driver's line, the titles and the counts; WkApply
// walks the same copy again in file order, each line with its number and
// kind, and finds the lines to take out (their offsets in OutAt, not yet
// changed: DOS's buffer is changed only after the whole file has been
// checked against it) and lists the SET strings of the lines that run. The
// lines of a block not chosen, which all go out and never run, it takes
// from DOS's buffer alone, without their text (TakeOut). Returns 0, or the number of the line at which the file
// and the buffer part (-1: the file cannot be read, -2: it is too large,
// -3: more than MaxOut lines to take out, -4: no memory to read it into).
int WalkCfg(int pass, const char *name, uint16_t seg, uint16_t ownLine);
// The line in hand during a walk, as written in the file (CR bytes dropped,
// ended by a NUL; a NUL in the file ends it too). It is brought over from
// the file's copy only when a test reads it: a step of either pass that
// needs the text calls MakeLine first.
extern char Line[LineMax + 1];
void MakeLine();
extern uint16_t OutAt[MaxOut];
extern uint16_t Pending;                       // offsets in OutAt
// A line the first walk found: its offset in the file, in DOS's buffer,
// its number and how many lines after the driver's DOS would run before
// it (their offsets in RunLines).
struct Mark {
	uint16_t file, buf, line, run;
};
// The offsets in DOS's buffer of the lines after the driver's that DOS
// would run (no lone LF, no REM), in file order, as far as they fit: a
// block not chosen goes out by a copy of its part of them.
extern uint16_t RunLines[MaxOut];
extern Mark Heads[MaxBlocks + 2];   // each block's header line (from 1), as far as 15
// The DEVICE=BOOTMUX lines after the driver's, in file order: the second
// walk goes from one to the next, as the lines between need nothing
// unless F5 or F8 was pressed.
extern Mark Muxes[MuxMax];
extern uint8_t MuxKind[MuxMax];   // the kind of each

// Messages (bootmux.cpp): "BOOTMUX: " and the text; %u takes n, %s takes s.
void Say(const char *msg, unsigned n = 0, const char *s = 0);
// Output gathered and written a line at a time.
enum { OutMax = 160 };
extern char Out[OutMax];                       // read only up to the length written
void PutChar(char c);
void Put(const char *s);
void Flush();

// The way back at start-up (step.cpp): F8 asks before each line DOS would
// run, F5 lets DOS run none of the lines after the driver's; /N locks both.
enum { KeyF5 = 0x3F00, KeyF8 = 0x4200 };
extern bool StepOn;     // F8: ask for each line
extern bool Skip;       // F5 before the choice: no block, no line after the driver's runs
extern bool Locked;     // /N: F5 and F8 mean nothing
void StepReset();
// F8 and F5 typed before the driver ran, where no menu reads keys (/T:0,
// no blocks): taken from the head of the keyboard buffer, other keys left.
void PeekSteps();
// In WkApply, for each line after the driver's (text as written; its
// command letter at `at`, its LF at lf): whether to take it out. out: the
// layout takes it out. In step mode the lines DOS would run are asked.
bool StepOut(const char *text, uint16_t at, uint16_t lf, uint8_t letter, bool out);
// Once the file has been read through: the lines from an F5 on taken out
// (every line that DOS would read), and the hand-over of a skipped start.
void StepApply(uint16_t seg);
