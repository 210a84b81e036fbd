// Real-mode memory for ENVLIFT's tests: a 1 MiB image in the test's hands,
// allocations that can be made to fail, and an exit that returns here.
#pragma once
#include <cstdint>
#include <vector>

extern std::vector<uint8_t> Ram;   // ImageSize bytes
extern int AllocFailAt;            // the n-th allocation fails (0: none)
extern int Allocs, Frees;

void FakeMemReset();
int RunEnvlift();                  // the exit status
