// Real-mode memory for ENVLIFT's tests: a 1 MiB image in the test's hands,
// a bound on memory reads, and an exit that returns here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern std::vector<uint8_t> Ram;   // ImageSize bytes
extern uint16_t FakePsp;           // what OwnPsp() gives (0: unknown)
extern std::string ConsoleOut;     // what the run printed
static const long ReadLimit = 1L << 24;
static const int Hung = 1000;      // RunEnvlift's result when a run reads past ReadLimit

void FakeMemReset();
int RunEnvlift(const char *arg = nullptr);   // the exit status; arg: the first argument
