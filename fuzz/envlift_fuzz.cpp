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
// Judged by a reading of its own: where the master environment is (vector 2Eh or
// the parent chain, the arena header), what the slots hold, which strings the list
// gives, and what each put must do to a list of entries (the old entry of its name
// goes, the new one comes last, whole or not at all). Checked against it: nothing
// outside that block and the 8 slot bytes changes; the block holds exactly the
// entries expected, each name once; one not terminated stays as it was; the slots
// are cleared where the driver filled them and left alone where not; the status is
// the selection's low byte; the output names each entry left out, in order; and
// the run ends: a walk that goes on past what the image can hold is a finding.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../envlift/mstrenv.h"
#include "../platform/platform.h"
#include "memimage.h"

namespace {

std::vector<uint8_t> Ram(ImageSize), Before(ImageSize);
uint16_t Own;
int Status;
std::string Said;
uint64_t Reads, ReadLimit;
int Puts, PutLimit;
std::jmp_buf ExitJump;

[[noreturn]] void Finding(const char *what)
{
	fprintf(stderr, "envlift_fuzz: %s\n", what);
	abort();
}

// The platform's memory access is plumbing, and so are the building of the
// image and the judging: left out of the coverage that guides the fuzzer,
// they cost far less on every byte, and only ENVLIFT's own code guides it.
#define PLUMBING __attribute__((no_sanitize("coverage")))

PLUMBING void Read()
{
	if (++Reads > ReadLimit)
		Finding("the run does not end: more memory reads than the image allows");
}

struct Block {
	uint32_t lin, size;
	bool Has(uint32_t a) const { return ((a - lin) & (ImageSize - 1)) < size; }
};

// The entries of a block up to its terminator; false when it has none.
PLUMBING bool Entries(const std::vector<uint8_t> &ram, const Block &b, std::vector<std::string> *out)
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
PLUMBING void MemPutN(uint16_t seg, uint16_t off, const char *src, uint16_t n)
{
	if (++Puts > PutLimit)
		Finding("the list walk does not end: more strings put than the list's segment holds");
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), (uint8_t)src[i]);
}
PLUMBING void MemMove(uint16_t seg, uint16_t dst, uint16_t src, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(dst + i), MemGetB(seg, (uint16_t)(src + i)));
}
PLUMBING uint16_t MemFind(uint16_t seg, uint16_t off, uint16_t n, uint8_t v)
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


void Exit(int status)
{
	Status = status & 0xFF;
	std::longjmp(ExitJump, 1);
}
void ConOut(const char *, unsigned) { Finding("ENVLIFT printed with ConOut"); }
void ConPart(const char *text, unsigned n) { Said.append(text, n); }
void ConLine(const char *text, unsigned n) { Said.append(text, n).append("\n"); }

namespace {

uint16_t W(const std::vector<uint8_t> &ram, uint16_t seg, uint16_t off) { return GetW(ram.data(), seg, off); }

// The master environment as DOS lays it out, read here on its own: the
// interpreter's PSP from vector 2Eh (where a PSP is there, segment 0 never)
// or else the first PSP on the parent chain from ours that is its own parent,
// within 32 steps; its environment field, or 0 for the block after its own;
// the size from that block's arena header, 'M' or 'Z', at most FFF0h bytes.
PLUMBING Block MasterEnv(const std::vector<uint8_t> &ram)
{
	auto psp = [&](uint16_t s) { return s != 0 && W(ram, s, 0) == 0x20CD; };
	uint16_t s = W(ram, 0, 0xBA);
	if (!psp(s)) {
		s = Own;
		for (int steps = 0;; steps++) {
			if (steps > 32 || !psp(s))
				return {0, 0};
			if (W(ram, s, 0x16) == s)
				break;
			s = W(ram, s, 0x16);
		}
	}
	uint16_t env = W(ram, s, 0x2C);
	if (env == 0)
		env = (uint16_t)(W(ram, (uint16_t)(s - 1), 1) + W(ram, (uint16_t)(s - 1), 3) + 1);
	const uint8_t sig = ram[Linear((uint16_t)(env - 1), 0)];
	if (sig != 'M' && sig != 'Z')
		return {Linear(env, 0), 0};
	return {Linear(env, 0), std::min<uint32_t>(W(ram, (uint16_t)(env - 1), 3), 0xFFF) * 16};
}

const char NotSet[] = "ENVLIFT: enlarge the environment (SHELL=... /E:n) to set ";

// What putting e does to the entries of a block of size bytes: the first
// entry of its name (the characters before its first '=', all of them
// without one, and then '=') goes and e comes last, when e, its NUL and the
// terminator fit in what that leaves; else nothing changes and the name is
// said, cut to 79 columns.
PLUMBING void ModelPut(std::vector<std::string> *env, bool terminated, uint32_t size, const std::string &e,
	      std::string *said)
{
	const std::string name = e.substr(0, e.find('='));
	auto old = env->end();
	uint32_t used = 1;
	for (auto i = env->begin(); i != env->end(); ++i) {
		used += (uint32_t)i->size() + 1;
		if (old == env->end() && i->compare(0, name.size() + 1, name + "=") == 0)
			old = i;
	}
	if (old != env->end())
		used -= (uint32_t)old->size() + 1;
	if (!terminated || used + e.size() + 1 > size) {
		*said += NotSet + name.substr(0, 79 - (sizeof NotSet - 1)) + "\n";
		return;
	}
	if (old != env->end())
		env->erase(old);
	env->push_back(e);
}

}  // namespace

