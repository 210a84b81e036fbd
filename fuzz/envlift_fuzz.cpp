// ENVLIFT's whole run over a 1 MiB memory image built from the input:
//   bytes 0-1   the interpreter's PSP segment      bytes 2-3   its paragraphs
//   byte 4      flags: 1 PSP:2Ch names the environment, 2 the B1h slot points at the
//               list, 4 the list's whole segment is filled with the list's bytes over
//               and over (the fill byte when there are none), 8 the environment block
//               is first filled with the fill byte, 16 the interpreter is its own
//               parent, 32 a child PSP at ENVLIFT's own PSP, 64 vector 2Eh leads to
//               no PSP
//   byte 5      the environment's paragraphs      bytes 6-9   the B0h slot
//   bytes 10-13 the list's segment and offset      bytes 14-15 what OwnPsp() gives
//   byte 16     the fill byte
//   bytes 17-18 n, bytes 19-20 m (little-endian): then n bytes put at the start of the
//               environment, m bytes at the list, and patches to the end of the input
//               (3 bytes of linear address, 1 byte of length, the bytes).
// Checked: nothing outside the environment block and the 8 slot bytes changes; a
// block without its terminator stays as it was; a terminated block stays terminated,
// and every entry in it afterwards is an old one or a whole string that was put; and
// the run ends: a walk that goes on past what the image can hold is a finding.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../envlift/mstrenv.h"
#include "../platform/platform.h"
#include "memimage.h"

namespace {

std::vector<uint8_t> Ram(ImageSize), Before(ImageSize);
uint16_t Own;
uint64_t Reads, ReadLimit;
int Puts, PutLimit;
std::jmp_buf ExitJump;

[[noreturn]] void Finding(const char *what)
{
	fprintf(stderr, "envlift_fuzz: %s\n", what);
	abort();
}

// The platform's memory access is plumbing: left out of the coverage that
// guides the fuzzer, it costs far less on every byte ENVLIFT reads.
#define PLUMBING __attribute__((no_sanitize("coverage")))

PLUMBING void Read()
{
	if (++Reads > ReadLimit)
		Finding("the run does not end: more memory reads than the image allows");
}

uint16_t W(uint32_t lin) { return (uint16_t)(Ram[lin & (ImageSize - 1)] | Ram[(lin + 1) & (ImageSize - 1)] << 8); }

struct Block {
	uint32_t lin, size;
	bool Has(uint32_t a) const { return ((a - lin) & (ImageSize - 1)) < size; }
};

// The entries of a block up to its terminator; false when it has none.
bool Entries(const std::vector<uint8_t> &ram, const Block &b, std::vector<std::string> *out)
{
	out->clear();
	for (uint32_t i = 0; i < b.size;) {
		if (ram[(b.lin + i) & (ImageSize - 1)] == 0)
			return true;
		std::string e;
		while (i < b.size && ram[(b.lin + i) & (ImageSize - 1)] != 0)
			e += (char)ram[(b.lin + i++) & (ImageSize - 1)];
		if (i == b.size)
			return false;
		out->push_back(e);
		i++;
	}
	return false;
}

}  // namespace

PLUMBING uint8_t MemGetB(uint16_t seg, uint16_t off)
{
	Read();
	return Ram[Linear(seg, off)];
}
PLUMBING void MemPutB(uint16_t seg, uint16_t off, uint8_t v) { Ram[Linear(seg, off)] = v; }
PLUMBING uint16_t MemGetW(uint16_t seg, uint16_t off)
{
	Read();
	return GetW(Ram.data(), seg, off);
}
PLUMBING uint32_t MemGetL(uint16_t seg, uint16_t off)
{
	Read();
	return GetW(Ram.data(), seg, off) | (uint32_t)GetW(Ram.data(), seg, (uint16_t)(off + 2)) << 16;
}
PLUMBING void MemZeroN(uint16_t seg, uint16_t off, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), 0);
}
// Every entry put is written by one call, so counting them bounds the
// number of strings put.
void MemPutN(uint16_t seg, uint16_t off, const char *src, uint16_t n)
{
	if (++Puts > PutLimit)
		Finding("the list walk does not end: more strings put than the list's segment holds");
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), (uint8_t)src[i]);
}
void MemMove(uint16_t seg, uint16_t dst, uint16_t src, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(dst + i), MemGetB(seg, (uint16_t)(src + i)));
}
uint16_t MemFind(uint16_t seg, uint16_t off, uint16_t n, uint8_t v)
{
	do {
		if (MemGetB(seg, off) == v)
			return off;
		off++;
	} while (--n != 0);
	return off;
}
bool MemSame(uint16_t seg, uint16_t off, const char *s, uint16_t n)
{
	for (; n != 0; n--, off++, s++)
		if (MemGetB(seg, off) != (uint8_t)*s)
			return false;
	return true;
}
uint16_t OwnPsp() { return Own; }


