// Editing of a DOS environment block, and finding the master environment.
#pragma once
#include <stdint.h>

struct FarPtr {
	uint16_t seg, off;
};

FarPtr GetMstrEnv(FarPtr block, const char *name);
int DelMstrEnv(FarPtr block, uint16_t size, const char *name);
int PutMstrEnv(FarPtr block, uint16_t size, const char *entry);
void FndMstrEnv(FarPtr *block, uint16_t *size);
