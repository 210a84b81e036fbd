// The entries of an environment block: NUL-terminated NAME=value strings
// ended by an empty string, within a block given by far address and size.
#include "mstrenv.h"
#include "../platform/platform.h"

uint16_t MemGetW(uint16_t seg, uint16_t off)
{
	return (uint16_t)(MemGetB(seg, off) | MemGetB(seg, (uint16_t)(off + 1)) << 8);
}

static uint8_t Peek(FarPtr p, uint32_t i) { return MemGetB(p.seg, (uint16_t)(p.off + i)); }
static void Poke(FarPtr p, uint32_t i, uint8_t v) { MemPutB(p.seg, (uint16_t)(p.off + i), v); }

// Finds the terminating empty string within the block; false when the
// block has none there, or does not end within its segment.
static bool FindEnd(FarPtr block, uint16_t size, uint32_t *end)
{
	if ((uint32_t)block.off + size > 0x10000)
		return false;
	for (uint32_t i = 0; i < size; i++) {
		if (Peek(block, i) == 0) {
			*end = i;
			return true;
		}
		while (i < size && Peek(block, i) != 0)
			i++;
	}
	return false;
}

FarPtr GetMstrEnv(FarPtr block, const char *name)
{
	FarPtr e = block;
	while (MemGetB(e.seg, e.off) != 0) {
		const char *n = name;
		uint16_t p = e.off;
		while (*n && MemGetB(e.seg, p) == (uint8_t)*n) {
			n++;
			p++;
		}
		if (!*n)
			return e;
		while (MemGetB(e.seg, e.off) != 0)
			e.off++;
		e.off++;
	}
	return FarPtr{0, 0};
}

enum { Removed = 0, Missing = -1, Failed = -2 };

static int DelEntry(FarPtr block, uint16_t size, const char *name)
{
	uint32_t end;
	if (!FindEnd(block, size, &end))
		return Failed;
	FarPtr found = GetMstrEnv(block, name);
	if (found.seg == 0 && found.off == 0)
		return Missing;
	char *copy = (char *)MemAlloc(size);
	if (!copy)
		return Failed;
	for (uint32_t i = 0; i < size; i++)
		copy[i] = (char)Peek(block, i);
	uint32_t at = (uint16_t)(found.off - block.off), next = at;
	while (copy[next])
		next++;
	next++;
	// Everything after the entry, the terminator included, moves down.
	while (next < size)
		copy[at++] = copy[next++];
	for (uint32_t i = 0; i < size; i++)
		Poke(block, i, (uint8_t)copy[i]);
	MemFree(copy);
	return Removed;
}

int DelMstrEnv(FarPtr block, uint16_t size, const char *name)
{
	return DelEntry(block, size, name) == Removed ? 0 : -1;
}

// An entry is put whole or not at all: a cut value would be worse than none.
int PutMstrEnv(FarPtr block, uint16_t size, const char *entry)
{
	char *name = (char *)MemAlloc(256);
	if (!name)
		return -1;
	int k = 0;
	for (; entry[k] && entry[k] != '='; k++) {
		if (k == 254) {
			MemFree(name);
			return -1;
		}
		name[k] = entry[k];
	}
	name[k] = '=';
	name[k + 1] = 0;

	int result = -1;
	uint32_t end, len = 0;
	while (entry[len])
		len++;
	if (DelEntry(block, size, name) != Failed && FindEnd(block, size, &end) &&
	    len + 2 <= size - end) {
		for (uint32_t i = 0; i < len; i++)
			Poke(block, end + i, (uint8_t)entry[i]);
		Poke(block, end + len, 0);
		Poke(block, end + len + 1, 0);
		result = 0;
	}
	MemFree(name);
	return result;
}

// The resident interpreter's program segment prefix is the segment of
// vector 2Eh; its environment is the block behind arena header M. A header
// without its signature gives size 0, so that nothing is written there.
void FndMstrEnv(FarPtr *block, uint16_t *size)
{
	uint16_t s = MemGetW(0, 0x00BA);
	uint16_t env = MemGetW(s, 0x002C);
	uint16_t m = env != 0 ? (uint16_t)(env - 1)
			      : (uint16_t)(MemGetW((uint16_t)(s - 1), 1) + MemGetW((uint16_t)(s - 1), 3));
	uint8_t sig = MemGetB(m, 0);
	*size = sig == 'M' || sig == 'Z' ? (uint16_t)(MemGetW(m, 3) * 16u) : 0;
	block->seg = (uint16_t)(m + 1);
	block->off = 0;
}
