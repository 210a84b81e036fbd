// The entries of an environment block: NUL-terminated NAME=value strings
// ended by an empty string, within the block Env.
#include "mstrenv.h"
#include "../platform/platform.h"

EnvBlock Env;

// Where Scan found things, by offsets in the block's segment: its
// terminator at End, Lim just past its last byte; the entry found at At,
// Len bytes with its NUL (Len 0: none).
static uint16_t Lim, End, At, Len;

static uint16_t Length(const char *s)
{
	uint16_t n = 0;
	while (s[n])
		n++;
	return n;
}

FarPtr GetMstrEnv(FarPtr block, const char *name)
{
	uint16_t n = Length(name);
	for (; MemGetB(block.seg, block.off) != 0; block.off++) {
		if (MemSame(block.seg, block.off, name, n))
			return block;
		block.off = MemFind(block.seg, block.off, 0, 0);
	}
	block.seg = block.off = 0;
	return block;
}

// Walks the block once, for its terminator and the first entry that begins
// with the n characters of name and then '=' (the entry of that name), an
// entry at a time. End is Lim when the block passes the end of its segment
// or has no terminator within its size.
static void Scan(const char *name, uint16_t n)
{
	uint16_t seg = Env.seg, p = Env.off, lim = (uint16_t)(p + Env.size);
	End = Lim = lim;
	Len = 0;
	// Its last byte past FFFFh wraps to below its first. (Size 0 counts
	// here too, but for p 0; that block ends at once, End = Lim.)
	if ((uint16_t)(lim - 1) < p)
		return;
	while (p != lim && MemGetB(seg, p) != 0) {
		uint16_t nul = MemFind(seg, p, (uint16_t)(lim - p), 0);
		if (nul == lim)
			return;
		// The first of that name: name holds no NUL, so the byte after
		// its n is still in the entry.
		if (Len == 0 && MemSame(seg, p, name, n) && MemGetB(seg, (uint16_t)(p + n)) == '=') {
			At = p;
			Len = (uint16_t)(nul + 1 - p);
		}
		p = (uint16_t)(nul + 1);
	}
	End = p;   // the terminator, or Lim
}

// Everything after the entry found, up to the end of the block, moves down
// over it; the bytes freed at the end keep what they held.
static inline void Remove()   // inline: a copy is smaller than a call
{
	MemMove(Env.seg, At, (uint16_t)(At + Len), (uint16_t)(Lim - At - Len));
}

int DelMstrEnv(const char *name)
{
	Scan(name, Length(name));
	if (End == Lim || Len == 0)
		return -1;
	Remove();
	return 0;
}

// An entry is put whole or not at all, and the old entry of its name goes
// only when the new one fits: a cut or a lost value is worse than the old.
// Its name is what comes before its first '=' (all of it without one).
int PutMstrEnv(const char *entry)
{
	const char *s = entry;
	while (*s && *s != '=')
		s++;
	uint16_t k = (uint16_t)(s - entry);
	while (*s)
		s++;
	uint16_t len = (uint16_t)(s - entry);
	if (k > 254)   // a name of at most 254 characters
		return -1;
	Scan(entry, k);
	// The room is what follows the terminator once the old entry is gone;
	// it must take the characters, their NUL and a new terminator.
	if (End == Lim || len >= (uint16_t)(Lim - End + Len - 1))
		return -1;
	if (Len != 0)
		Remove();
	uint16_t at = (uint16_t)(End - Len);
	MemPutN(Env.seg, at, entry, (uint16_t)(len + 1));
	MemPutB(Env.seg, (uint16_t)(at + len + 1), 0);
	return 0;
}

static const uint16_t PspMark = 0x20CD;   // INT 20h: every PSP begins with it

// The resident interpreter's program segment prefix is the segment of
// vector 2Eh. Where that holds no PSP (an interpreter that never sets the
// vector), it is the first PSP on the parent chain (word at PSP:16h) from
// our own that is its own parent, within 32 steps. Its environment is the
// block behind arena header M. No interpreter found, or a header without
// its signature, gives size 0, so that nothing is written there.
void FndMstrEnv()
{
	Env.seg = Env.off = Env.size = 0;
	uint16_t s = MemGetW(0, 0x00BA);
	if (s == 0 || MemGetW(s, 0) != PspMark) {   // segment 0 is the vector table, never a PSP
		s = OwnPsp();
		for (int i = 0;; i++) {
			if (i > 32 || s == 0 || MemGetW(s, 0) != PspMark)
				return;
			uint16_t up = MemGetW(s, 0x16);
			if (up == s)
				break;
			s = up;
		}
	}
	uint16_t m = (uint16_t)(MemGetW(s, 0x002C) - 1);
	if (m == 0xFFFF)   // no environment field: the block after the interpreter's
		m = (uint16_t)(MemGetW((uint16_t)(s - 1), 1) + MemGetW((uint16_t)(s - 1), 3));
	Env.seg = (uint16_t)(m + 1);
	uint8_t sig = MemGetB(m, 0);
	uint16_t paras = MemGetW(m, 3);
	if (paras >= 0x1000)   // 64 KiB or more: up to the last paragraph of the segment
		paras = 0x0FFF;
	if (sig == 'M' || sig == 'Z')
		Env.size = (uint16_t)(paras * 16u);
}
