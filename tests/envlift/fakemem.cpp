/*
 * Runs ENVLIFT's ProgMain inside the test process, on memory and a console held in globals.
 * FakeMemReset has to come before a run, since ReadsLeft starts at zero and is not refilled by
 * RunEnvlift. The memory calls all go through MemGetB and MemPutB, and Exit jumps back into
 * RunEnvlift, which returns the status left in ExitStatus.
 */
#include "fakemem.h"

#include <csetjmp>

#include "../../platform/platform.h"
#include "memimage.h"

std::vector<uint8_t> Ram(ImageSize);
uint16_t FakePsp;
std::string ConsoleOut;
long ReadsLeft;

static std::jmp_buf ExitJump;
static int ExitStatus;

void FakeMemReset()
{
	Ram.assign(ImageSize, 0);
	FakePsp = 0;
	ConsoleOut.clear();
	ReadsLeft = ReadLimit;
}

int RunEnvlift(const char *arg)
{
	std::string name = "ENVLIFT", first = arg ? arg : "";
	char *argv[] = {name.data(), arg ? first.data() : nullptr, nullptr};
	if (setjmp(ExitJump) == 0)
		ExitStatus = ProgMain(arg ? 2 : 1, argv) & 0xFF;
	return ExitStatus;
}

void ConOut(const char *text, unsigned n)
{
	ConsoleOut.append(text, n);
}

void ConPart(const char *text, unsigned n)
{
	ConsoleOut.append(text, n);
}

void ConLine(const char *text, unsigned n)
{
	ConsoleOut.append(text, n).append("\n");
}

void Exit(int status)
{
	// Hung is kept out of the mask, which would turn 1000 into 232, a status that a run can also
	// end with.
	ExitStatus = status == Hung ? Hung : status & 0xFF;
	std::longjmp(ExitJump, 1);
}

// A run that reads more than ReadLimit bytes is taken for one that never
// ends: it stops with status Hung.
uint8_t MemGetB(uint16_t seg, uint16_t off)
{
	if (--ReadsLeft < 0)
		Exit(Hung);
	return Ram[Linear(seg, off)];
}
void MemPutB(uint16_t seg, uint16_t off, uint8_t v) { Ram[Linear(seg, off)] = v; }
// Offsets wrap inside the segment: a word at FFFFh takes its high byte from offset 0.
uint16_t MemGetW(uint16_t seg, uint16_t off) { return (uint16_t)(MemGetB(seg, off) | MemGetB(seg, (uint16_t)(off + 1)) << 8); }
uint32_t MemGetL(uint16_t seg, uint16_t off) { return MemGetW(seg, off) | (uint32_t)MemGetW(seg, (uint16_t)(off + 2)) << 16; }
void MemMove(uint16_t seg, uint16_t dst, uint16_t src, uint16_t n)
{
	// Copies upward, so an overlapping move to a higher offset repeats bytes it has already
	// written.
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(dst + i), MemGetB(seg, (uint16_t)(src + i)));
}
// An n of 0 searches 65,536 bytes, as --n wraps before it is tested. Without a match the result is
// the offset just past the range.
uint16_t MemFind(uint16_t seg, uint16_t off, uint16_t n, uint8_t v)
{
	do {
		if (MemGetB(seg, off) == v)
			return off;
		off++;
	} while (--n != 0);
	return off;
}
bool MemSame(uint16_t seg, uint16_t off, const char *s, uint16_t n)
{
	for (; n != 0; n--, off++, s++)
		if (MemGetB(seg, off) != (uint8_t)*s)
			return false;
	return true;
}
uint16_t OwnPsp() { return FakePsp; }
void MemPutN(uint16_t seg, uint16_t off, const char *src, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), (uint8_t)src[i]);
}
void MemZeroN(uint16_t seg, uint16_t off, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), 0);
}
