// ENVLIFT's environment editing on plain byte areas (with nothing ever
// written outside the block), FndMstrEnv on both layouts, and whole runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../envlift/mstrenv.h"
#include "../../platform/platform.h"
#include "fakemem.h"
#include "memimage.h"

namespace {

using Entries = std::vector<std::string>;
const FarPtr Blk = {0x2000, 0x0010};

// Lays the entries out at Blk; the rest of memory is a guard pattern.
void Fill(const Entries &e)
{
	FakeMemReset();
	for (auto &b : Ram)
		b = 0xAA;
	uint16_t off = Blk.off;
	for (const std::string &s : e) {
		for (char c : s)
			MemPutB(Blk.seg, off++, (uint8_t)c);
		MemPutB(Blk.seg, off++, 0);
	}
	MemPutB(Blk.seg, off, 0);
}

uint16_t Used(const Entries &e)
{
	uint16_t n = 1;
	for (auto &s : e)
		n = (uint16_t)(n + s.size() + 1);
	return n;
}

Entries Read(FarPtr b, uint16_t size) { return EnvEntries(Ram.data(), b.seg, b.off, size); }

// Every byte outside [from, from + size) must be as before.
void ExpectOutsideUnchanged(const std::vector<uint8_t> &before, FarPtr b, uint16_t size, const char *what)
{
	uint32_t lo = Linear(b.seg, b.off);
	for (uint32_t i = 0; i < ImageSize; i++) {
		bool inside = ((i - lo) & (ImageSize - 1)) < size;
		if (!inside && Ram[i] != before[i]) {
			ADD_FAILURE() << what << ": byte " << std::hex << i << " written outside the block";
			return;
		}
	}
}

struct EditCase {
	const char *name;
	Entries in;
	int extra;              // block size = bytes in use + extra
	char op;                // 'p' put, 'd' delete
	std::string arg;
	int result;
	Entries out;
};

TEST(MstrEnv, EditsStayInsideTheBlock)
{
	const std::string e = "BOOTMUX=12";   // 10 characters
	const EditCase cases[] = {
		{"replace moves to the end", {"A=1", "B=2", "K=3"}, 10, 'p', "B=9", 0, {"A=1", "K=3", "B=9"}},
		{"only the first of a name goes", {"A=1", "B=2", "A=3"}, 10, 'p', "A=9", 0, {"B=2", "A=3", "A=9"}},
		{"new name appended", {"A=1", "B=2"}, 10, 'p', "C=3", 0, {"A=1", "B=2", "C=3"}},
		{"case counts", {"PATH=C:\\"}, 10, 'p', "path=x", 0, {"PATH=C:\\", "path=x"}},
		{"no sign: NAME= goes, entry kept as is", {"FOO=1", "FOOBAR=2"}, 10, 'p', "FOO", 0,
		 {"FOOBAR=2", "FOO"}},
		{"an entry without a sign is no name", {"FOO", "A=1"}, 10, 'p', "FOO=1", 0, {"FOO", "A=1", "FOO=1"}},
		{"into an empty block", {}, 12, 'p', e, 0, {e}},
		{"room length+2: whole", {"A=1"}, 10 + 1, 'p', e, 0, {"A=1", e}},
		{"room length+1: not at all", {"A=1"}, 10, 'p', e, -1, {"A=1"}},
		{"room length: not at all", {"A=1"}, 9, 'p', e, -1, {"A=1"}},
		{"room length-1: not at all", {"A=1"}, 8, 'p', e, -1, {"A=1"}},
		{"terminator in the last byte", {"A=1"}, 0, 'p', "XYZ", -1, {"A=1"}},
		{"terminator second to last", {"A=1"}, 1, 'p', "XYZ", -1, {"A=1"}},
		{"old entry's room is reused", {"A=1", "BOOTMUX=1"}, 1, 'p', e, 0, {"A=1", e}},
		{"old entry's room is reused from the front", {"BOOTMUX=1", "A=1"}, 1, 'p', e, 0, {"A=1", e}},
		{"too full: the old entry stays", {"A=1", "BOOTMUX=1"}, 0, 'p', e, -1, {"A=1", "BOOTMUX=1"}},
		{"too full: the old entry keeps its place", {"BOOTMUX=1", "A=1"}, 0, 'p', e, -1, {"BOOTMUX=1", "A=1"}},
		{"delete middle", {"A=1", "B=2", "C=3"}, 5, 'd', "B", 0, {"A=1", "C=3"}},
		{"delete last", {"A=1", "B=2"}, 0, 'd', "B", 0, {"A=1"}},
		{"delete takes the whole name", {"PATHEXT=.COM", "PATH=C:\\"}, 0, 'd', "PATH", 0, {"PATHEXT=.COM"}},
		{"delete missing", {"A=1"}, 3, 'd', "B", -1, {"A=1"}},
		{"delete from empty", {}, 5, 'd', "A", -1, {}},
		{"a long name", {std::string(300, 'N') + "=old", "A=1"}, 0, 'p', std::string(300, 'N') + "=v", 0,
		 {"A=1", std::string(300, 'N') + "=v"}},
	};
	for (const EditCase &c : cases) {
		Fill(c.in);
		uint16_t size = (uint16_t)(Used(c.in) + c.extra);
		std::vector<uint8_t> before = Ram;
		Env = {Blk.seg, Blk.off, size};
		int r = c.op == 'p' ? PutMstrEnv(c.arg.c_str()) : DelMstrEnv(c.arg.c_str());
		EXPECT_EQ(r, c.result) << c.name;
		EXPECT_EQ(Read(Blk, size), c.out) << c.name;
		ExpectOutsideUnchanged(before, Blk, size, c.name);
		if (c.result != 0 && c.in == c.out) {
			EXPECT_EQ(Ram, before) << c.name << ": a refused edit must write nothing";
		}
	}
}

TEST(MstrEnv, GetFindsTheFirstPrefixMatch)
{
	Fill({"PATHEXT=.COM", "PATH=C:\\DOS", "PATH=late"});
	FarPtr f = GetMstrEnv(Blk, "PATH=");
	EXPECT_EQ(f.seg, Blk.seg);
	EXPECT_EQ(f.off, Blk.off + 13);
	f = GetMstrEnv(Blk, "");
	EXPECT_EQ(f.off, Blk.off);
	f = GetMstrEnv(Blk, "path=");
	EXPECT_EQ(f.seg | f.off, 0);
}

TEST(MstrEnv, BrokenBlocksChangeNothing)
{
	struct Case {
		const char *name;
		int size;    // -1: the block's own size
		FarPtr at;
	} cases[] = {
		{"no terminator within the size", 8, Blk},
		{"block past the end of its segment", -1, {0x2000, 0xFFF8}},
		{"empty size", 0, Blk},
	};
	for (const Case &c : cases) {
		Fill({"A=1", "B=2"});
		if (c.at.off != Blk.off) {   // the same entries, near the top of the segment
			std::vector<uint8_t> keep(Ram.begin() + Linear(Blk.seg, Blk.off), Ram.begin() + Linear(Blk.seg, Blk.off) + 9);
			for (size_t i = 0; i < keep.size(); i++)
				MemPutB(c.at.seg, (uint16_t)(c.at.off + i), keep[i]);
		}
		uint16_t size = (uint16_t)(c.size < 0 ? 40 : c.size);
		std::vector<uint8_t> before = Ram;
		Env = {c.at.seg, c.at.off, size};
		EXPECT_EQ(PutMstrEnv("A=9"), -1) << c.name;
		EXPECT_EQ(Ram, before) << c.name;
		EXPECT_EQ(DelMstrEnv("A"), -1) << c.name;
		EXPECT_EQ(Ram, before) << c.name;
	}
}

TEST(MstrEnv, BlockAtTheTopOfMemoryWrapsOnlyTheAccess)
{
	const FarPtr top = {0xFFFF, 0x0010};   // linear 100000h: the bytes at 0
	FakeMemReset();
	Env = {top.seg, top.off, 32};
	EXPECT_EQ(PutMstrEnv("A=1"), 0);
	EXPECT_EQ(PutMstrEnv("B=2"), 0);
	EXPECT_EQ(std::string((char *)Ram.data(), 9), std::string("A=1\0B=2\0\0", 9));
	std::string big = "A=" + std::string(24, 'x');   // fits only where A=1 was
	EXPECT_EQ(PutMstrEnv(big.c_str()), 0);
	EXPECT_EQ(std::string((char *)Ram.data(), 32), "B=2" + std::string(1, 0) + big + std::string(2, 0));
	EXPECT_EQ(Ram[32], 0) << "nothing written past the block";
}

// ----- finding the master environment, and whole runs -----

struct Run {
	Layout l;
	int status;
	Entries env;
};

Entries RunWith(const Layout &l, int *status)
{
	FakeMemReset();
	BuildImage(Ram.data(), l);
	*status = RunEnvlift();
	return EnvEntries(Ram.data(), EnvSeg(l), 0, (uint16_t)(l.envParas * 16));
}

// A chain of n PSPs from the program's at 3000h up to the interpreter
// (or, with broken, to a segment that holds no PSP); the program's PSP.
uint16_t Chain(const Layout &l, int n, bool broken = false)
{
	for (int i = 0; i < n; i++) {
		uint16_t p = (uint16_t)(0x3000 + 0x10 * i);
		PutW(Ram.data(), p, 0, PspMark);
		PutW(Ram.data(), p, 0x16, i + 1 < n ? (uint16_t)(p + 0x10) : broken ? 0x7000 : l.psp);
	}
	return 0x3000;
}

TEST(Envlift, FindsTheMasterEnvironment)
{
	struct Case {
		const char *name;
		bool envField;
		uint16_t paras;
		int chain;              // PSPs from the program's to the interpreter; -1: none
		char how;               // 'v' vector 2Eh leads to the interpreter (and the chain nowhere);
		                        // 'c' the chain does; 'x' neither does
		uint16_t size;          // 0: not found
	} cases[] = {
		{"vector 2Eh, environment field", true, 0x10, -1, 'v', 0x100},
		{"vector 2Eh, block after the interpreter's", false, 0x10, -1, 'v', 0x100},
		{"vector 2Eh wins over a chain that leads nowhere", true, 0x10, 1, 'v', 0x100},
		{"no PSP at 2Eh: the parent of the program", true, 0x10, 1, 'c', 0x100},
		{"no PSP at 2Eh, field 0", false, 0x10, 1, 'c', 0x100},
		{"no PSP at 2Eh: the program is the interpreter", true, 0x10, 0, 'c', 0x100},
		{"32 steps up", true, 0x10, 32, 'c', 0x100},
		{"33 steps up: not found", true, 0x10, 33, 'c', 0},
		{"chain leaves the PSPs", true, 0x10, 3, 'x', 0},
		{"own PSP unknown", true, 0x10, -1, 'c', 0},
		{"0FFFh paragraphs", true, 0x0FFF, -1, 'v', 0xFFF0},
		{"1000h paragraphs: the most a segment holds", true, 0x1000, -1, 'v', 0xFFF0},
		{"FFFFh paragraphs", true, 0xFFFF, -1, 'v', 0xFFF0},
	};
	for (const Case &c : cases) {
		Layout l;
		l.envField = c.envField;
		l.envParas = c.paras;
		if (c.how != 'v')
			l.prog = 0x3000;
		FakeMemReset();
		BuildImage(Ram.data(), l);
		if (c.chain == 0) {       // the interpreter itself runs ENVLIFT
			FakePsp = l.psp;
		} else if (c.chain > 0) {
			FakePsp = Chain(l, c.chain, c.how != 'c');
		} else if (c.how == 'c') {
			FakePsp = 0;
		}
		Env = {1, 1, 1};
		FndMstrEnv();
		EXPECT_EQ(Env.size, c.size) << c.name;
		if (c.size) {
			EXPECT_EQ(Env.seg, EnvSeg(l)) << c.name;
			EXPECT_EQ(Env.off, 0) << c.name;
		}
	}
	// A cycle in the chain ends too.
	Layout l;
	l.prog = 0x3000;
	FakeMemReset();
	BuildImage(Ram.data(), l);
	PutW(Ram.data(), 0x3000, 0x16, 0x3010);
	PutW(Ram.data(), 0x3010, 0, PspMark);
	PutW(Ram.data(), 0x3010, 0x16, 0x3000);
	FakePsp = 0x3000;
	Env = {1, 1, 1};
	FndMstrEnv();
	EXPECT_EQ(Env.size, 0);

	// Vector 2Eh at segment 0, where the vector table happens to begin with
	// CD 20: segment 0 is never a PSP, so the chain is followed.
	l = Layout();
	l.prog = 0x3000;
	FakeMemReset();
	BuildImage(Ram.data(), l);
	FakePsp = Chain(l, 1);
	PutW(Ram.data(), 0, 0xBA, 0);
	PutW(Ram.data(), 0, 0, PspMark);
	FndMstrEnv();
	EXPECT_EQ(Env.size, 0x100);
	EXPECT_EQ(Env.seg, EnvSeg(l));
}

// /? shows a short help and changes nothing; any other argument is ignored.
TEST(Envlift, HelpSwitchChangesNothing)
{
	Layout l;
	l.sel = 2;
	l.list = true;
	l.strings = {"X=1"};
	FakeMemReset();
	BuildImage(Ram.data(), l);
	const std::vector<uint8_t> before = Ram;
	EXPECT_EQ(RunEnvlift("/?"), 0);
	EXPECT_EQ(Ram, before);
	EXPECT_EQ(ConsoleOut, "ENVLIFT v1.00: sets BOOTMUX=n from BOOTMUX.SYS; exit status n\n");
	for (const char *arg : {"", "x", "/", "/?x", "-?", "/h", "2"}) {
		FakeMemReset();
		BuildImage(Ram.data(), l);
		EXPECT_EQ(RunEnvlift(arg), 2) << arg;
		EXPECT_EQ(ConsoleOut, "") << arg;
		EXPECT_EQ(EnvEntries(Ram.data(), EnvSeg(l), 0, 256).back(), "X=1") << arg;
	}
}

TEST(Envlift, NoInterpreterFoundWritesOnlyTheSlots)
{
	Layout l;
	l.prog = 0x3000;
	l.sel = 6;
	l.list = true;
	l.strings = {"X=1"};
	FakeMemReset();
	BuildImage(Ram.data(), l);
	std::vector<uint8_t> before = Ram;
	EXPECT_EQ(RunEnvlift(), 6);
	for (uint32_t i = 0x2C0; i < 0x2C8; i++)
		before[i] = 0;
	EXPECT_EQ(Ram, before);

	// With the program's PSP known, the same image takes the entries.
	FakeMemReset();
	BuildImage(Ram.data(), l);
	FakePsp = l.prog;
	EXPECT_EQ(RunEnvlift(), 6);
	EXPECT_EQ(EnvEntries(Ram.data(), EnvSeg(l), 0, 256),
		  (Entries{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G", "BOOTMUX=6", "X=1"}));
}

TEST(Envlift, PutsTheSelectionAndTheListedStrings)
{
	const Entries base = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
	auto with = [&](Entries more) {
		Entries e = base;
		e.insert(e.end(), more.begin(), more.end());
		return e;
	};
	struct Case {
		const char *name;
		int32_t sel;
		bool list;
		Entries strings;
		bool envField;
		int status;
		Entries env;
	} cases[] = {
		{"selection 2", 2, false, {}, true, 2, with({"BOOTMUX=2"})},
		{"selection 258", 258, false, {}, true, 2, with({"BOOTMUX=258"})},
		{"selection -1", -1, false, {}, true, 255, with({"BOOTMUX=-1"})},
		{"lowest 32-bit value", INT32_MIN, false, {}, true, 0, with({"BOOTMUX=-2147483648"})},
		{"list after selection", 3, true, {"TEMP=C:\\TMP", "BOOTMUX=7"}, true, 3,
		 with({"TEMP=C:\\TMP", "BOOTMUX=7"})},
		{"list replaces an entry", 1, true, {"PATH=C:\\BIN"}, true, 1,
		 {"COMSPEC=C:\\COMMAND.COM", "PROMPT=$P$G", "BOOTMUX=1", "PATH=C:\\BIN"}},
		{"empty list", 4, true, {}, true, 4, with({"BOOTMUX=4"})},
		{"environment field 0", 5, true, {"X=1"}, false, 5, with({"BOOTMUX=5", "X=1"})},
		{"79 characters taken, 80 skipped", 1, true,
		 {"L=" + std::string(77, 'a'), "M=" + std::string(78, 'b'), "N=1"}, true, 1,
		 with({"BOOTMUX=1", "L=" + std::string(77, 'a'), "N=1"})},
	};
	for (const Case &c : cases) {
		Layout l;
		l.envParas = 0x20;
		l.sel = c.sel;
		l.list = c.list;
		l.strings = c.strings;
		l.envField = c.envField;
		int status;
		EXPECT_EQ(RunWith(l, &status), c.env) << c.name;
		EXPECT_EQ(status, c.status) << c.name;
		for (uint16_t off = 0x2C0; off < 0x2C8; off++)
			EXPECT_EQ(MemGetB(0, off), 0) << c.name << " slot byte " << off;
	}
}

TEST(Envlift, SlotsTheDriverDidNotFillAreNotData)
{
	// The BIOS's dummy handler in both slots, and something list-like there.
	Layout l;
	l.sel = (int32_t)0xF000FF53;
	l.list = true;
	l.listSeg = 0xF000;
	l.listOff = 0xFF53;
	l.strings = {"X=1"};
	int status;
	EXPECT_EQ(RunWith(l, &status),
		  (Entries{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G", "BOOTMUX=0"}));
	EXPECT_EQ(status, 0);
	EXPECT_EQ(MemGetL(0, 0x2C0), 0xF000FF53u);
	EXPECT_EQ(MemGetL(0, 0x2C4), 0xF000FF53u);

	// Slots that differ are the driver's, however odd the number.
	l.sel = (int32_t)0xF000FF54;
	EXPECT_EQ(RunWith(l, &status),
		  (Entries{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G", "BOOTMUX=-268370092", "X=1"}));
	EXPECT_EQ(status, 0x54);
	EXPECT_EQ(MemGetL(0, 0x2C0) | MemGetL(0, 0x2C4), 0u);
}

// The driver's list runs to the end of its segment (9000:FFFF) without an
// empty string: the walk stops there, and takes no string cut by the end.
TEST(Envlift, ListWalkEndsAtTheEndOfItsSegment)
{
	auto fill = [](const std::string &pattern) {
		for (uint32_t i = 0; i < 0x10000; i++)
			MemPutB(0x9000, (uint16_t)i, (uint8_t)pattern[i % pattern.size()]);
	};
	const std::string nul(1, 0), unit = "A=1" + nul;
	struct Case {
		const char *name;
		std::string pattern;    // repeated over the whole segment
		std::string tail;       // the bytes up to FFFFh
		Entries put;
	} cases[] = {
		{"all A", "A", "", {}},
		{"A=1 and NULs", unit, "", {"A=1"}},
		{"a last string whose NUL is at FFFFh", unit, "Z=9" + nul, {"A=1", "Z=9"}},
		{"a last string cut by the end", unit, "Z=99", {"A=1"}},
	};
	for (const Case &c : cases) {
		Layout l;
		l.envParas = 4;
		l.env = {"P=1"};
		l.sel = 3;
		l.list = true;
		FakeMemReset();
		BuildImage(Ram.data(), l);
		fill(c.pattern);
		if (!c.tail.empty()) {
			// and what a walk that wrapped would take next
			for (size_t i = 0; i < c.tail.size(); i++)
				MemPutB(0x9000, (uint16_t)(0x10000 - c.tail.size() + i), (uint8_t)c.tail[i]);
			for (uint16_t i = 0; i < 5; i++)
				MemPutB(0x9000, i, (uint8_t)("Q=1\0\0"[i]));
		}
		int status = RunEnvlift();
		ASSERT_NE(status, Hung) << c.name;
		EXPECT_EQ(status, 3) << c.name;
		Entries want = {"P=1", "BOOTMUX=3"};
		want.insert(want.end(), c.put.begin(), c.put.end());
		EXPECT_EQ(EnvEntries(Ram.data(), EnvSeg(l), 0, 64), want) << c.name;
		EXPECT_EQ(MemGetL(0, 0x2C4), 0u) << c.name;
	}
}

TEST(Envlift, SecondRunFindsTheSlotsEmpty)
{
	Layout l;
	l.sel = 2;
	l.list = true;
	l.strings = {"TEMP=C:\\TMP"};
	FakeMemReset();
	BuildImage(Ram.data(), l);
	EXPECT_EQ(RunEnvlift(), 2);
	std::vector<uint8_t> list(Ram.begin() + Linear(l.listSeg, l.listOff), Ram.begin() + Linear(l.listSeg, l.listOff) + 13);
	EXPECT_EQ(RunEnvlift(), 0);
	EXPECT_EQ(EnvEntries(Ram.data(), EnvSeg(l), 0, 256),
		  (Entries{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G", "TEMP=C:\\TMP", "BOOTMUX=0"}));
	EXPECT_EQ(std::vector<uint8_t>(Ram.begin() + Linear(l.listSeg, l.listOff), Ram.begin() + Linear(l.listSeg, l.listOff) + 13), list)
		<< "the driver's list is only read";
}

// Each variable left out for lack of room gets one line, whole names up to
// what fits in 79 columns; the others are still put, and the status stays.
TEST(Envlift, NamesWhatDidNotFit)
{
	const std::string say = "ENVLIFT: enlarge the environment (SHELL=... /E:n) to set ";
	const std::string fill = "FILL=" + std::string(40, 'f');   // with COMSPEC=: 66 bytes and the terminator
	const std::string name22 = std::string(22, 'L'), name23 = std::string(23, 'M');
	struct Case {
		const char *name;
		int room;               // bytes free after the terminator
		Entries old;            // entries before FILL
		Entries strings;
		Entries put;            // what the environment gains
		std::string out;
	} cases[] = {
		{"all fit", 9 + 1 + 12 + 8, {}, {"TEMP=C:\\TMP", "WIN=yes"}, {"BOOTMUX=2", "TEMP=C:\\TMP", "WIN=yes"}, ""},
		{"no room", 0, {}, {"TEMP=C:\\TMP", "WIN=yes"}, {},
		 say + "BOOTMUX\n" + say + "TEMP\n" + say + "WIN\n"},
		{"one short for BOOTMUX=2, room for a shorter one", 9, {}, {"TEMP=C:\\TMP", "WIN=yes"}, {"WIN=yes"},
		 say + "BOOTMUX\n" + say + "TEMP\n"},
		{"BOOTMUX=2 exactly", 10, {}, {"TEMP=C:\\TMP", "WIN=yes"}, {"BOOTMUX=2"}, say + "TEMP\n" + say + "WIN\n"},
		{"all but the last", 10 + 12 + 7, {}, {"TEMP=C:\\TMP", "WIN=yes"}, {"BOOTMUX=2", "TEMP=C:\\TMP"},
		 say + "WIN\n"},
		{"the old entry's room is taken", 0, {"BOOTMUX=1"}, {}, {"BOOTMUX=2"}, ""},
		{"a long name, cut at column 79", 0, {}, {name22 + "=1", name23 + "=1", "X"}, {},
		 say + "BOOTMUX\n" + say + name22 + "\n" + say + name23.substr(0, 22) + "\n" + say + "X\n"},
	};
	for (const Case &c : cases) {
		Layout l;
		l.envParas = 8;   // 128 bytes
		l.env = c.old;
		l.env.push_back("COMSPEC=C:\\COMMAND.COM");
		uint16_t used = Used(l.env);
		l.env.push_back(fill + std::string(128 - used - fill.size() - 1 - c.room, 'f'));
		ASSERT_EQ(Used(l.env) + c.room, 128) << c.name;
		l.sel = 2;
		l.list = true;
		l.strings = c.strings;
		int status;
		Entries want = l.env;
		if (!c.put.empty() && !c.old.empty())
			want.erase(want.begin());   // the old BOOTMUX= went
		want.insert(want.end(), c.put.begin(), c.put.end());
		EXPECT_EQ(RunWith(l, &status), want) << c.name;
		EXPECT_EQ(status, 2) << c.name;
		EXPECT_EQ(ConsoleOut, c.out) << c.name;
		for (size_t at = 0, nl; (nl = ConsoleOut.find('\n', at)) != std::string::npos; at = nl + 1)
			EXPECT_LE(nl - at, 79u) << c.name;
	}
}

TEST(Envlift, FullOrForeignEnvironmentIsLeftAlone)
{
	// Full: BOOTMUX=12 does not fit, and no cut value is left behind.
	Layout l;
	l.envParas = 2;
	l.env = {"COMSPEC=C:\\COMMAND.COM", "A=1"};   // 28 of 32 bytes
	l.sel = 12;
	int status;
	EXPECT_EQ(RunWith(l, &status), l.env);
	EXPECT_EQ(status, 12);

	// No arena signature where the environment should be: memory stays as it
	// was, apart from the two slots, which are still read and cleared, and
	// each variable is named as not set.
	l = Layout();
	l.sel = 6;
	l.list = true;
	l.strings = {"X=1"};
	FakeMemReset();
	BuildImage(Ram.data(), l);
	Ram[Linear((uint16_t)(EnvSeg(l) - 1), 0)] = 0;
	std::vector<uint8_t> before = Ram;
	EXPECT_EQ(RunEnvlift(), 6);
	for (uint32_t i = 0x2C0; i < 0x2C8; i++)
		before[i] = 0;
	EXPECT_EQ(Ram, before);
	EXPECT_EQ(ConsoleOut, "ENVLIFT: enlarge the environment (SHELL=... /E:n) to set BOOTMUX\n"
			      "ENVLIFT: enlarge the environment (SHELL=... /E:n) to set X\n");
}

}  // namespace
