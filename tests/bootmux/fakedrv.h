// A DOS at driver INIT time for the core of BOOTMUX.SYS: 1 MiB of real-mode
// memory, the boot drive's CONFIG.SYS, keys that arrive at given BIOS tick
// counts (every poll is one tick), and the console captured.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct FakeKey {
	uint32_t at;    // the tick count from which it waits
	uint16_t word;  // scan << 8 | char, or KeyBreak
};

struct FakeDrv {
	std::vector<uint8_t> ram;            // 1 MiB
	std::string cfg;                     // the boot drive's \CONFIG.SYS
	bool noCfg = false;                  // it cannot be opened
	int failReadAt = 0;                  // the n-th read fails (0: none)
	unsigned readChunk = 0;              // a read gives at most this (0: what is asked)
	uint16_t initBytes = 0xFFFF;         // memory for INIT behind the driver (at InitSegOf())
	std::vector<FakeKey> keys;
	uint32_t tick = 0;                   // the BIOS count, also at 0040:006C
	uint8_t major = 4, oem = 0xFF, bootDrv = 1;
	bool loaded = false;
	std::string out;                     // console output, as written
	std::set<int> flipped;               // screen rows (from the first line written) now flipped
	std::vector<int> flips;              // every flip, in order
	long polls = 0;
	bool held = false;                   // BreakHold(true) is in force
	long pollsUnheld = 0;                // keys read without it
	std::vector<std::string> cursorAt;   // the line up to the cursor at each poll, when it changed
	uint32_t readLo = ~0u, readHi = 0;   // linear addresses read, lowest and highest
	std::vector<uint32_t> writes;        // linear addresses written
	int opens = 0, closes = 0, reads = 0;
};

extern FakeDrv Fake;

struct FakeHung {};                      // thrown after too many polls

void FakeDrvReset();
void FakeSetTick(uint32_t t);
uint16_t BufSegOf();                     // where tests put DOS's buffer: 9000h
uint16_t InitSegOf();                    // the driver's memory for INIT: 1000h
// At BufSegOf():0000, then behind it the bytes given, then zeros to the
// end of the segment.
void FakePutBuf(const std::string &buf, const std::string &behind = "");
std::string FakeGetBuf(size_t n);
uint32_t FakeSlotSel();
uint32_t FakeSlotList();                 // seg << 16 | off
// The screen as it looks: each '\r' writes over its line.
std::string FakeScreen();
