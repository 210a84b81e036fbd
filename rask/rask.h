// RASK: remarks the lines of a multi-configuration CONFIG.SYS for one block.
#pragma once
#include <stdint.h>
#include "../platform/platform.h"

enum {
	MaxSlots = 350,                     // a file of this many lines is refused
	LineMax = 149,                      // characters of a line as read
	MarkLen = 8,                        // "REM {!!}"
	SlotWidth = LineMax + MarkLen + 1,  // a remarked line, kept whole
	TooLong = SlotWidth,                // too long for any line: counts stop here
	RemoveMode = -99,
	// The line table, into which the input is read too (see cfg.cpp): a
	// line takes at most EntryMax bytes of it, and the input goes Ahead
	// bytes for each line to come above the line in hand.
	EntryMax = SlotWidth + 1,
	Ahead = 9,
	PieceMax = 0x7FFF,   // the most a read asks for: what it reports stays a positive int
	TblNeed = MarkLen + (MaxSlots - 1) * EntryMax + SlotWidth + Ahead + 3
};

extern int16_t SelBlock;
extern int16_t CfgCount;

// Line store
void ReadCfg();
void WriteCfg();
int CountLen(int len, int n);
int GetLine(int i, char **text);
void SetLine(int i, const char *text, int len);

// Remark rules
extern const char Mark[];   // "REM {!!}", as this program writes it
void UnremAll();
void RemBlock();
void RemLine(int i, char *text, int len);
void UnremLine(int i);

// Command line and messages (given without the "RASK: " that Say prints
// before every one). In the texts CFGFILE stands for "CONFIG.SYS file",
// which Put writes out: one byte in place of fifteen.
#define CFGFILE "\x01"
NORETURN void ShowUsage();
void Say(const char *msg, int d = 0);
NORETURN void Fail(int status, const char *msg, int d = 0);
bool HasPrefix(const char *s, const char *prefix);
