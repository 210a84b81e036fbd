// The entries of an environment block: NUL-terminated NAME=value strings
// ended by an empty string, within a block given by far address and size.
#include "mstrenv.h"
#include "../platform/platform.h"

// The block being edited: Peek and Poke take offsets from its start.
static FarPtr Blk;

static uint8_t Peek(uint16_t i) { return MemGetB(Blk.seg, (uint16_t)(Blk.off + i)); }
static void Poke(uint16_t i, uint8_t v) { MemPutB(Blk.seg, (uint16_t)(Blk.off + i), v); }

// Makes block the one that Peek and Poke reach, and gives the offset of
// its terminating empty string; size when the block has none there, or
// does not end within its segment.
static uint16_t FindEnd(FarPtr block, uint16_t size)
{
	Blk = block;
	if ((uint32_t)block.off + size > 0x10000)
		return size;
	for (uint16_t i = 0; i < size; i++) {
		if (Peek(i) == 0)
			return i;
		while (Peek(i) != 0)
			if (++i == size)
				return size;
	}
	return size;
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
	e.seg = e.off = 0;
	return e;
}

// The bytes of the first entry that begins with name, its NUL included
// (0 when there is none), and in *at its offset in the block. The block
// must hold its terminator, which bounds the search.
static uint16_t FindEntry(const char *name, uint16_t *at)
{
	FarPtr f = GetMstrEnv(Blk, name);
	if (f.seg == 0 && f.off == 0)
		return 0;
	uint16_t i = *at = (uint16_t)(f.off - Blk.off);
	while (Peek(i++))
		;
	return (uint16_t)(i - *at);
}

// Everything after the entry at `at`, the terminator included, moves down
// by its n bytes; the bytes freed at the end keep what they held.
static int Remove(uint16_t size, uint16_t at, uint16_t n)
{
	char *copy = (char *)MemAlloc(size);
	if (!copy)
		return -1;
	uint16_t next = (uint16_t)(at + n), rest = (uint16_t)(size - next);
	for (uint16_t i = 0; i < rest; i++)
		copy[i] = (char)Peek((uint16_t)(next + i));
	for (uint16_t i = 0; i < rest; i++)
		Poke((uint16_t)(at + i), (uint8_t)copy[i]);
	MemFree(copy);
	return 0;
}

int DelMstrEnv(FarPtr block, uint16_t size, const char *name)
{
	uint16_t at, n;
	if (FindEnd(block, size) == size || (n = FindEntry(name, &at)) == 0)
		return -1;
	return Remove(size, at, n);
}

// An entry is put whole or not at all, and the old entry of its name goes
// only when the new one fits: a cut or a lost value is worse than the old.
int PutMstrEnv(FarPtr block, uint16_t size, const char *entry)
{
	char *name = (char *)MemAlloc(256);
	if (!name)
		return -1;
	int result = -1;
	uint16_t k = 0, len = 0, at = 0, old = 0, end;
	for (; entry[k] && entry[k] != '='; k++)
		if (k < 255)
			name[k] = entry[k];
	if (k < 255) {   // a name of at most 254 characters, its sign and NUL
		name[k] = '=';
		name[k + 1] = 0;
	}
	while (entry[len])
		len++;
	if (k < 255 && (end = FindEnd(block, size)) != size) {
		old = FindEntry(name, &at);
		// The room is what follows the terminator once the old entry is
		// gone; it must take the characters, their NUL and a new terminator.
		if (len < (uint16_t)(size - end + old - 1) && (old == 0 || Remove(size, at, old) == 0)) {
			end = (uint16_t)(end - old);
			for (uint16_t i = 0; i <= len; i++)
				Poke((uint16_t)(end + i), (uint8_t)entry[i]);
			Poke((uint16_t)(end + len + 1), 0);
			result = 0;
		}
	}
	MemFree(name);
	return result;
}

static const uint16_t PspMark = 0x20CD;   // INT 20h: every PSP begins with it

// The interpreter that started the chain of programs is the first PSP on
// the parent chain (word at PSP:16h) that is its own parent; 0 when the
// chain leaves the PSPs, or does not end within 32 steps.
static uint16_t RootPsp()
{
	uint16_t p = OwnPsp();
	for (int i = 0; i <= 32 && p != 0 && MemGetW(p, 0) == PspMark; i++) {
		uint16_t up = MemGetW(p, 0x16);
		if (up == p)
			return p;
		p = up;
	}
	return 0;
}

// The resident interpreter's program segment prefix is the segment of
// vector 2Eh, or where that holds no PSP (an interpreter that never sets
// the vector), the root of the parent chain. Its environment is the block
// behind arena header M. No interpreter found, or a header without its
// signature, gives size 0, so that nothing is written there.
void FndMstrEnv(FarPtr *block, uint16_t *size)
{
	uint16_t s = MemGetW(0, 0x00BA);
	if (MemGetW(s, 0) != PspMark)
		s = RootPsp();
	uint16_t env = MemGetW(s, 0x002C);
	uint16_t m = env != 0 ? (uint16_t)(env - 1)
			      : (uint16_t)(MemGetW((uint16_t)(s - 1), 1) + MemGetW((uint16_t)(s - 1), 3));
	uint8_t sig = MemGetB(m, 0);
	uint16_t paras = MemGetW(m, 3);
	// A block of 64 KiB or more is used up to the last paragraph of its segment.
	*size = s == 0 || (sig != 'M' && sig != 'Z') ? 0 : paras >= 0x1000 ? 0xFFF0 : (uint16_t)(paras * 16u);
	block->seg = (uint16_t)(m + 1);
	block->off = 0;
}