void Exit(int) { std::longjmp(ExitJump, 1); }
// Run without arguments, ENVLIFT prints nothing.
void ConOut(const char *, unsigned) { Finding("ENVLIFT printed something"); }
void ConLine(const char *, unsigned) { Finding("ENVLIFT printed something"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 21)
		return 0;
	auto w = [&](size_t at) { return (uint16_t)(data[at] | data[at + 1] << 8); };
	Layout l;
	l.psp = w(0);
	l.pspParas = w(2);
	const uint8_t flags = data[4];
	l.envField = flags & 1;
	l.envParas = data[5];
	l.sel = (int32_t)(w(6) | (uint32_t)w(8) << 16);
	l.list = flags & 2;
	l.listSeg = w(10);
	l.listOff = w(12);
	l.env.clear();
	Own = w(14);
	const uint8_t fill = data[16];
	size_t n = w(17), m = w(19), at = 21;
	n = std::min(n, size - at);
	m = std::min(m, size - at - n);

	BuildImage(Ram.data(), l);
	auto put = [&](uint16_t seg, uint16_t off, const uint8_t *p, size_t k) {
		for (size_t i = 0; i < k; i++)
			Ram[Linear(seg, (uint16_t)(off + i))] = p[i];
	};
	const uint16_t env = EnvSeg(l);
	const uint8_t *list = data + at + n;
	if (flags & 4)
		for (uint32_t i = 0; i < 0x10000; i++)
			Ram[Linear(l.listSeg, (uint16_t)(l.listOff + i))] = m ? list[i % m] : fill;
	if (flags & 8)
		for (uint32_t i = 0; i < l.envParas * 16u; i++)
			Ram[Linear(env, (uint16_t)i)] = fill;
	if (flags & 16)
		PutW(Ram.data(), l.psp, 0x16, l.psp);
	if (flags & 32) {
		PutW(Ram.data(), Own, 0, 0x20CD);
		PutW(Ram.data(), Own, 0x16, l.psp);
	}
	if (flags & 64)
		PutW(Ram.data(), l.psp, 0, 0);
	put(env, 0, data + at, n);
	at += n;
	if (l.list)
		put(l.listSeg, l.listOff, data + at, m);
	at += m;
	while (at + 4 <= size) {
		uint32_t lin = (data[at] | data[at + 1] << 8 | (uint32_t)data[at + 2] << 16) & (ImageSize - 1);
		size_t k = std::min<size_t>(data[at + 3], size - at - 4);
		for (size_t i = 0; i < k; i++)
			Ram[(lin + i) & (ImageSize - 1)] = data[at + 4 + i];
		at += 4 + k;
	}
	Before = Ram;

	// Where ENVLIFT will edit, as its own lookup finds it.
	Reads = 0;
	ReadLimit = UINT64_MAX;
	FndMstrEnv();
	const Block blk = {Linear(Env.seg, Env.off), Env.size};
	std::vector<std::string> old, now;
	const bool terminated = Entries(Before, blk, &old);

	// What may be put: the BOOTMUX entry (BOOTMUX=0 when the slots hold no
	// selection) and the listed strings of 79 characters at most, walked to the end
	// of the list's segment. Every string ends at its own NUL of that segment, and
	// every put reads less than ten times 64 KiB.
	const uint32_t sel = W(0x2C0) | (uint32_t)W(0x2C2) << 16;
	std::set<std::string> puts = {"BOOTMUX=" + std::to_string((int32_t)sel), "BOOTMUX=0"};
	const uint16_t lo = W(0x2C4), ls = W(0x2C6);
	bool listInBlock = false;
	int nuls = 0;
	if (lo || ls) {
		for (uint32_t i = 0; i < 0x10000; i++)
			nuls += Ram[Linear(ls, (uint16_t)i)] == 0;
		std::string e;
		for (uint32_t off = lo; off < 0x10000; off++) {
			listInBlock = listInBlock || blk.Has(Linear(ls, (uint16_t)off));
			uint8_t c = Ram[Linear(ls, (uint16_t)off)];
			if (c != 0) {
				e += (char)c;
				continue;
			}
			if (e.empty())
				break;
			if (e.size() <= 79)
				puts.insert(e);
			e.clear();
		}
	}
	Puts = 0;
	PutLimit = 1 + nuls;
	Reads = 0;
	ReadLimit = 10ull * 0x10000 * (nuls + 3);

	if (setjmp(ExitJump) == 0) {
		char name[] = "ENVLIFT";
		char *argv[] = {name, nullptr};
		ProgMain(1, argv);
		Finding("ProgMain returned instead of ending the process");
	}

	for (uint32_t c = 0; c < ImageSize; c += 4096) {
		if (memcmp(&Ram[c], &Before[c], 4096) == 0)
			continue;
		for (uint32_t a = c; a < c + 4096; a++)
			if (Ram[a] != Before[a] && !blk.Has(a) && !(a >= 0x2C0 && a < 0x2C8))
				Finding("a byte outside the environment block and the slots changed");
	}
	// An environment over the slots or the list is no DOS layout: the slots are
	// cleared and the list read under the edits, so only the bounds count there.
	bool overSlots = false;
	for (uint32_t a = 0x2C0; a < 0x2C8; a++)
		overSlots = overSlots || blk.Has(a);
	if (overSlots || listInBlock)
		return 0;
	if (!terminated) {
		for (uint32_t i = 0; i < blk.size; i++)
			if (Ram[(blk.lin + i) & (ImageSize - 1)] != Before[(blk.lin + i) & (ImageSize - 1)])
				Finding("a block without its terminator was changed");
		return 0;
	}
	if (!Entries(Ram, blk, &now))
		Finding("a terminated block lost its terminator");
	std::set<std::string> was(old.begin(), old.end());
	for (const std::string &e : now)
		if (!was.count(e) && !puts.count(e))
			Finding("an entry is neither an old one nor a whole string that was put");
	return 0;
}