extern "C" PLUMBING int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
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

	// The slots: equal ones are the BIOS's (no driver: selection 0, no list,
	// left as they are), the driver's are read and cleared first. From here on
	// Before is memory as the rest of the run finds it, with its slots so.
	uint32_t sel = W(Before, 0, 0x2C0) | (uint32_t)W(Before, 0, 0x2C2) << 16;
	uint16_t lo = W(Before, 0, 0x2C4), ls = W(Before, 0, 0x2C6);
	const bool driver = sel != ((uint32_t)ls << 16 | lo);
	if (driver)
		std::fill(Before.begin() + 0x2C0, Before.begin() + 0x2C8, 0);
	else
		sel = lo = ls = 0;
	const Block blk = MasterEnv(Before);
	std::vector<std::string> old, now;
	const bool terminated = Entries(Before, blk, &old);

	// What is put: BOOTMUX=n, then the listed strings of 79 characters at most,
	// walked to the end of the list's segment; one cut by it is not put.
	std::vector<std::string> puts = {"BOOTMUX=" + std::to_string((int32_t)sel)};
	bool listInBlock = false, listOverSlots = false;
	int nuls = 0;
	if (lo || ls) {
		for (uint32_t i = 0; i < 0x10000; i++)
			nuls += Before[Linear(ls, (uint16_t)i)] == 0;
		std::string e;
		for (uint32_t off = lo; off < 0x10000; off++) {
			const uint32_t a = Linear(ls, (uint16_t)off);
			listInBlock = listInBlock || blk.Has(a);
			listOverSlots = listOverSlots || (a >= 0x2C0 && a < 0x2C8);
			uint8_t c = Before[a];
			if (c != 0) {
				e += (char)c;
				continue;
			}
			if (e.empty())
				break;
			if (e.size() <= 79)
				puts.push_back(e);
			e.clear();
		}
	}
	// Every string ends at its own NUL of the list's segment, and every put
	// reads less than ten times 64 KiB.
	Puts = 0;
	PutLimit = 1 + nuls;
	Reads = 0;
	ReadLimit = 10ull * 0x10000 * (nuls + 3);
	Status = -1;
	Said.clear();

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
	if (Status != (int)(sel & 0xFF))
		Finding("the exit status is not the low byte of the selection");
	// An environment over the slots or the list, or a list over the slots, is no
	// DOS layout: the slots are cleared and the list read under the edits, so
	// only the bounds count there.
	bool overSlots = false;
	for (uint32_t a = 0x2C0; a < 0x2C8; a++)
		overSlots = overSlots || blk.Has(a);
	if (!overSlots && memcmp(&Ram[0x2C0], &Before[0x2C0], 8) != 0)
		Finding(driver ? "the driver's slots were not cleared" : "slots without a driver were changed");
	if (overSlots || listInBlock || listOverSlots)
		return 0;
	if (!terminated) {
		for (uint32_t i = 0; i < blk.size; i++)
			if (Ram[(blk.lin + i) & (ImageSize - 1)] != Before[(blk.lin + i) & (ImageSize - 1)])
				Finding("a block without its terminator was changed");
	} else if (!Entries(Ram, blk, &now)) {
		Finding("a terminated block lost its terminator");
	}
	std::vector<std::string> want = old;
	std::string said;
	for (const std::string &e : puts)
		ModelPut(&want, terminated, blk.size, e, &said);
	if (terminated && now != want)
		Finding("the environment is not what the puts make of it");
	if (Said != said)
		Finding("the output does not name exactly the entries left out");
	return 0;
}
