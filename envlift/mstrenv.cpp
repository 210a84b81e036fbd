// The entries of an environment block: NUL-terminated NAME=value strings
// ended by an empty string, within a block given by far address and size.
#include "mstrenv.h"
#include "../platform/platform.h"

static uint8_t Peek(FarPtr p, uint16_t i) { return MemGetB(p.seg, (uint16_t)(p.off + i)); }
static void Poke(FarPtr p, uint16_t i, uint8_t v) { MemPutB(p.seg, (uint16_t)(p.off + i), v); }

// Finds the terminating empty string within the block; false when the
// block has none there, or does not end within its segment.
static bool FindEnd(FarPtr block, uint16_t size, uint16_t *end)
{
	if ((uint32_t)block.off + size > 0x10000)
		return false;
	for (uint16_t i = 0; i < size; i++) {
		if (Peek(block, i) == 0) {
			*end = i;
			return true;
		}
		while (Peek(block, i) != 0)
			if (++i == size)
				return false;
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
	FarPtr none = {0, 0};
	return none;
}

enum { Removed = 0, Missing = -1, Failed = -2 };

// Deletes the first entry that begins with name; *end is then the offset
// of the block's terminator.
static int DelEntry(FarPtr block, uint16_t size, const char *name, uint16_t *end)
{
	if (!FindEnd(block, size, end))
		return Failed;
	FarPtr found = GetMstrEnv(block, name);
	if (found.seg == 0 && found.off == 0)
		return Missing;
	char *copy = (char *)MemAlloc(size);
	if (!copy)
		return Failed;
	// Everything after the entry, the terminator included, moves down by
	// the entry's length; the bytes freed at the end keep what they held.
	uint16_t at = (uint16_t)(found.off - block.off), next = at;
	while (Peek(block, next++))
		;
	*end = (uint16_t)(*end - (next - at));
	uint16_t n = (uint16_t)(size - next);
	for (uint16_t i = 0; i < n; i++)
		copy[i] = (char)Peek(block, (uint16_t)(next + i));
	for (uint16_t i = 0; i < n; i++)
		Poke(block, (uint16_t)(at + i), (uint8_t)copy[i]);
	MemFree(copy);
	return Removed;
}

int DelMstrEnv(FarPtr block, uint16_t size, const char *name)
{
	uint16_t end;
	return DelEntry(block, size, name, &end) == Removed ? 0 : -1;
}

// An entry is put whole or not at all: a cut value would be worse than none.
int PutMstrEnv(FarPtr block, uint16_t size, const char *entry)
{
	char *name = (char *)MemAlloc(256);
	if (!name)
		return -1;
	int result = -1;
	uint16_t k = 0, end, len = 0;
	for (; entry[k] && entry[k] != '='; k++)
		if (k < 255)
			name[k] = entry[k];
	if (k < 255) {   // a name of at most 254 characters, its sign and NUL
		name[k] = '=';
		name[k + 1] = 0;
	}
	while (entry[len])
		len++;
	if (k < 255 && DelEntry(block, size, name, &end) != Failed && (uint32_t)len + 2 <= (uint16_t)(size - end)) {
		for (uint16_t i = 0; i <= len; i++)
			Poke(block, (uint16_t)(end + i), (uint8_t)entry[i]);
		Poke(block, (uint16_t)(end + len + 1), 0);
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
