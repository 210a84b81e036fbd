// The core of BOOTMUX.SYS on the host: DOS 4's buffer from the model (which
// first has to match every captured buffer), keys through the fake, and
// the changed buffer, the list, the slots and the screen checked byte for
// byte.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "../../bootmux/bootmux.h"
#include "dos4.h"
#include "run.h"

namespace {

// Opens in binary mode so that CR LF pairs, a Ctrl-Z and bytes above 7Fh come through unchanged. A
// file that cannot be opened gives an empty string and no failure here; it shows only in the
// comparison that uses the text.
std::string ReadFile(const std::string &name)
{
	std::ifstream f(std::string(FIXTURES) + "/" + name, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

// Keys: a BIOS key word each, the first at tick 10, then one every 10.
const uint16_t K1 = 0x0231, K2 = 0x0332, K3 = 0x0433, K9 = 0x0A39, KEnter = 0x1C0D, KUp = 0x4800,
	       KDown = 0x5000, KUpE0 = 0x48E0, KF1 = 0x3B00, KX = 0x2D78, KEsc = 0x011B;
// The scan code is 1Eh whatever the letter, so a test that chooses by letter passes only if the
// core goes by the character byte: Letter('E') is 1E45h.
uint16_t Letter(char c) { return (uint16_t)(0x1E00 | (uint8_t)c); }

const char *const Listless = "";

// Nothing changed: the refusal's one line, both slots 0, the driver gone.
void ExpectRefused(const Outcome &o, const std::string &line)
{
	EXPECT_EQ(o.result, -1);
	EXPECT_EQ(o.after, o.before);
	// The whole console output is compared, so this helper suits only refusals that come before
	// the menu and before the choice line. A refusal after the choice has the choice line in front
	// of it and is checked by its own test.
	EXPECT_EQ(Fake.out, "BOOTMUX: " + line + "; nothing changed\n");
	EXPECT_EQ(FakeSlotSel(), 0u);
	EXPECT_EQ(FakeSlotList(), 0u);
	// Holds as 0 and 0 when the refusal comes before the file is opened; otherwise it shows that
	// the refusing path closed what it had opened.
	EXPECT_EQ(Fake.opens, Fake.closes);
}

// ---------------------------------------------------------------- the model

TEST(Dos4Model, MakesEveryCapturedBufferByteForByte)
{
	std::ifstream ptrs(std::string(FIXTURES) + "/POINTERS.TXT");
	std::string name;
	long ptr;
	int n = 0;
	while (ptrs >> name >> ptr) {
		SCOPED_TRACE(name);
		std::string cfg = ReadFile(name + ".SYS"), buf = Dos4Buffer(cfg);
		ASSERT_GT(ptr, 0);
		EXPECT_EQ(buf[ptr - 1], 'D');
		EXPECT_EQ(Dos4AtInit(buf, ptr), ReadFile(name + ".BUF"));
		// Behind its text DOS leaves the rest of what it read.
		EXPECT_EQ(Dos4Behind(cfg, buf.size()), ReadFile(name + ".BEH"));
		n++;
	}
	EXPECT_GE(n, 12);
}

// In the first case "FILES=4 #x" becomes "F4 " and a lone LF: the comment character cuts the text
// and the CR goes with it. The expected string needs its explicit length of 20, because the NUL
// after X would otherwise end it there.
TEST(Dos4Model, CasesNotCaptured)
{
	// COMMENT= makes lines that begin with its character lone LFs; a
	// SWITCHES= line keeps its text; DEVICE=X/Y ends the name at the slash.
	EXPECT_EQ(Dos4Buffer("COMMENT=#\r\n#FILES=3\r\nFILES=4 #x\r\nSWITCHES=/K\r\nDEVICE=X/Y\r\n"),
		  std::string("Y\n\nF4 \n1/K\r\nDX\0/Y\r\n\n", 20));
	// Even an empty file gives one LF: the model puts it after the last line, which is why the
	// other expected buffers here end in a second LF.
	EXPECT_EQ(Dos4Buffer(""), "\n");
	// The command has to match as a whole word: REMARK is not REM but an unknown command, which
	// becomes 'Z' and loses its text and its CR. Lower case is accepted.
	EXPECT_EQ(Dos4Buffer("REM\r\nREMARK x\r\nfiles\r\n"), "0\r\nZ\nF\r\n\n");
}

TEST(Dos4Model, RealDriverLeftTheBufferAsTheCoreDoes)
{
	// NAME_afterN: the driver chose block N (/T:0 /D:N), and a capturing
	// driver on the next line saw DOS's buffer. There, the NUL after the
	// driver's name is back and the capturing driver's own is a blank.
	std::ifstream ptrs(std::string(FIXTURES) + "/POINTERS.TXT");
	std::string name;
	long ptr;
	int n = 0;
	while (ptrs >> name >> ptr) {
		size_t u = name.find("_after");
		if (u == std::string::npos)
			continue;
		SCOPED_TRACE(name);
		std::string cfg = ReadFile(name + ".SYS"), buf = Dos4Buffer(cfg);
		FakeDrvReset();
		std::string before = ReadFile(name + ".BUF");
		Outcome o = RunAt(before, cfg, ptr, Dos4Behind(cfg, before.size()));
		EXPECT_EQ(FakeSlotSel(), (uint32_t)std::stoi(name.substr(u + 6)));
		std::string got = o.after;
		got[buf.find('\0', (size_t)ptr)] = 0;
		size_t next = buf.find('\n', (size_t)ptr) + 1;
		ASSERT_EQ(buf.substr(next, 15), std::string("DA:\\CONFBUF.SYS"));
		got[next + 15] = ' ';
		EXPECT_EQ(got, ReadFile(name + ".AFT"));
		n++;
	}
	EXPECT_GE(n, 7);
}

// ------------------------------------------------------ the captured files

struct FixCase {
	const char *name;
	// An empty list means that the countdown has to end the menu; the test adds a timeout when the
	// file has none.
	std::vector<uint16_t> keys;
	int result;                       // bytes of list kept, 0 none
	uint32_t sel;
	std::vector<int> out;             // lines whose letter becomes '0'
	std::string list;
	// An empty last entry stands for the line break that ends the screen, as the entries are
	// joined with breaks between them.
	std::vector<std::string> lines;   // the screen, as it looks at the end
};

const FixCase FixCases[] = {
	{"typical", {K3}, 10, 3, {4, 5, 6, 7, 8, 9, 10, 11, 14}, std::string("TEMP=A:\\\0\0", 10),
	 {"BOOTMUX: choose a block", " 1  Plain DOS", " 2  Windows 3.1  (default)", " 3  Network",
	  "F5: skip the start-up, F8: step by step", "Key 1-3, or Up/Down and Enter: 3       ", "BOOTMUX: block 3, Network", ""}},
	{"typical", {}, 10, 2, {4, 5, 6, 7, 11, 12, 13, 14}, std::string("TEMP=A:\\\0\0", 10),
	 {"BOOTMUX: choose a block", " 1  Plain DOS", " 2  Windows 3.1  (default)", " 3  Network",
	  "F5: skip the start-up, F8: step by step", "Key 1-3, or Up/Down and Enter: 2       ", "BOOTMUX: block 2, Windows 3.1", ""}},
	{"titles", {Letter('a')}, 0, 10, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
	 Listless,
	 {"BOOTMUX: choose a block", " 1  mIxEd Case  (default)", " 2    blanks  inside  ",
	  " 3  a, b, c; d=e", " 4  two, no blank", " 5  tab before", " 6  ", " 7  no closing quote",
	  " 8  quote ", " 9  \x83\x82 cp437 \x9C", " A  /D:3 /T:1",
	  "F5: skip the start-up, F8: step by step", "Key 1-9, A, or Up/Down and Enter: A", "BOOTMUX: block 10, /D:3 /T:1", ""}},
	{"blanks", {KEnter}, 0, 1, {5, 14, 15, 16, 17, 19},
	 Listless,
	 {"BOOTMUX: choose a block", " 1  A  (default)", " 2  B", "F5: skip the start-up, F8: step by step", "Key 1-2, or Up/Down and Enter: 1",
	  "BOOTMUX: block 1, A", ""}},
	{"ctrlz", {K2}, 0, 2, {2, 3, 4},
	 Listless,
	 {"BOOTMUX: no END line, the last block runs to the end of the file", "BOOTMUX: choose a block",
	  " 1  One  (default)", " 2  Two", "F5: skip the start-up, F8: step by step", "Key 1-2, or Up/Down and Enter: 2", "BOOTMUX: block 2, Two",
	  ""}},
	{"lastline", {}, 0, 1, {4, 6},
	 Listless,
	 {"BOOTMUX: choose a block", " 1  One  (default)", "F5: skip the start-up, F8: step by step", "Key 1, or Up/Down and Enter: 1       ",
	  "BOOTMUX: block 1, One", ""}},
	{"lfonly", {KDown, KEnter}, 0, 2, {2, 3, 4, 6},
	 Listless,
	 {"BOOTMUX: choose a block", " 1  One  (default)", " 2  Two", "F5: skip the start-up, F8: step by step", "Key 1-2, or Up/Down and Enter: 2",
	  "BOOTMUX: block 2, Two", ""}},
	{"noend", {KUp, KEnter}, 0, 1, {3, 5, 6},
	 Listless,
	 {"BOOTMUX: no END line, the last block runs to the end of the file", "BOOTMUX: choose a block",
	  " 1  One", " 2  Two  (default)", "F5: skip the start-up, F8: step by step", "Key 1-2, or Up/Down and Enter: 1", "BOOTMUX: block 1, One", ""}},
	{"noheader", {}, 5, 0, {3, 5}, std::string("A=1\0\0", 5),
	 {"BOOTMUX: no blocks, selection 0", ""}},
	{"prescan", {K2}, 0, 2, {3, 4, 5, 6, 10},
	 Listless,
	 {"BOOTMUX: line 4 runs in every block, before any driver: move it out of them",
	  "BOOTMUX: line 5 runs in every block, before any driver: move it out of them",
	  "BOOTMUX: line 7 runs in every block, before any driver: move it out of them",
	  "BOOTMUX: line 8 runs in every block, before any driver: move it out of them",
	  "BOOTMUX: line 9 runs in every block, before any driver: move it out of them",
	  "BOOTMUX: choose a block", " 1  One  (default)", " 2  Two", "F5: skip the start-up, F8: step by step",
	  "Key 1-2, or Up/Down and Enter: 2", "BOOTMUX: block 2, Two", ""}},
	{"setlines", {K1}, 53, 1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21},
	 std::string("TEMP=C:\\TMP\0PATH=A:\\;C:\\DOS\0BLK=One\0X = y\0AFTER=end\0\0", 53),
	 {"BOOTMUX: choose a block", " 1  One  (default)", " 2  Two", "F5: skip the start-up, F8: step by step", "Key 1-2, or Up/Down and Enter: 1",
	  "BOOTMUX: block 1, One", ""}},
	{"setlines", {K2}, 47, 2, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21},
	 std::string("TEMP=C:\\TMP\0PATH=A:\\;C:\\DOS\0BLK=Two\0AFTER=end\0\0", 47),
	 {"BOOTMUX: choose a block", " 1  One  (default)", " 2  Two", "F5: skip the start-up, F8: step by step", "Key 1-2, or Up/Down and Enter: 2",
	  "BOOTMUX: block 2, Two", "BOOTMUX: line 10: SET string without = left out",
	  "BOOTMUX: line 11: SET string without a name left out",
	  "BOOTMUX: line 12: SET string of 80 characters or more left out",
	  "BOOTMUX: line 13: SET string without = left out", ""}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FixCase. Without it a failing case is shown as raw bytes instead of its name.
void PrintTo(const FixCase &c, std::ostream *os) { *os << c.name; }

class Fixtures : public testing::TestWithParam<FixCase> {};

TEST_P(Fixtures, ChoiceGivesBufferListSlotsAndScreen)
{
	const FixCase &c = GetParam();
	FakeDrvReset();
	for (size_t i = 0; i < c.keys.size(); i++)
		Fake.keys.push_back({(uint32_t)(10 + 10 * i), c.keys[i]});
	std::string cfg = ReadFile(std::string(c.name) + ".SYS");
	if (c.keys.empty() && cfg.find("/T:") == std::string::npos)
		cfg.replace(cfg.find("BOOTMUX.SYS") + 11, 0, " /T:1");
	Outcome o = RunCore(cfg);
	EXPECT_EQ(o.result, c.result);
	std::string want = o.before;
	for (int k : c.out)
		want = Rem(want, {k});
	EXPECT_EQ(o.after, want);
	EXPECT_EQ(o.list, c.list);
	EXPECT_EQ(FakeSlotSel(), c.sel);
	EXPECT_EQ(FakeSlotList(), c.result > 0 ? (uint32_t)ResSeg << 16 | ResOff : 0u);
	std::string screen;
	for (auto &l : c.lines)
		screen += l + (&l == &c.lines.back() ? "" : "\n");
	EXPECT_EQ(FakeScreen(), screen);
	EXPECT_TRUE(Fake.flipped.empty());
	EXPECT_EQ(Fake.opens, 1);   // read once, for both walks
	EXPECT_EQ(Fake.closes, 1);
	EXPECT_LT(Fake.readHi, BufSegOf() * 16u + o.before.size()) << "a read behind DOS's text";
}

INSTANTIATE_TEST_SUITE_P(Captured, Fixtures, testing::ValuesIn(FixCases),
			 [](const testing::TestParamInfo<FixCase> &i) {
				 // Test names must be unique, and several cases share a file, so the index is
				 // added: typical0 and typical1, setlines10 and setlines11.
				 return std::string(i.param.name) + std::to_string(i.index);
			 });

}  // namespace

namespace {

// Three blocks; opts go after the driver's name.
std::string Three(const std::string &opts)
{
	return "DEVICE=A:\\BOOTMUX.SYS" + opts +
	       "\r\nDEVICE=BOOTMUX \"One\"\r\nFILES=11\r\nDEVICE=BOOTMUX \"Two\"\r\nFILES=12\r\n"
	       "DEVICE=BOOTMUX \"Three\"\r\nFILES=13\r\nDEVICE=BOOTMUX END\r\n";
}
// Lines 2-8 taken out but those of block n.
std::vector<int> OutBut(int n)
{
	std::vector<int> v;
	for (int k = 2; k <= 8; k++)
		if (k != 2 * n + 1)
			v.push_back(k);
	return v;
}
std::string RemAll(std::string buf, const std::vector<int> &lines)
{
	for (int k : lines)
		buf = Rem(buf, {k});
	return buf;
}

// ------------------------------------------------------------------- keys

struct KeyCase {
	const char *what, *opts;
	std::vector<uint16_t> keys;
	int sel;
	// A row appears twice for each visit, once when the bar comes and once when it goes. {1, 1, 2,
	// 2} is the bar on the default row 1, then on row 2, and nothing marked at the end.
	std::vector<int> flips;   // rows: 1-3 the blocks
};

// Among the keys that mean nothing, K9 is a digit past the last block, and 0230h is the character
// '0' with the scan code of the 1 key, which must not choose block 1. Moving up from row 1 goes to
// row 3, and down from row 3 to row 1.
const KeyCase KeyCases[] = {
	{"digit", "", {K2}, 2, {1, 1, 2, 2}},
	{"enter takes the default", "", {KEnter}, 1, {1, 1}},
	{"enter takes /D", " /D:3", {KEnter}, 3, {3, 3}},
	{"down, enter", "", {KDown, KEnter}, 2, {1, 1, 2, 2}},
	{"up wraps to the last", "", {KUp, KEnter}, 3, {1, 1, 3, 3}},
	{"down wraps to the first", "", {KDown, KDown, KDown, KEnter}, 1, {1, 1, 2, 2, 3, 3, 1, 1}},
	{"grey cursor keys", " /D:2", {KUpE0, KEnter}, 1, {2, 2, 1, 1}},
	{"digit after moving", "", {KDown, K3}, 3, {1, 1, 2, 2, 3, 3}},
	{"keys that mean nothing", "", {KX, KF1, K9, KEsc, Letter('a'), 0x0230, K3}, 3, {1, 1, 3, 3}},
	{"timeout takes the default", " /T:1 /D:2", {}, 2, {2, 2}},
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.what; }

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, ChooseTheBlock)
{
	const KeyCase &c = GetParam();
	FakeDrvReset();
	for (size_t i = 0; i < c.keys.size(); i++)
		Fake.keys.push_back({(uint32_t)(10 + 10 * i), c.keys[i]});
	Outcome o = RunCore(Three(c.opts));
	EXPECT_EQ(FakeSlotSel(), (uint32_t)c.sel);
	EXPECT_EQ(o.after, RemAll(o.before, OutBut(c.sel)));
	EXPECT_EQ(Fake.flips, c.flips);
	// The last key of a case is the one that chooses, so a key left over means that an earlier one
	// was wrongly taken as a choice.
	EXPECT_TRUE(Fake.keys.empty());
	static const char *const names[] = {"", "One", "Two", "Three"};
	EXPECT_TRUE(FakeScreen().ends_with(std::string("\nBOOTMUX: block ") + std::to_string(c.sel) + ", " +
					   names[c.sel] + "\n"))
		<< FakeScreen();
}

INSTANTIATE_TEST_SUITE_P(Menu, Keys, testing::ValuesIn(KeyCases),
			 [](const testing::TestParamInfo<KeyCase> &i) { return "k" + std::to_string(i.index); });

TEST(Countdown, ShowsTheSecondsAndEndsOnTime)
{
	FakeDrvReset();
	RunCore(Three(" /T:3"));
	EXPECT_EQ(FakeSlotSel(), 1u);
	EXPECT_NEAR(Fake.polls, 55, 1);   // 3 s of 18.2 ticks, one tick a poll
	for (const char *s : {": 1 in 3 s", ": 1 in 2 s", ": 1 in 1 s"})
		EXPECT_NE(Fake.out.find(s), std::string::npos) << s;
	EXPECT_EQ(Fake.out.find(" in 0 s"), std::string::npos);
}

TEST(Countdown, GoesOnOverMidnight)
{
	FakeDrvReset();
	// The BIOS tick count returns to 0 at 1800B0h, midnight. Started 20 ticks short of it, the
	// wait of about 55 ticks has some 35 left afterwards, so the final tick is small while the
	// number of polls is the same as by day.
	FakeSetTick(0x1800B0 - 20);
	RunCore(Three(" /T:3"));
	EXPECT_EQ(FakeSlotSel(), 1u);
	EXPECT_NEAR(Fake.polls, 55, 1);
	EXPECT_LT(Fake.tick, 100u);
}

TEST(Countdown, AnyKeyStopsIt)
{
	FakeDrvReset();
	Fake.keys = {{5, KX}, {3000, K2}};   // x means nothing, and the wait goes on
	RunCore(Three(" /T:1"));
	EXPECT_EQ(FakeSlotSel(), 2u);
	EXPECT_GE(Fake.polls, 3000);
	EXPECT_NE(Fake.out.find("\rKey 1-3, or Up/Down and Enter: 1       \rKey 1-3, or Up/Down and Enter: 1"),
		  std::string::npos);
}

TEST(Countdown, NoneWaitsForAKey)
{
	FakeDrvReset();
	Fake.keys = {{100000, KEnter}};
	RunCore(Three(""));
	EXPECT_EQ(FakeSlotSel(), 1u);
	EXPECT_GE(Fake.polls, 100000);
}

TEST(Countdown, ZeroShowsNoMenu)
{
	FakeDrvReset();
	// A key is ready from the first tick, yet with /T:0 the keyboard is not even polled and /D
	// alone decides.
	Fake.keys = {{0, K3}};
	Outcome o = RunCore(Three(" /T:0 /D:2"));
	EXPECT_EQ(Fake.out, "BOOTMUX: block 2, Two\n");
	EXPECT_EQ(Fake.polls, 0);
	EXPECT_EQ(o.after, RemAll(o.before, OutBut(2)));
}

// ---------------------------------------------------------------- options

struct OptCase {
	const char *opts;
	int sel;
	const char *warnings;   // before the choice line
};

const OptCase OptCases[] = {
	{" /d:3 /t:0", 3, ""},
	{"  /D:2\t/T:0  ", 2, ""},
	{"/D:2/T:0", 2, ""},
	{" /D:02 /T:00", 2, ""},
	{" /D:4 /T:0", 1, "BOOTMUX: no block 4 for /D, block 1 is the default\n"},
	{" /D:0 /T:0", 1, "BOOTMUX: no block 0 for /D, block 1 is the default\n"},
	{" /D:99999 /T:0", 1, "BOOTMUX: option /D:99999 ignored: bad value\n"},
	{" /D: /T:0", 1, "BOOTMUX: option /D: ignored: bad value\n"},
	{" /D:x2 /T:0 /D:3", 3, "BOOTMUX: option /D:x2 ignored: bad value\n"},
	{" /T:0 /X:1 junk /D", 1,
	 "BOOTMUX: option /X:1 ignored: not known\nBOOTMUX: option junk ignored: not known\n"
	 "BOOTMUX: option /D ignored: not known\n"},
	{" /T:0 /D2", 1, "BOOTMUX: option /D2 ignored: not known\n"},
	{" /T:0 /DD:2", 1, "BOOTMUX: option /DD:2 ignored: not known\n"},
	{" /T:0 /Dabcdefghijklmnopqrstuvwxyz", 1, "BOOTMUX: option /Dabcdefghijklmnopqr ignored: not known\n"},
};

void PrintTo(const OptCase &c, std::ostream *os) { *os << c.opts; }

class Options : public testing::TestWithParam<OptCase> {};

TEST_P(Options, SetTheDefaultAndTimeout)
{
	const OptCase &c = GetParam();
	FakeDrvReset();
	RunCore(Three(c.opts));
	EXPECT_EQ(FakeSlotSel(), (uint32_t)c.sel);
	static const char *const names[] = {"", "One", "Two", "Three"};
	EXPECT_EQ(Fake.out, std::string(c.warnings) + "BOOTMUX: block " + std::to_string(c.sel) + ", " +
				    names[c.sel] + "\n");
}

INSTANTIATE_TEST_SUITE_P(Line, Options, testing::ValuesIn(OptCases),
			 [](const testing::TestParamInfo<OptCase> &i) { return "o" + std::to_string(i.index); });

TEST(Options, BadTimeoutWaitsForAKey)
{
	FakeDrvReset();
	Fake.keys = {{2000, KEnter}};
	RunCore(Three(" /T:100 /D:2"));
	EXPECT_EQ(FakeSlotSel(), 2u);
	EXPECT_GE(Fake.polls, 2000);
	EXPECT_TRUE(Fake.out.starts_with("BOOTMUX: option /T:100 ignored: bad value\n"));
}

// ------------------------------------------------------------ the layout

TEST(Layout, TakesOutExactlyWhatDosMustNotRun)
{
	const std::string cfg =
		"DEVICE=BOOTMUX \"Above\"\r\n"        // 1  before the driver line: DOS has run it
		"DEVICE=A:\\BOOTMUX.SYS /T:0 /D:2\r\n"  // 2
		"FILES=10\r\n"                        // 3  common part
		"DEVICE=BOOTMUX\r\n"                  // 4  directive, no title: no block
		"DEVICE=C:\\BOOTMUX\\X.SYS\r\n"       // 5  not a directive
		"DEVICE=BOOTMUX \"One\"\r\n"          // 6
		"FILES=11\r\n"                        // 7
		"\r\n"                                // 8  blank: a lone LF needs nothing
		"REM one\r\n"                         // 9  already '0'
		"BOGUS=1\r\n"                         // 10 'Z' becomes '0' too
		"DEVICE=A:\\BOOTMUX.SYS\r\n"          // 11 a further driver line in another block
		"DEVICE=BOOTMUX \"Two\"\r\n"          // 12
		"FILES=12\r\n"                        // 13
		"DEVICE=BOOTMUXAB.SYS\r\n"            // 14 directive in the chosen block
		"DEVICE=A:\\BOOTMUX.SYS\r\n"          // 15 a further driver line in the chosen block: kept
		"DEVICE=BOOTMUX END ; note\r\n"       // 16 directive, not END
		"DEVICE=BOOTMUX \"Three\"\r\n"        // 17
		"FILES=13\r\n"                        // 18
		"DEVICE = bootmux end\r\n"            // 19 END
		"FILES=14\r\n"                        // 20 tail: kept
		"DEVICE=BOOTMUX \"After\"\r\n"        // 21 directive in the tail
		"DEVICE=BOOTMUX END\r\n"              // 22 and another END
		"LASTDRIVE=Z";                        // 23 no CR LF
	FakeDrvReset();
	Outcome o = RunCore(cfg);
	EXPECT_EQ(o.result, 0);
	EXPECT_EQ(FakeSlotSel(), 2u);
	EXPECT_EQ(FakeSlotList(), 0u);
	EXPECT_EQ(o.after, RemAll(o.before, {4, 6, 7, 10, 11, 12, 14, 16, 17, 18, 19, 21, 22}));
	EXPECT_EQ(Fake.out, "BOOTMUX: block 2, Two\n");
}

TEST(Layout, BlocksPastTheFourteenthNeverRun)
{
	FakeDrvReset();
	Fake.keys = {{10, Letter('E')}};
	Outcome o = RunCore(ReadFile("many.SYS"));
	EXPECT_EQ(FakeSlotSel(), 14u);
	std::vector<int> out;
	for (int k = 2; k <= 34; k++)
		if (k != 29)
			out.push_back(k);
	EXPECT_EQ(o.after, RemAll(o.before, out));
	std::string s = FakeScreen();
	EXPECT_TRUE(s.starts_with("BOOTMUX: 16 blocks; those past the 14th never run\nBOOTMUX: choose a block\n"))
		<< s;
	EXPECT_NE(s.find("\n E  Block 14  (default)\n"), std::string::npos);
	EXPECT_EQ(s.find("Block 15"), std::string::npos);
	EXPECT_NE(s.find("\nF5: skip the start-up, F8: step by step\nKey 1-9, A-E, or Up/Down and Enter: E"), std::string::npos);
	EXPECT_TRUE(s.ends_with("\nBOOTMUX: block 14, Block 14\n"));
}

TEST(Layout, TitlesEmptyOrUnclosedAndANulInALine)
{
	using namespace std::string_literals;
	// A NUL ends a line's text, as for RASK.
	const std::string cfg = "DEVICE=A:\\BOOTMUX.SYS /T:0 /D:2\r\nDEVICE=BOOTMUX SET A=1\0 B=2\r\n"
				"DEVICE=BOOTMUX \"open \t \r\nDEVICE=BOOTMUX \"\"   after\r\nFILES=9\r\n"
				"DEVICE=BOOTMUX END\r\n"s;
	FakeDrvReset();
	Outcome o = RunCore(cfg);
	// A block with an empty title is reported by number alone, without the comma; the text after
	// the closing quote is not part of the title.
	EXPECT_EQ(Fake.out, "BOOTMUX: block 2\n");
	EXPECT_EQ(o.list, "A=1\0\0"s);
	EXPECT_EQ(o.after, RemAll(o.before, {2, 3, 4, 6}));
	FakeDrvReset();
	Fake.keys = {{10, KEnter}};
	// Removes the 10 characters of options so that the menu appears and the titles can be seen.
	// The unclosed title loses its trailing blanks and tab.
	RunCore(std::string(cfg).replace(cfg.find(" /T:0 /D:2"), 10, ""));
	EXPECT_NE(Fake.out.find("\n 1  open  (default)\n 2  \n"), std::string::npos) << Fake.out;
	EXPECT_TRUE(Fake.out.ends_with("\nBOOTMUX: block 1, open\n"));
}

// The kind of a DEVICE=BOOTMUX line as Line holds it: its first 200
// characters.
TEST(Layout, KindFromTheBytesAfterTheName)
{
	const std::string cfg = "DEVICE=A:\\BOOTMUX.SYS /T:0\r\n"
				"DEVICE=BOOTMUX\t \"One\"\r\n"                         // 2 header
				"DEVICE=BOOTMUX" + std::string(186, ' ') + "\"Two\"\r\n"  // 3 past Line: directive
				"FILES=1\r\n"                                          // 4 still in block 1
				"DEVICE=BOOTMUX e\r\n"                                 // 5 directive
				"DEVICE=BOOTMUX \r eNd\r\n"                           // 6 END
				"FILES=2\r\n";                                         // 7 tail
	FakeDrvReset();
	Outcome o = RunCore(cfg);
	EXPECT_EQ(o.result, 0);
	EXPECT_EQ(Fake.out, "BOOTMUX: block 1, One\n");
	EXPECT_EQ(o.after, RemAll(o.before, {2, 3, 5, 6}));
}

TEST(Layout, EachInstanceWorksFromItsOwnLine)
{
	const std::string cfg = "DEVICE=A:\\BOOTMUX.SYS /T:0 /D:2\r\nFILES=9\r\nDEVICE=A:\\BOOTMUX.SYS /T:0\r\n" +
				Three("").substr(Three("").find('\n') + 1);
	FakeDrvReset();
	Outcome o = RunCore(cfg, 3);
	EXPECT_EQ(FakeSlotSel(), 1u);
	EXPECT_EQ(o.after, RemAll(o.before, {4, 6, 7, 8, 9, 10}));
}

TEST(Layout, SecondInstanceDoesNothing)
{
	FakeDrvReset();
	Fake.loaded = true;
	Outcome o = RunCore(Three(" /T:0"));
	EXPECT_EQ(o.result, -1);
	EXPECT_EQ(o.after, o.before);
	EXPECT_EQ(Fake.out, "BOOTMUX: already loaded, this line does nothing\n");
	EXPECT_EQ(FakeSlotSel(), 0xF000FF53u);   // the first instance's slots stay
	// The check for a loaded driver comes before CONFIG.SYS is opened.
	EXPECT_EQ(Fake.opens, 0);
}

TEST(Layout, BootDriveNamesTheFile)
{
	FakeDrvReset();
	Fake.bootDrv = 3;
	RunCore(Three(" /T:0 /D:3"));
	EXPECT_EQ(FakeSlotSel(), 3u);
	EXPECT_EQ(Fake.opens, 1);
}

// The second walk goes from one DEVICE=BOOTMUX line to the next and takes
// a block out by the lines the first walk kept; past what those tables
// hold it goes on line by line. Each case: the lines taken out and the
// list, as when every line is walked.
struct WalkCase {
	const char *what;
	std::string cfg;
	std::vector<int> out;
	std::string list;
};

std::vector<WalkCase> WalkCases()
{
	std::vector<WalkCase> v;
	// COMMENT=D after the driver's line: DOS has every later D line as a
	// lone LF, block 1's header too, which then has no line to run.
	v.push_back({"a header DOS takes for a comment",
		     "DEVICE=A:\\BOOTMUX.SYS /T:0 /D:2\r\nCOMMENT=D\r\nDEVICE=BOOTMUX \"One\"\r\nFILES=11\r\n"
		     "BREAK=ON\r\nDEVICE=BOOTMUX \"Two\"\r\nFILES=12\r\nDEVICE=BOOTMUX END\r\nFILES=13\r\n",
		     {4, 5},
		     std::string("\0", 1)});
	// 150 SET lines in block 3 and 20 after END: the kept DEVICE=BOOTMUX
	// lines end inside block 3.
	std::string cfg = Three(" /T:0 /D:2");
	std::string sets, tail;
	for (int i = 0; i < 150; i++)
		sets += "DEVICE=BOOTMUX SET B" + std::to_string(i) + "=3\r\n";
	for (int i = 0; i < 20; i++)
		tail += "DEVICE=BOOTMUX SET T" + std::to_string(i) + "=x\r\nFILES=" + std::to_string(i) + "\r\n";
	cfg.insert(cfg.find("FILES=13"), sets);
	std::vector<int> out = {2, 3, 4, 6};
	for (int k = 7; k <= 158; k++)
		out.push_back(k);
	std::string list;
	for (int i = 0; i < 20; i++) {
		out.push_back(159 + 2 * i);
		list += "T" + std::to_string(i) + "=x" + std::string("\0", 1);
	}
	v.push_back({"more DEVICE=BOOTMUX lines than are kept", cfg + tail, out, list + std::string("\0", 1)});
	// 1,100 lines that run in block 1: the offsets kept end there, and
	// block 2 goes out line by line.
	cfg = Three(" /T:0");
	std::string many;
	for (int i = 0; i < 1100; i++)
		many += "BREAK=ON\r\n";
	cfg.insert(cfg.find("DEVICE=BOOTMUX \"Two\""), many);
	out = {2};
	for (int k = 1104; k <= 1108; k++)
		out.push_back(k);
	v.push_back({"more lines that run than are kept", cfg, out, std::string("\0", 1)});
	return v;
}

TEST(Layout, SecondWalkFromMarkToMark)
{
	for (const WalkCase &c : WalkCases()) {
		SCOPED_TRACE(c.what);
		FakeDrvReset();
		Outcome o = RunCore(c.cfg);
		EXPECT_GE(o.result, 0);
		EXPECT_EQ(o.after, RemAll(o.before, c.out));
		EXPECT_EQ(o.list, c.list.size() > 1 ? c.list : "");
		// In step mode every line is walked: Esc runs them all alike.
		FakeDrvReset();
		Fake.keys = {{10, 0x4200}, {20, KEsc}};
		Outcome s = RunCore(c.cfg);
		EXPECT_EQ(s.after, o.after);
		EXPECT_EQ(s.list, o.list);
	}
}

TEST(Layout, LargeFileReadInPieces)
{
	std::string cfg = Three(" /T:0 /D:2");
	std::string fill;
	// The lines come to 63,550 bytes, and with the 151 of the rest the file stays below the FFF0h
	// (65,520) past which FileCannotBeRead expects a refusal. Changing the count or the lengths
	// has to keep it there.
	for (int i = 0; i < 2500; i++)
		fill += "REM " + std::string(i % 40, 'x') + "\r\n";
	cfg.insert(cfg.find("FILES=12"), fill);   // block 2: kept
	ASSERT_GT(cfg.size(), 50000u);
	FakeDrvReset();
	// Pieces of 7 bytes break lines and CR LF pairs at changing places, so the reader must carry
	// its state from one piece to the next.
	Fake.readChunk = 7;
	Outcome o = RunCore(cfg);
	EXPECT_EQ(FakeSlotSel(), 2u);
	EXPECT_TRUE(o.after == RemAll(o.before, {2, 3, 4, 2506, 2507, 2508}));
	EXPECT_LT(Fake.readHi, BufSegOf() * 16u + o.before.size());
}

// --------------------------------------------------------------- SET lines

TEST(SetLines, NameUpperValueAsWrittenAndTheListBounded)
{
	std::string cfg = "DEVICE=A:\\BOOTMUX.SYS\r\n";
	std::string v79 = "n=" + std::string(77, 'v');
	cfg += "DEVICE=BOOTMUX SET " + v79 + "\r\n";
	cfg += "DEVICE=BOOTMUX SET " + v79 + "w\r\n";   // 80
	cfg += "DEVICE=BOOTMUX set\tmIx=A b\t \r\n";
	for (int i = 0; i < 12; i++)
		cfg += "DEVICE=BOOTMUX SET " + v79 + "\r\n";
	FakeDrvReset();
	Outcome o = RunCore(cfg);
	std::string want = "N=" + std::string(77, 'v') + '\0' + "MIX=A b" + '\0';
	for (int i = 0; i < 11; i++)
		want += "N=" + std::string(77, 'v') + '\0';
	want += '\0';
	EXPECT_EQ(o.list, want);
	EXPECT_EQ(o.result, (int)want.size());
	EXPECT_EQ(Fake.out, "BOOTMUX: no blocks, selection 0\n"
			    "BOOTMUX: line 3: SET string of 80 characters or more left out\n"
			    "BOOTMUX: line 16: SET string beyond the list's room left out\n");
	EXPECT_EQ(FakeSlotList(), (uint32_t)ResSeg << 16 | ResOff);
}

TEST(SetLines, LongLineCutStillLeftOut)
{
	FakeDrvReset();
	Outcome o = RunCore("DEVICE=A:\\BOOTMUX.SYS\r\nDEVICE=BOOTMUX SET X=" + std::string(300, 'y') +
			    "\r\nDEVICE=BOOTMUX SET Y=1\r\n");
	EXPECT_EQ(o.list, std::string("Y=1\0\0", 5));
	// A SET line whose string is left out of the list is still taken out of DOS's buffer.
	EXPECT_EQ(o.after, RemAll(o.before, {2, 3}));
}

// ------------------------------------------------------- refusals and faults

TEST(Refusals, OtherDoses)
{
	FakeDrvReset();
	Fake.oem = 0xFD;
	ExpectRefused(RunCore(Three("")), "the FreeDOS kernel has a menu of its own (MENU)");
	for (uint8_t major : {4, 7}) {   // VERSION=4.00 in its configuration file, and without
		FakeDrvReset();
		Fake.oem = 0xEE;
		Fake.major = major;
		ExpectRefused(RunCore(Three("")), "the DR-DOS kernel has a menu of its own (SWITCH=)");
	}
	for (uint8_t major : {3, 6, 7}) {
		FakeDrvReset();
		Fake.major = major;
		ExpectRefused(RunCore(Three("")), "needs MS-DOS 4 or 5");
	}
	FakeDrvReset();
	Fake.major = 5;
	RunCore(Three(" /T:0"));
	EXPECT_EQ(FakeSlotSel(), 1u);
	FakeDrvReset();
	Fake.bootDrv = 0;
	ExpectRefused(RunCore(Three("")), "DOS does not tell the boot drive");
}

TEST(Refusals, FileCannotBeRead)
{
	FakeDrvReset();
	Fake.noCfg = true;
	ExpectRefused(RunCore(Three("")), "cannot read A:\\CONFIG.SYS");
	// The 141 bytes take several reads of 30, so these two are a failure at the very start and one
	// in the middle of the file.
	for (int at : {1, 3}) {
		FakeDrvReset();
		Fake.readChunk = 30;
		Fake.failReadAt = at;
		ExpectRefused(RunCore(Three("")), "cannot read A:\\CONFIG.SYS");
	}
	FakeDrvReset();
	std::string big = Three(" /T:0");
	while (big.size() <= 0xFFF0)
		big += "REM " + std::string(70, 'r') + "\r\n";
	ExpectRefused(RunCore(big), "A:\\CONFIG.SYS is too large");
}

TEST(Refusals, ReadingOrMemoryFails)
{
	// The file is read whole before the menu; a read that fails at its
	// last piece changes nothing either.
	const std::string cfg = Three(" /T:0 /D:2");
	FakeDrvReset();
	Fake.readChunk = 30;
	RunCore(cfg);
	int reads = Fake.reads;
	FakeDrvReset();
	Fake.readChunk = 30;
	Fake.failReadAt = reads;
	ExpectRefused(RunCore(cfg), "cannot read A:\\CONFIG.SYS");
	// The memory behind the driver holds the file, or nothing is done.
	for (uint16_t room : {0, (int)cfg.size()}) {
		SCOPED_TRACE(room);
		FakeDrvReset();
		Fake.initBytes = room;
		ExpectRefused(RunCore(cfg), "no memory to read A:\\CONFIG.SYS");
	}
	FakeDrvReset();
	Fake.initBytes = (uint16_t)(cfg.size() + 1);
	RunCore(cfg);
	EXPECT_EQ(FakeSlotSel(), 2u);
}

TEST(Refusals, TooManyLinesToTakeOut)
{
	for (int n : {1024, 1025}) {
		std::string cfg = Three(" /T:0 /D:2");
		std::string fill;
		// The added lines go into block One, which is not chosen, so they all count. With the six
		// others that makes exactly n: 1,024 is accepted and 1,025 refused.
		for (int i = 0; i < n - 6; i++)   // and the three headers, FILES=11, FILES=13, END
			fill += "BREAK=ON\r\n";
		cfg.insert(cfg.find("FILES=11"), fill);
		FakeDrvReset();
		Outcome o = RunCore(cfg);
		SCOPED_TRACE(n);
		if (n == 1025) {
			EXPECT_TRUE(o.after == o.before);
			EXPECT_EQ(Fake.out, "BOOTMUX: block 2, Two\nBOOTMUX: more than 1024 lines to take out; nothing changed\n");
			EXPECT_EQ(Fake.opens, Fake.closes);
		} else {
			EXPECT_EQ(o.result, 0);
			EXPECT_EQ(FakeSlotSel(), 2u);
		}
	}
}

TEST(Refusals, PointerNotAtADriverLine)
{
	const std::string cfg = Three("");
	const std::string buf = Dos4AtInit(Dos4Buffer(cfg), 1);
	// The right pointer would be 1. At 0 there is no byte before it to hold a command letter, and
	// at 2 the byte before is part of the driver's name.
	for (long ptr : {0L, 2L, 30L}) {
		SCOPED_TRACE(ptr);
		FakeDrvReset();
		ExpectRefused(RunAt(buf, cfg, ptr), "DOS does not point at a DEVICE= line");
	}
}

struct Mismatch {
	const char *what, *dosCfg, *diskCfg;
	int line;   // the driver's, in DOS's copy
	const char *msg;
};

#define HEAD "DEVICE=A:\\BOOTMUX.SYS\r\nDEVICE=BOOTMUX \"One\"\r\n"
const Mismatch MismatchCases[] = {
	{"own line is not a driver line", HEAD "DEVICE=A:\\MARK.SYS\r\nDEVICE=BOOTMUX END\r\n",
	 HEAD "DEVICE=A:\\MARK.SYS\r\nDEVICE=BOOTMUX END\r\n", 3, "line 3 is not a BOOTMUX.SYS line as DOS has it"},
	{"a line added above", HEAD "FILES=1\r\n", "FILES=2\r\n" HEAD "FILES=1\r\n", 1,
	 "line 1 is not a BOOTMUX.SYS line as DOS has it"},
	{"the file is shorter than DOS's copy", "FILES=2\r\n" HEAD, "FILES=2\r\n", 2,
	 "line 2 is not a BOOTMUX.SYS line as DOS has it"},
	{"a blank in DOS's copy", HEAD "\r\nDEVICE=BOOTMUX END\r\n", HEAD "FILES=3\r\nDEVICE=BOOTMUX END\r\n", 1,
	 "DOS's copy of line 3 differs from the file"},
	{"a line blank in the file", HEAD "FILES=3\r\nDEVICE=BOOTMUX END\r\n", HEAD "  \t\r\nDEVICE=BOOTMUX END\r\n", 1,
	 "DOS's copy of line 3 differs from the file"},
	{"another command", HEAD "FILES=3\r\n", HEAD "BUFFERS=3\r\n", 1, "DOS's copy of line 3 differs from the file"},
	{"another command before the driver", "FILES=3\r\n" HEAD, "BREAK=3\r\n" HEAD, 2,
	 "DOS's copy of line 1 differs from the file"},
	{"DOS's copy longer than the file", HEAD "FILES=333333333333333333333333333333333333333333333\r\n", HEAD "FILES=3\r\n", 1,
	 "DOS's copy of line 3 differs from the file"},
	{"lines joined in DOS's copy", HEAD "FILES=3 REM x\r\n", HEAD "FILES=3\r\nREM x\r\n", 1,
	 "DOS's copy of line 3 differs from the file"},
	{"a lone LF for a line that is no comment", "COMMENT=;\r\n" HEAD ";X=1\r\n", "COMMENT=;\r\n" HEAD "X=1\r\n", 2,
	 "DOS's copy of line 4 differs from the file"},
	{"a comment without COMMENT=", "COMMENT=;\r\n" HEAD ";X=1\r\n", "REM=;\r\n" HEAD ";X=1\r\n", 2,
	 "DOS's copy of line 1 differs from the file"},
	{"a letter in the file where DOS's copy has a blank",
	 HEAD "DEVICE=BOOTMUX \"Two\"\r\nFILES=3\r\nDEVICE=BOOTMUX END\r\n",
	 HEAD "DEVICE=BOOTMUXX\"Two\"\r\nFILES=3\r\nDEVICE=BOOTMUX END\r\n", 1, "DOS's copy of line 3 differs from the file"},
};

void PrintTo(const Mismatch &c, std::ostream *os) { *os << c.what; }

class Mismatches : public testing::TestWithParam<Mismatch> {};

TEST_P(Mismatches, ChangeNothing)
{
	const Mismatch &c = GetParam();
	FakeDrvReset();
	Fake.keys = {{10, K1}};
	ExpectRefused(RunCore2(c.dosCfg, c.diskCfg, c.line), c.msg);
	EXPECT_EQ(Fake.writes.size(), 8u);   // the slots only
}

INSTANTIATE_TEST_SUITE_P(Buffer, Mismatches, testing::ValuesIn(MismatchCases),
			 [](const testing::TestParamInfo<Mismatch> &i) { return "m" + std::to_string(i.index); });

TEST(Buffer, NewerCommandsOnlyFromMsDos5)
{
	// MS-DOS 4.00 has DEVICEHIGH= as an unknown command; a later DOS gives
	// it a letter of its own.
	const std::string cfg = HEAD "DEVICEHIGH=A:\\MARK.SYS\r\nDEVICE=BOOTMUX \"Two\"\r\nDEVICE=BOOTMUX END\r\n";
	std::string buf = Dos4Buffer(cfg);
	size_t z = buf.find("Z\n");
	ASSERT_NE(z, std::string::npos);
	buf.replace(z, 2, "UA:\\MARK.SYS\r\n");
	FakeDrvReset();
	Fake.keys = {{10, K2}};
	ExpectRefused(RunAt(buf, cfg, 1), "DOS's copy of line 3 differs from the file");
	FakeDrvReset();
	Fake.major = 5;
	Fake.keys = {{10, K2}};
	Outcome o = RunAt(buf, cfg, 1);
	EXPECT_EQ(FakeSlotSel(), 2u);
	EXPECT_EQ(o.after, RemAll(o.before, {2, 3, 4, 5}));
	// A letter of 4.00's own commands is never a newer command's.
	buf.replace(z, 1, "D");
	FakeDrvReset();
	Fake.major = 5;
	Fake.keys = {{10, K2}};
	ExpectRefused(RunAt(buf, cfg, 1), "DOS's copy of line 3 differs from the file");
}

// Lines ORGANIZE runs into the next one: a bare LF where DEVICE=, INSTALL=,
// IFS= and SHELL= want a file name, SWITCHES= its text, COMMENT= its
// character (which then skips the next line too). Each line stands in
// block 1 of three, then as the file's last line.
struct JoinCase {
	std::string line;
	bool inStep;
};

using namespace std::string_literals;

const JoinCase JoinCases[] = {
	{"DEVICE=\n", false},        {"device\n", false},       {"INSTALL= /,;\t\0\n"s, false},
	{"SHELL=\n", false},         {"IFS =\n", false},        {"SWITCHES=\n", false},
	{"SWITCHES = , ;\n", false}, {"COMMENT=\n", false},     {"  COMMENT = \t=\n", false},
	{"COMMENT;\n", false},
	{"DEVICE=\r\n", true},       {"DEVICE=X\n", true},      {"SWITCHES=/\n", true},
	{"SWITCHES=/K\n", true},     {"COMMENT=x\n", true},     {"COMMENT,,\n", true},
	{"COMMENT=\r\n", true},      {"FILES=\n", true},        {"DEVICEHIGH=\n", true},
	{"REM\n", true},             {"REM\rX\n", true},        {"FILES\r=1\r\n", true},
};

void PrintTo(const JoinCase &c, std::ostream *os) { *os << testing::PrintToString(c.line); }

class Joins : public testing::TestWithParam<JoinCase> {};

TEST_P(Joins, RefusedUnlessInStep)
{
	const JoinCase &c = GetParam();
	const std::string &line = c.line;
	std::string three = Three(" /T:0 /D:2");
	std::string in = std::string(three).insert(three.find("DEVICE=BOOTMUX \"Two\""), line);
	std::string last = three + line;
	EXPECT_EQ(Dos4InStep(in), c.inStep) << "the model";
	EXPECT_EQ(Dos4InStep(last), c.inStep) << "the model";
	FakeDrvReset();
	Outcome o = RunCore(in);
	if (c.inStep) {
		EXPECT_EQ(o.after, RemAll(o.before, {2, 3, 4, 5, 7, 8, 9}));
		EXPECT_EQ(FakeSlotSel(), 2u);
	} else {
		ExpectRefused(o, "DOS's copy of line 4 differs from the file");
	}
	FakeDrvReset();
	o = RunCore(last);
	if (c.inStep) {
		EXPECT_EQ(o.after, RemAll(o.before, {2, 3, 4, 6, 7, 8}));
	} else {
		ExpectRefused(o, "DOS's copy of line 9 differs from the file");
	}
}

INSTANTIATE_TEST_SUITE_P(Buffer, Joins, testing::ValuesIn(JoinCases),
			 [](const testing::TestParamInfo<JoinCase> &i) { return "j" + std::to_string(i.index); });

TEST(Buffer, ALineSkippedByCommentIsRefused)
{
	// COMMENT=<01h> leaves the comment character untold; the later COMMENT=
	// with a bare LF makes DOS skip line 11, and its copy is a line short.
	std::string cfg = ReadFile("commentlf.SYS");
	ASSERT_FALSE(Dos4InStep(cfg));
	for (const std::string &f : {cfg, cfg.substr(0, cfg.size() - 2)}) {
		FakeDrvReset();
		ExpectRefused(RunCore(f), "DOS's copy of line 10 differs from the file");
	}
}

TEST(Buffer, ALineEndLostOrGainedIsRefused)
{
	// Every LF of DOS's copy made a letter, and an LF put in at every byte.
	std::string cfg = ReadFile("typical.SYS");
	cfg.replace(cfg.find("/T:5"), 4, "/T:0");
	std::string buf = Dos4Buffer(cfg);
	long ptr = Dos4Pointer(buf, 2);
	buf = Dos4AtInit(buf, ptr);
	for (size_t i = 0; i < buf.size(); i++) {
		std::string bad = buf;
		if (buf[i] == '\n')
			bad[i] = 'F';
		else
			bad.insert(i, 1, '\n');
		FakeDrvReset();
		Outcome o = RunAt(bad, cfg, bad.size() > buf.size() && (long)i < ptr ? ptr + 1 : ptr,
				  Dos4Behind(cfg, bad.size()));
		ASSERT_EQ(o.result, -1) << i;
		ASSERT_EQ(o.after, o.before) << i;
	}
}

TEST(Buffer, FileLongerThanDosCopyIsRefused)
{
	// Lines added at the end after DOS read the file (5 lines): a line of
	// its own, or one that a lone LF could stand for, as DOS's own CR LF
	// after the text does.
	const std::string dos = "COMMENT=;\r\n" HEAD "FILES=1\r\nDEVICE=BOOTMUX END\r\n";
	const std::pair<const char *, int> added[] = {
		{"FILES=2\r\n", 6}, {"FILES=2", 6}, {"\r\n", 7}, {";X\r\n", 7}, {"\r\n\r\n", 7}};
	for (auto [line, n] : added) {
		SCOPED_TRACE(line);
		FakeDrvReset();
		ExpectRefused(RunCore2(dos, dos + line),
			      "DOS's copy of line " + std::to_string(n) + " differs from the file");
	}
}

// The size limit, exactly: 65,520 bytes of text, the last line's LF
// included.
TEST(Refusals, TextOfAtMost65520Bytes)
{
	for (size_t size : {65519, 65520, 65521, 65522})
		for (std::string end : {"\r\n", "\n", ""}) {
			SCOPED_TRACE(testing::Message() << size << testing::PrintToString(end));
			std::string cfg = Three(" /T:0 /D:2");
			while (cfg.size() + 80 + end.size() < size)
				cfg += "REM " + std::string(70, 'r') + "\r\n";
			cfg += "REM " + std::string(size - cfg.size() - 4 - end.size(), 'r') + end;
			ASSERT_EQ(cfg.size(), size);
			FakeDrvReset();
			Outcome o = RunCore(cfg);
			if (size > 65520) {
				ExpectRefused(o, "A:\\CONFIG.SYS is too large");
			} else {
				EXPECT_EQ(o.after, RemAll(o.before, OutBut(2)));
				EXPECT_EQ(FakeSlotSel(), 2u);
			}
		}
}

// Lines whose CRs and NULs DOS takes in its own ways, each as DOS 4 copies
// it: a CR right after the command's name is the first byte it keeps, the
// CR that ends a file name it makes a NUL, and the bytes after that it
// keeps as they are, NULs of the file's among them. Each line ends with CR
// LF, and then, as the last without a line end, it takes the test byte by
// byte.
TEST(Buffer, CrsAndNulsAsDosKeepsThem)
{
	using namespace std::string_literals;
	const std::string odd[] = {"DEVICE\r=bo"s, "DEVICE\r=C:\\X.SYS"s, "DEVICE=C:\\X.SYS\r\r\r\tY"s,
				   "DEVICE=C:\\X.SYS\r\0Y"s, "INSTALL=C:\\X.EXE\r\0\0\x04"s,
				   "DEVICE=A:\\BOOTMUX.SYS\r\x0bX"s};
	for (int last = 0; last < 2; last++)
	for (const std::string &l : odd) {
		SCOPED_TRACE(l + (last ? "" : "\r\n"));
		std::string cfg = Three(" /T:0 /D:2") + l + (last ? "" : "\r\n");
		FakeDrvReset();
		Outcome o = RunCore(cfg);
		EXPECT_EQ(o.result, 0);
		EXPECT_EQ(o.after, RemAll(o.before, OutBut(2)));
		EXPECT_LT(Fake.readHi, BufSegOf() * 16u + o.before.size());
	}
}

TEST(Buffer, NoReadBehindALastLineThatLostItsLf)
{
	// The last line without its line end: DOS puts CR LF after it. With
	// that LF lost, what lies behind DOS's text would end the line.
	std::string cfg = Three(" /T:0") + "DEVICE=C:\\X.SYS=BO";
	std::string buf = Dos4Buffer(cfg);
	long ptr = Dos4Pointer(buf, 1);
	buf = Dos4AtInit(buf, ptr);
	ASSERT_TRUE(buf.ends_with("\r\n"));
	std::string bad = buf;
	bad.back() = '\0';
	FakeDrvReset();
	Outcome o = RunAt(bad, cfg, ptr, "\n" + Dos4Behind(cfg, bad.size()));
	EXPECT_EQ(o.result, -1);
	EXPECT_EQ(o.after, o.before);
	EXPECT_LT(Fake.readHi, BufSegOf() * 16u + o.before.size());
}

TEST(Buffer, ANulBeforeTheNameDosDrops)
{
	// DOS drops a NUL among the blanks before a command's name and the
	// delimiters after it, where the file's text ends: a DEVICE=BOOTMUX line
	// hidden so is refused, a NUL before another file name is not.
	using namespace std::string_literals;
	const std::string hidden[] = {"\0DEVICE=BOOTMUX SET X=1\r\n"s, "DEVICE\0=BOOTMUX SET X=1\r\n"s,
				      "DEVICE=\0BOOTMUX SET X=1\r\n"s, " \0 device = bootmux \"Four\"\r\n"s};
	for (const std::string &l : hidden) {
		SCOPED_TRACE(l);
		FakeDrvReset();
		ExpectRefused(RunCore(Three(" /T:0") + l), "DOS's copy of line 9 differs from the file");
	}
	FakeDrvReset();
	Outcome o = RunCore(Three(" /T:0") + "DEVICE=\0C:\\X.SYS\r\n"s);
	EXPECT_EQ(o.result, 0);
}

TEST(Buffer, CommentLinesAreLoneLfs)
{
	// After COMMENT=, DOS makes a line that begins with its character a
	// lone LF: there is nothing to take out.
	const std::string cfg = "COMMENT=;\r\n" HEAD ";FILES=3\r\nDEVICE=BOOTMUX \"Two\"\r\n;X\r\nFILES=4\r\n"
				"DEVICE=BOOTMUX END\r\n";
	FakeDrvReset();
	Fake.keys = {{10, K1}};
	Outcome o = RunCore(cfg);
	EXPECT_EQ(FakeSlotSel(), 1u);
	EXPECT_EQ(o.after, RemAll(o.before, {3, 5, 7, 8}));
}

}  // namespace

namespace {

// --------------------------------------------------------------- the screen

// Runs that make the driver print each of its lines with the largest values
// it carries: line numbers of five digits, titles of 60 characters, options
// cut at 20, a /D of four digits, a thousand blocks. The screens, one each.
std::vector<std::string> WorstScreens()
{
	std::vector<std::string> screens;
	auto keep = [&](const Outcome &) { screens.push_back(FakeScreen()); };
	const std::string blanks(10000, '\n');   // what follows begins at line 10,001
	std::string title(70, 'T'), set79 = "DEVICE=BOOTMUX SET N=" + std::string(76, 'v') + "\r\n";
	std::string cfg = "DEVICE=A:\\BOOTMUX.SYS /Xabcdefghijklmnopqrstuvwxyz /T:1000000000000000000000 /T:99 "
			  "/D:9999\r\n" + blanks;
	for (int b = 1; b <= 15; b++) {
		cfg += "DEVICE=BOOTMUX \"" + title + "\"\r\n";
		if (b == 1) {
			cfg += "BUFFERS=9\r\nDEVICE=A:\\XMAEM.SYS\r\nDEVICE=BOOTMUX SET X=" + std::string(80, 'x') +
			       "\r\nDEVICE=BOOTMUX SET NOEQUALS\r\nDEVICE=BOOTMUX SET =x\r\n";
			for (int i = 0; i < 14; i++)
				cfg += set79;
		}
	}
	FakeDrvReset();
	Fake.keys = {{10, KEnter}};
	keep(RunCore(cfg));

	std::string many = "DEVICE=A:\\BOOTMUX.SYS /T:0\r\nDEVICE=BOOTMUX \"\"\r\n";
	for (int b = 0; b < 999; b++)
		many += "DEVICE=BOOTMUX\"\"\n";
	FakeDrvReset();
	keep(RunCore(many + "DEVICE=BOOTMUX END\r\n"));
	FakeDrvReset();
	keep(RunCore("DEVICE=A:\\BOOTMUX.SYS\r\n"));

	// Step by step (Esc, then F5, at the second question), F5 at the menu,
	// a block without a title, no blocks.
	const std::string step = "DEVICE=A:\\BOOTMUX.SYS\r\nDEVICE=BOOTMUX \"" + title + "\"\r\nDEVICE=C:\\" +
				 std::string(190, 'X') + "\tY\r\nBREAK=ON\r\nFILES=9\r\n";
	const uint16_t KN = 0x316E;
	for (uint16_t last : {KEsc, (uint16_t)KeyF5}) {
		FakeDrvReset();
		Fake.keys = {{10, KeyF8}, {20, KEnter}, {30, KN}, {40, last}};
		keep(RunCore(step));
	}
	FakeDrvReset();
	Fake.keys = {{10, KeyF5}};
	keep(RunCore(step));
	for (const char *head : {"DEVICE=BOOTMUX \"\"\r\n", ""}) {
		FakeDrvReset();
		Fake.keys = {{0, KeyF8}, {0, KEnter}, {0, KN}};   // F8 typed ahead: no menu without blocks
		keep(RunCore("DEVICE=A:\\BOOTMUX.SYS\r\n" + std::string(head) + "FILES=9\r\n"));
	}

	// Refusals.
	for (int dos = 0; dos < 7; dos++) {
		FakeDrvReset();
		Fake.loaded = dos == 0;
		Fake.oem = dos == 1 ? 0xFD : dos == 6 ? 0xEE : 0xFF;
		Fake.major = dos == 2 ? 6 : 4;
		Fake.bootDrv = dos == 3 ? 0 : 3;
		Fake.noCfg = dos == 4;
		if (dos == 5)
			keep(RunAt(Dos4Buffer(Three("")), Three(""), 0));
		else
			keep(RunCore(Three("")));
	}
	std::string big = Three(" /T:0");
	while (big.size() <= 65520)
		big += "REM " + std::string(70, 'r') + "\r\n";
	FakeDrvReset();
	keep(RunCore(big));
	FakeDrvReset();
	Fake.initBytes = 0;
	keep(RunCore(Three("")));
	std::string outs = Three(" /T:0 /D:2"), fill;
	for (int i = 0; i < 1100; i++)
		fill += "BREAK=ON\r\n";
	outs.insert(outs.find("FILES=11"), fill);
	FakeDrvReset();
	keep(RunCore(outs));
	const std::string dos = blanks + Three(" /T:0");
	std::string disk = dos;
	disk.replace(disk.find("FILES=11"), 5, "BREAK");
	FakeDrvReset();
	keep(RunCore2(dos, disk, 10001));
	FakeDrvReset();
	keep(RunCore2(dos, blanks + "FILES=1\r\n" + Three(" /T:0"), 10001));
	return screens;
}

// The messages in the driver's sources: every Say and Refuse with its text.
std::vector<std::string> Messages()
{
	std::vector<std::string> msgs;
	std::stringstream names(CORE_SOURCES);
	std::string name;
	const std::regex call("\\b(Say|Refuse)\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"");
	while (std::getline(names, name, ',')) {
		std::ifstream f(name);
		std::stringstream text;
		text << f.rdbuf();
		std::string src = text.str();
		for (std::sregex_iterator m(src.begin(), src.end(), call), end; m != end; ++m)
			msgs.push_back((*m)[2]);
	}
	return msgs;
}

TEST(Screen, EveryLineFitsWithTheLargestValues)
{
	std::vector<std::string> screens = WorstScreens();
	std::vector<std::string> msgs = Messages();
	ASSERT_GE(msgs.size(), 20u);
	for (const std::string &msg : msgs) {
		// The text as a pattern: %u a number, %s any text.
		std::string re;
		for (size_t i = 0; i < msg.size(); i++) {
			if (msg[i] == '%' && i + 1 < msg.size()) {
				re += msg[++i] == 'u' ? "[0-9]+" : ".*";
				continue;
			}
			if (strchr("\\^$.|?*+()[]{}", msg[i]))
				re += '\\';
			re += msg[i];
		}
		bool shown = false;
		for (const std::string &s : screens)
			shown |= std::regex_search(s, std::regex("BOOTMUX: " + re));
		EXPECT_TRUE(shown) << "no run here prints \"" << msg << "\"";
	}
	for (const std::string &s : screens) {
		std::stringstream rows(s);
		std::string row;
		while (std::getline(rows, row))
			EXPECT_LE(row.size(), 79u) << row;
	}
}

}  // namespace
