// The entries of an environment block: NUL-terminated NAME=value strings
// ended by an empty string, within the block Env.
#include "mstrenv.h"
#include "../platform/platform.h"

EnvBlock Env;
uint16_t PutName;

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

// The one walk over the block for both edits: an entry at a time, for its
// terminator and the first entry that begins with the k characters of s
// and then '=' (the entry of that name). A delete (len Del) takes that
// entry out. A put takes it out only when s fits once it is gone, its
// characters, their NUL and a new terminator, and then writes s, of len
// characters, at the end: a cut or a lost value is worse than the old.
// A block that passes the end of its segment or has no terminator within
// its size is left as it is; the bytes freed at its end keep what they held.
static const uint16_t Del = 0xFFFF;   // no string in a 64 KiB segment has that many characters

static int Edit(const char *s, uint16_t k, uint16_t len)
{
	uint16_t seg = Env.seg, p = Env.off, lim = (uint16_t)(p + Env.size), at = 0, n = 0;
	// Its last byte past FFFFh wraps to below its first. (Size 0 counts
	// here too, but for p 0; that block ends at once, p = lim.)
	if ((uint16_t)(lim - 1) < p)
		return -1;
	for (uint16_t nul;; p = (uint16_t)(nul + 1)) {
		if (p == lim)
			return -1;
		nul = MemFind(seg, p, (uint16_t)(lim - p), 0);
		if (nul == lim)
			return -1;
		if (nul == p)
			break;   // the terminator
		// The first of that name: s holds no NUL in its k, so the byte
		// after them is still in the entry.
		if (n == 0 && MemSame(seg, p, s, k) && MemGetB(seg, (uint16_t)(p + k)) == '=')
			n = (uint16_t)(nul + 1 - (at = p));
	}
	if (len == Del) {
		if (n == 0)
			return -1;
	} else if (len >= (uint16_t)(lim - p + n - 1)) {
		return -1;
	}
	// Everything after the entry, up to the end of the block, moves down
	// over it.
	if (n != 0)
		MemMove(seg, at, (uint16_t)(at + n), (uint16_t)(lim - at - n));
	if (len != Del) {
		p = (uint16_t)(p - n);
		MemPutN(seg, p, s, (uint16_t)(len + 1));
		MemPutB(seg, (uint16_t)(p + len + 1), 0);
	}
	return 0;
}

int DelMstrEnv(const char *name)
{
	return Edit(name, Length(name), Del);
}

// Its name is what comes before its first '=' (all of it without one).
int PutMstrEnv(const char *entry)
{
	const char *s = entry;
	while (*s && *s != '=')
		s++;
	uint16_t k = PutName = (uint16_t)(s - entry);
	while (*s)
		s++;
	return Edit(entry, k, (uint16_t)(s - entry));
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
