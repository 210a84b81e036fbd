// Editing of a DOS environment block, and finding the master environment.
#pragma once
#include <stdint.h>

struct FarPtr {
	uint16_t seg, off;
};

// The block that DelMstrEnv and PutMstrEnv edit: size bytes from seg:off
// (size 0: none). FndMstrEnv makes it the master environment.
struct EnvBlock {
	uint16_t seg, off, size;
};
extern EnvBlock Env;
extern uint16_t PutName;   // the length of the name of the entry put last

FarPtr GetMstrEnv(FarPtr block, const char *name);
int DelMstrEnv(const char *name);    // the entry of that name (no '=' in it)
int PutMstrEnv(const char *entry);
void FndMstrEnv();
