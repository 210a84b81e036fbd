// Runs the core as DOS 4 would at the INIT of the driver on a given line.
#pragma once
#include <string>

#include "fakedrv.h"

struct Outcome {
	int result = 0;          // DrvMain's
	std::string before;      // DOS's buffer as the driver got it
	std::string after;       // and as it left it
	std::string list;        // the resident list, when kept
};

static const uint16_t ResSeg = 0x0700, ResOff = 0x0060;

// The driver is on line `line` (from 1), or on the first BOOTMUX.SYS line
// when 0. The fake (keys, DOS, ticks) is set up by the caller after
// FakeDrvReset.
Outcome RunCore(const std::string &cfg, int line = 0);
// DOS's buffer made from one file, the driver reading another.
Outcome RunCore2(const std::string &dosCfg, const std::string &diskCfg, int line = 0);
// The same with the INIT pointer given, and the bytes that lie behind the
// buffer.
Outcome RunAt(const std::string &buf, const std::string &diskCfg, long ptr, const std::string &behind = "");

// The first BOOTMUX.SYS line of the file, from 1 (-1: none).
int DriverLine(const std::string &cfg);

// The model's buffer with the command letters of these lines made '0'.
std::string Rem(std::string buf, std::initializer_list<int> lines);
