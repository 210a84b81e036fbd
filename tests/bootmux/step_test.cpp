// The way back at start-up on the host: F8's questions, F5 and /N give
// exactly the lines taken out (the changed buffer byte for byte), the
// hand-over and the screen; Ctrl+Break and the cursor at the menu.
#include <gtest/gtest.h>

#include "../../bootmux/bootmux.h"
#include "run.h"

namespace {

using namespace std::string_literals;

const uint16_t K1 = 0x0231, K2 = 0x0332, K3 = 0x0433, KEnter = 0x1C0D, KEsc = 0x011B, KUp = 0x4800,
	       KDown = 0x5000, KF1 = 0x3B00, KX = 0x2D78, KY = 0x1579, KYUp = 0x1559, KN = 0x316E, KNUp = 0x314E;

// The lines DOS would run after the driver's (those asked in step mode):
// 2, 10, 11 and 13 with block 2.
const std::string Cfg = "DEVICE=A:\\BOOTMUX.SYS%\r\n"   // 1
			"FILES=9\r\n"                   // 2  common part
			"REM x\r\n"                     // 3  DOS skips it
			"\r\n"                          // 4
			"DEVICE=BOOTMUX SET A=1\r\n"    // 5
			"DEVICE=BOOTMUX \"One\"\r\n"    // 6
			"FILES=11\r\n"                  // 7
			"DEVICE=BOOTMUX \"Two\"\r\n"    // 8
			"BUFFERS=20\r\n"                // 9  ran in the pre-scan
			"DEVICE=A:\\HANG.SYS\t/x\r\n"   // 10
			"BREAK=ON\r\n"                  // 11
			"DEVICE=BOOTMUX END\r\n"        // 12
			"SHELL=A:\\COMMAND.COM\r\n";    // 13
const std::vector<int> Layout2 = {5, 6, 7, 8, 12};   // block 2's layout takes these out

std::string With(const std::string &opts)
{
	std::string c = Cfg;
	return c.replace(c.find('%'), 1, opts);
}

std::string RemAll(std::string buf, std::vector<int> lines)
{
	for (int k : lines)
		buf = Rem(buf, {k});
	return buf;
}

// Keys from tick `at` on, `apart` ticks apart.
void Keys(std::initializer_list<uint16_t> keys, uint32_t at = 10, uint32_t apart = 10)
{
	for (uint16_t k : keys) {
		Fake.keys.push_back({at, k});
		at += apart;
	}
}

std::string Lines(const std::string &screen, const std::string &from)
{
	size_t at = screen.find(from);
	return at == std::string::npos ? "(no " + from + ")\n" + screen : screen.substr(at);
}

struct Answers {
	const char *what;
	std::vector<uint16_t> keys;    // after F8 and 2 at the menu
	std::vector<int> out;          // lines taken out beyond the layout's
	std::vector<std::string> shown;   // the lines after the choice's, as on the screen
};

const std::string Q2 = "FILES=9 [Y,N]? ", Q10 = "DEVICE=A:\\HANG.SYS /x [Y,N]? ", Q11 = "BREAK=ON [Y,N]? ",
		  Q13 = "SHELL=A:\\COMMAND.COM [Y,N]? ",
		  W9 = "BOOTMUX: line 9 runs in every block, before any driver: move it out of them";

const Answers AnswerCases[] = {
	{"yes to all but the hanging driver", {KY, KN, KY, KEnter}, {10}, {Q2 + "Y", Q10 + "N", Q11 + "Y", Q13 + "Y"}},
	{"either case, Enter", {KEnter, KYUp, KNUp, KN}, {11, 13}, {Q2 + "Y", Q10 + "Y", Q11 + "N", Q13 + "N"}},
	{"keys that mean nothing", {KX, KF1, KeyBreak, K1, KN, KY, KY, KY}, {2},
	 {Q2 + "N", Q10 + "Y", Q11 + "Y", Q13 + "Y"}},
	{"Esc: this and the rest run", {KN, KEsc}, {2},
	 {Q2 + "N", Q10 + "Y", "BOOTMUX: every later line runs, without a question"}},
	{"F5 at a question: this and the rest out", {KY, KeyF5}, {10, 11, 13},
	 {Q2 + "Y", Q10 + "N", "BOOTMUX: no later line runs"}},
	{"F5 at the first", {KeyF5}, {2, 9, 10, 11, 13}, {Q2 + "N", "BOOTMUX: no later line runs"}},
};

void PrintTo(const Answers &c, std::ostream *os) { *os << c.what; }

class StepMode : public testing::TestWithParam<Answers> {};

TEST_P(StepMode, AnswersTakeOutExactlyTheirLines)
{
	const Answers &c = GetParam();
	FakeDrvReset();
	Keys({KeyF8, K2});
	for (size_t i = 0; i < c.keys.size(); i++)
		Fake.keys.push_back({(uint32_t)(100 + 10 * i), c.keys[i]});
	Outcome o = RunCore(With(" /D:1"));
	std::vector<int> out = Layout2;
	out.insert(out.end(), c.out.begin(), c.out.end());
	EXPECT_EQ(o.after, RemAll(o.before, out));
	EXPECT_EQ(FakeSlotSel(), 2u);
	EXPECT_EQ(o.list, "A=1\0\0"s) << "the block's SET strings, whatever the answers";
	std::string want = "BOOTMUX: block 2, Two, step by step\n";
	for (auto &l : c.shown)
		want += l + "\n";
	EXPECT_EQ(Lines(FakeScreen(), "BOOTMUX: block 2"), want);
	EXPECT_TRUE(Fake.keys.empty());
	EXPECT_EQ(Fake.pollsUnheld, 0);
	EXPECT_FALSE(Fake.held) << "DOS's Ctrl+Break handler is back";
}

INSTANTIATE_TEST_SUITE_P(Questions, StepMode, testing::ValuesIn(AnswerCases),
			 [](const testing::TestParamInfo<Answers> &i) { return "a" + std::to_string(i.index); });

TEST(StepMode, MenuShowsItAndF8AgainTurnsItOff)
{
	FakeDrvReset();
	Keys({KeyF8});
	Fake.keys.push_back({0x7FFFFFFF, K2});
	EXPECT_THROW(RunCore(With("")), FakeHung);
	EXPECT_TRUE(FakeScreen().ends_with("\n 1  One  (default)\n 2  Two\nF5: skip the start-up, F8: step by step\n"
					   "Key 1-2, or Up/Down and Enter: 1  (step by step)"))
		<< FakeScreen();
	EXPECT_EQ(Fake.cursorAt.back(), "Key 1-2, or Up/Down and Enter: 1") << "the cursor stays after the choice";

	FakeDrvReset();
	Keys({KeyF8, KeyF8, K2});
	Outcome o = RunCore(With(""));
	EXPECT_EQ(o.after, RemAll(o.before, Layout2));
	EXPECT_EQ(Fake.out.find("[Y,N]"), std::string::npos);
	EXPECT_TRUE(FakeScreen().starts_with(W9 + "\nBOOTMUX: choose a block\n")) << "the warning before the menu";
	EXPECT_TRUE(FakeScreen().ends_with("\nKey 1-2, or Up/Down and Enter: 2" + std::string(16, ' ') +
					   "\nBOOTMUX: block 2, Two\n"))
		<< FakeScreen();
}

TEST(StepMode, F8KeepsTheCountdownGoing)
{
	FakeDrvReset();
	Keys({KeyF8}, 5);
	Fake.keys.push_back({60, KEsc});
	Outcome o = RunCore(With(" /T:2 /D:2"));
	// Were the countdown stopped, the menu would wait for ever (Esc means nothing there).
	EXPECT_NE(Fake.out.find(": 2 in 1 s  (step by step)"), std::string::npos);
	EXPECT_EQ(o.after, RemAll(o.before, Layout2));
	EXPECT_NE(Fake.out.find("\nBOOTMUX: block 2, Two, step by step\n" + Q2 + "Y\n"), std::string::npos);
}

TEST(StepMode, TypedAheadWithoutAMenu)
{
	// /T:0: F8 and F5 typed while DOS started wait at the head of the
	// keyboard buffer; F8 tapped twice still means step mode, and keys
	// after them are the answers.
	FakeDrvReset();
	Keys({KeyF8, KeyF8, KN, KEsc}, 0, 0);
	Outcome o = RunCore(With(" /T:0 /D:2"));
	std::vector<int> out = Layout2;
	out.push_back(2);
	EXPECT_EQ(o.after, RemAll(o.before, out));
	EXPECT_TRUE(Fake.out.starts_with(W9 + "\nBOOTMUX: block 2, Two, step by step\n" + Q2 + "N\n")) << Fake.out;

	// Another key first: it is left for whoever reads keys next.
	FakeDrvReset();
	Keys({K3, KeyF8}, 0, 0);
	o = RunCore(With(" /T:0 /D:2"));
	EXPECT_EQ(o.after, RemAll(o.before, Layout2));
	EXPECT_EQ(Fake.keys.size(), 2u);

	// No blocks: F8 works there too.
	FakeDrvReset();
	Keys({KeyF8, KN}, 0, 0);
	o = RunCore("DEVICE=A:\\BOOTMUX.SYS\r\nFILES=9\r\nDEVICE=BOOTMUX SET A=1\r\n");
	EXPECT_EQ(o.after, RemAll(o.before, {2, 3}));
	EXPECT_EQ(Fake.out, "BOOTMUX: no blocks, selection 0, step by step\n" + Q2 + "N\n");
	EXPECT_EQ(o.list, "A=1\0\0"s);
}

const std::string Skipped = "BOOTMUX: start-up skipped, DOS runs no further line of CONFIG.SYS";

// F5 before the choice: every line after the driver's out (the lines DOS
// skips anyway stay as they are), selection 0 and only the driver's own
// string, no SET line's.
void ExpectSkipped(const Outcome &o)
{
	EXPECT_EQ(o.after, RemAll(o.before, {2, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
	EXPECT_EQ(FakeSlotSel(), 0u);
	EXPECT_EQ(o.list, "BOOTSKIP=F5\0\0"s);
	EXPECT_EQ(FakeSlotList(), (uint32_t)ResSeg << 16 | ResOff);
	EXPECT_TRUE(Fake.out.starts_with(W9 + "\n")) << Fake.out;   // the line has run, as ever
	EXPECT_TRUE(Fake.out.ends_with("\n" + Skipped + "\n")) << Fake.out;
	EXPECT_EQ(Fake.out.find("[Y,N]"), std::string::npos);
	EXPECT_FALSE(Fake.held);
}

TEST(Skip, F5AtTheMenu)
{
	FakeDrvReset();
	Keys({KDown, KeyF8, KeyF5});
	Outcome o = RunCore(With(" /T:5"));
	ExpectSkipped(o);
	EXPECT_TRUE(FakeScreen().ends_with("\nKey 1-2, or Up/Down and Enter: F5" + std::string(15, ' ') + "\n" + Skipped + "\n"))
		<< FakeScreen();
	EXPECT_TRUE(Fake.flipped.empty());
}

TEST(Skip, F5TypedAhead)
{
	FakeDrvReset();
	Keys({KeyF8, KeyF5, K1}, 0, 0);
	ExpectSkipped(RunCore(With(" /T:0")));
	EXPECT_EQ(Fake.keys.size(), 1u);
}

TEST(Skip, NoLimitOnTheLinesTakenOut)
{
	// Far more lines than the driver keeps track of one by one.
	std::string cfg = With(" /T:0");
	std::string fill;
	for (int i = 0; i < 3000; i++)
		fill += "BREAK=ON\r\n";
	cfg += fill;
	FakeDrvReset();
	Keys({KeyF5}, 0, 0);
	Outcome o = RunCore(cfg);
	std::string want = o.before;
	for (size_t i = o.before.find('\n') + 1; i < want.size(); i = want.find('\n', i) + 1)
		if (want[i] != '\n' && want[i] != '0')
			want[i] = '0';
	EXPECT_EQ(o.after, want);
	EXPECT_EQ(FakeSlotSel(), 0u);
}

TEST(Lock, N)
{
	// /N: F5 and F8 mean nothing, and the menu does not offer them.
	FakeDrvReset();
	Keys({KeyF8, KeyF5, K2});
	Outcome o = RunCore(With(" /T:5 /n"));
	EXPECT_EQ(o.after, RemAll(o.before, Layout2));
	EXPECT_EQ(FakeSlotSel(), 2u);
	EXPECT_EQ(Fake.out.find("F5"), std::string::npos);
	EXPECT_EQ(Fake.out.find("step"), std::string::npos);
	EXPECT_NE(Fake.out.find("Enter: 1\r"), std::string::npos) << "F8 stopped the countdown as any key";
	FakeDrvReset();
	Keys({KeyF5, KeyF8}, 0, 0);
	o = RunCore(With(" /N /T:0 /D:2"));
	EXPECT_EQ(o.after, RemAll(o.before, Layout2));
	EXPECT_EQ(Fake.keys.size(), 2u);
	FakeDrvReset();
	Keys({KEnter});
	RunCore(With(" /N:1 /NX"));
	EXPECT_TRUE(Fake.out.starts_with(W9 + "\nBOOTMUX: option /N:1 ignored: not known\nBOOTMUX: option /NX ignored: not known\n"));
}

TEST(StepMode, EveryLineFitsTheScreen)
{
	// The largest values: block 14, a title of 60 characters, a line of 200.
	std::string cfg = "DEVICE=A:\\BOOTMUX.SYS /D:14\r\n";
	for (int b = 1; b <= 14; b++)
		cfg += "DEVICE=BOOTMUX \"" + std::string(60, 'a' + b) + "\"\r\n";
	cfg += "DEVICE=C:\\" + std::string(190, 'X') + "\tY\r\nBREAK=ON\r\nDEVICE=BOOTMUX END\r\n";
	FakeDrvReset();
	Keys({KeyF8, KEnter, KN, KY});
	Outcome o = RunCore(cfg);
	EXPECT_EQ(o.after, RemAll(o.before, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}));
	std::string s = FakeScreen();
	EXPECT_NE(s.find("\nBOOTMUX: block 14, " + std::string(46, 'o') + ", step by step\nDEVICE=C:\\" +
			 std::string(60, 'X') + " [Y,N]? N\n"),
		  std::string::npos)
		<< s;
	for (size_t i = 0, e; i < s.size(); i = e + 1) {
		e = s.find('\n', i);
		if (e == std::string::npos)
			e = s.size();
		EXPECT_LE(e - i, 79u) << s.substr(i, e - i);
	}
}

// ------------------------------------------------------------------ the menu

TEST(Menu, CursorStaysAfterTheChoice)
{
	FakeDrvReset();
	Fake.keys = {{30, KDown}, {40, KDown}, {50, KUp}, {60, KEnter}};
	RunCore(With(" /T:5"));
	const std::string k = "Key 1-2, or Up/Down and Enter: ";
	EXPECT_EQ(Fake.cursorAt, (std::vector<std::string>{k + "1 in 5 s", k + "1 in 4 s", k + "2", k + "1", k + "2"}));
	// After the choice the prompt ends with it, the countdown cleared.
	EXPECT_NE(Fake.out.find("\r" + k + "2\n"), std::string::npos);
	EXPECT_EQ(FakeSlotSel(), 2u);
}

TEST(Menu, TimeoutLeavesTheChoiceOnThePrompt)
{
	FakeDrvReset();
	RunCore(With(" /T:1 /D:2"));
	const std::string k = "Key 1-2, or Up/Down and Enter: ";
	EXPECT_NE(Fake.out.find(k + "2       \r" + k + "2\n"), std::string::npos) << Fake.out;
}

TEST(Menu, CtrlBreakIsAnyOtherKey)
{
	// It stops the countdown; the BIOS's break goes to the driver while it
	// reads keys, and DOS's handler is back before INIT returns.
	FakeDrvReset();
	Fake.keys = {{5, KeyBreak}, {2000, K1}};
	Outcome o = RunCore(With(" /T:1"));
	EXPECT_EQ(FakeSlotSel(), 1u);
	EXPECT_GE(Fake.polls, 2000);
	EXPECT_EQ(Fake.pollsUnheld, 0);
	EXPECT_FALSE(Fake.held);
}

}  // namespace
