#include "fakemem.h"

#include <csetjmp>
#include <cstdlib>

#include "../../platform/platform.h"
#include "memimage.h"

std::vector<uint8_t> Ram(ImageSize);
int AllocFailAt, Allocs, Frees;

static std::jmp_buf ExitJump;
static int ExitStatus;

void FakeMemReset()
{
	Ram.assign(ImageSize, 0);
	AllocFailAt = Allocs = Frees = 0;
}

int RunEnvlift()
{
	char name[] = "ENVLIFT";
	char *argv[] = {name, nullptr};
	if (setjmp(ExitJump) == 0)
		ExitStatus = ProgMain(1, argv) & 0xFF;
	return ExitStatus;
}

void Exit(int status)
{
	ExitStatus = status & 0xFF;
	std::longjmp(ExitJump, 1);
}

uint8_t MemGetB(uint16_t seg, uint16_t off) { return Ram[Linear(seg, off)]; }
void MemPutB(uint16_t seg, uint16_t off, uint8_t v) { Ram[Linear(seg, off)] = v; }
uint16_t MemGetW(uint16_t seg, uint16_t off) { return GetW(Ram.data(), seg, off); }
uint32_t MemGetL(uint16_t seg, uint16_t off)
{
	return GetW(Ram.data(), seg, off) | (uint32_t)GetW(Ram.data(), seg, (uint16_t)(off + 2)) << 16;
}
void MemZeroL(uint16_t seg, uint16_t off)
{
	PutW(Ram.data(), seg, off, 0);
	PutW(Ram.data(), seg, (uint16_t)(off + 2), 0);
}

void *MemAlloc(uint16_t n)
{
	if (++Allocs == AllocFailAt)
		return nullptr;
	return malloc(n ? n : 1);
}

void MemFree(void *p)
{
	Frees++;
	free(p);
}
