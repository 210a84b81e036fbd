// RASK: remarks the lines of a multi-configuration CONFIG.SYS for one block.
#pragma once
#include <stdint.h>

constexpr int MaxSlots = 350;        // a file of this many lines is refused
constexpr int LineMax = 149;         // characters of a line as read
constexpr int MarkLen = 8;           // "REM {!!}"
constexpr int SlotWidth = LineMax + MarkLen + 1;  // a remarked line, kept whole
constexpr int16_t RemoveMode = -99;

extern int16_t SelBlock;
extern int16_t CfgCount;

// Line store
void ReadCfg();
int WriteCfg();
void GetLine(int i, char *text);
void SetLine(int i, const char *text);

// Remark rules
void UnremAll();
void RemBlock();
void SqzLine(char *text);
void RemLine(int i);
void UnremLine(int i);

// Command line and messages
[[noreturn]] void ShowUsage();
void Say(const char *msg, int d = 0);
[[noreturn]] void Fail(int status, const char *msg, int d = 0);
int StrLen(const char *s);
bool HasPrefix(const char *s, const char *prefix);
