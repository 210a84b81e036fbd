// RASK through the in-memory DOS: command line, line store, remark rules,
// and the safety of the write under every injected failure.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fakedos.h"
#include "../../rask/rask.h"

namespace {

const std::string Sys = "CONFIG.SYS", Bak = "CONFIG.BAK";

std::string Msg(const std::string &text) { return "\n" + text + "\n"; }

// Lines joined with CR LF, as RASK writes them.
std::string CrLf(const std::vector<std::string> &lines)
{
	std::string s;
	for (auto &l : lines)
		s += l + "\r\n";
	return s;
}

// A driver line, a common line, n blocks with one line each, END, a tail.
std::string Blocks(int n)
{
	std::vector<std::string> l = {"FILES=30", "DEVICE=C:\\BOOTMUX.SYS", "BUFFERS=20"};
	for (int k = 1; k <= n; k++) {
		l.push_back("DEVICE=BOOTMUX \"Block " + std::to_string(k) + "\"");
		l.push_back("SET B=" + std::to_string(k));
	}
	l.push_back("DEVICE=BOOTMUX END");
	l.push_back("SHELL=C:\\COMMAND.COM");
	return CrLf(l);
}

// Which block's own line RASK left active (0: none, -1: more than one).
int ActiveBlock(const std::string &file)
{
	int found = 0;
	for (size_t p = 0; (p = file.find("\r\nSET B=", p)) != std::string::npos; p += 2) {
		int k = std::stoi(file.substr(p + 8));
		found = found ? -1 : k;
	}
	return found;
}

// 349 lines of 149 characters, two blocks: RASK 2 marks every one of them.
std::string WorstCase()
{
	std::vector<std::string> l = {"DEVICE=C:\\BOOTMUX.SYS /", "DEVICE=BOOTMUX \"One"};
	for (int i = 0; i < 345; i++)
		l.push_back("SET L" + std::to_string(1000 + i) + "=");
	l.push_back("DEVICE=BOOTMUX \"Two");
	for (auto &s : l)
		s.resize(149, 'x');
	l[1].back() = l.back().back() = '"';
	l.push_back("DEVICE=BOOTMUX" + std::string(132, ' ') + "END");
	return CrLf(l);
}

// n short lines, each with tail bytes after a NUL, which are not kept.
std::string TailsAfterNul(int n, int tail)
{
	std::string s;
	for (int i = 0; i < n; i++)
		s += "SET X=" + std::to_string(i) + std::string(1, '\0') + std::string((size_t)tail, 'j') + "\r\r\n";
	return s;
}

class Rask : public ::testing::Test {
protected:
	void SetUp() override { FakeReset(); }
	void Put(const std::string &name, const std::string &data, bool ro = false)
	{
		Dos.files[name] = FakeFile{data, ro};
	}
	std::string Get(const std::string &name) { return Dos.files.count(name) ? Dos.files[name].data : "<none>"; }
};

TEST_F(Rask, UsageScreenIsTwoPagesWithAKeyBetween)
{
	// The help switch of DOS shows the same screen.
	for (std::vector<std::string> args : {std::vector<std::string>{"/?"}, {"/?", "2"}}) {
		FakeReset();
		Put(Sys, Blocks(2));
		EXPECT_EQ(RunRask(args), 1);
		EXPECT_EQ(Dos.keys, 1);
		EXPECT_TRUE(Dos.log.empty());
		std::ifstream golden(USAGE_TXT, std::ios::binary);
		EXPECT_EQ(Dos.out, std::string(std::istreambuf_iterator<char>(golden), {}));
	}

	FakeReset();
	Put(Sys, Blocks(2));
	EXPECT_EQ(RunRask({}), 1);
	EXPECT_EQ(Dos.keys, 1);
	EXPECT_TRUE(Dos.log.empty()) << "CONFIG.SYS must not be opened";

	const std::string rule = std::string(79, '\xC4');
	auto in = [](int n, const std::string &t) { return std::string(n, ' ') + t + "\n"; };
	std::string page1 = "\n" + rule + "\n" +
		in(8, "BOOTMUX CONFIG.SYS Remarker v1.00  Free software, no warranty") +
		in(31, "Report problems to your supplier") + rule + "\n\n" +
		in(0, "Syntax:  RASK block_number OR \"remove\"") + "\n" +
		in(1, "Usage:  This program is used to easily \"comment out\" all of the references") +
		in(9, "to BOOTMUX in your CONFIG.SYS file.  This makes it much easier to set") +
		in(9, "up your system for QEMM's OPTIMIZE or 386^MAX's MAXIMIZE programs.") +
		in(9, "For example, a command line like this:") + "\n" +
		in(31, "RASK 2") + "\n" +
		in(9, "would modify your CONFIG.SYS file so that the only thing left") +
		in(9, "un-commented would be the second BOOTMUX selection block.  You could") +
		in(9, "then run OPTIMIZE or MAXIMIZE on this second configuration, and") +
		in(9, "then execute:") + "\n" +
		in(31, "RASK remove") + "\n" +
		in(9, "to place the BOOTMUX references back into your CONFIG.SYS file.") + "\n" +
		"-More-\r";
	ASSERT_EQ(Dos.out.substr(0, page1.size()), page1);
	std::string page2 = Dos.out.substr(page1.size());
	EXPECT_EQ(page2.rfind("NOTE: ", 0), 0u);
	EXPECT_EQ(std::count(page2.begin(), page2.end(), '\n'), 5);
	EXPECT_EQ(page2.back(), '\n');
	// The same screen as the end-to-end tests of both builds expect.
	std::ifstream golden(USAGE_TXT, std::ios::binary);
	EXPECT_EQ(Dos.out, std::string(std::istreambuf_iterator<char>(golden), {}));
	EXPECT_EQ(Get(Sys), Blocks(2));
}

TEST_F(Rask, ArgumentSelectsModeOrIsRefused)
{
	const std::string invalid = Msg("RASK: invalid selection block number specified!");
	struct Case {
		std::vector<std::string> args;
		int block;   // block left active; 0 for remove mode, -99 for refused
	} cases[] = {
		{{"1"}, 1}, {{"14"}, 14}, {{"2x"}, 2}, {{"+7"}, 7}, {{" \t9"}, 9},
		{{"65537"}, 1}, {{"-65535"}, 1}, {{"000000000000000000003"}, 3},
		{{"3", "extra"}, 3},
		{{"remove"}, 0}, {{"REMOVE"}, 0}, {{"Remove"}, 0},
		{{"0"}, -99}, {{"15"}, -99}, {{"-3"}, -99}, {{"x"}, -99}, {{"-99"}, -99},
		{{"removed"}, -99}, {{"remov"}, -99}, {{""}, -99}, {{"+ 7"}, -99}, {{"65551"}, -99},
		{{"/"}, -99}, {{"/?x"}, -99}, {{"-?"}, -99}, {{"/h"}, -99}, {{"2", "/?"}, 2},
	};
	for (const Case &c : cases) {
		FakeReset();
		Put(Sys, Blocks(14));
		int status = RunRask(c.args);
		std::string what = "RASK " + c.args[0];
		if (c.block == -99) {
			EXPECT_EQ(status, 1) << what;
			EXPECT_EQ(Dos.out, invalid) << what;
			EXPECT_TRUE(Dos.log.empty()) << what;
			continue;
		}
		EXPECT_EQ(status, 0) << what;
		EXPECT_EQ(Dos.out, "") << what;
		if (c.block == 0) {
			EXPECT_EQ(Get(Sys), Blocks(14)) << what;
		} else {
			EXPECT_EQ(ActiveBlock(Get(Sys)), c.block) << what;
		}
		EXPECT_EQ(Get(Bak), Blocks(14)) << what;
	}
}

// ----- line store -----

TEST_F(Rask, TextFilesAreReadAsDosTextAndWrittenWithCrLf)
{
	struct Case {
		const char *name;
		std::string in, out;
	} cases[] = {
		{"LF only", "A\nB\n", "A\r\nB\r\n"},
		{"last line without break", "A\r\nB", "A\r\nB\r\n"},
		{"CR inside a line", "A\rB\r\r\n", "AB\r\n"},
		{"Ctrl-Z ends the file", "A\r\nB\x1A" "C\r\nD\r\n", "A\r\nB\r\n"},
		{"empty lines stay", "\r\n\r\nA\r\n\r\n", "\r\n\r\nA\r\n\r\n"},
		{"NUL ends a line's text", std::string("FILES=30\0junk\r\nB\r\n", 18), "FILES=30\r\nB\r\n"},
		{"bytes 80h and up, tabs, case", "\tDos=High \x82\xff\r\n", "\tDos=High \x82\xff\r\n"},
		{"empty file", "", ""},
	};
	for (const Case &c : cases) {
		FakeReset();
		Put(Sys, c.in);
		EXPECT_EQ(RunRask({"remove"}), 0) << c.name;
		EXPECT_EQ(Get(Sys), c.out) << c.name;
		EXPECT_EQ(Get(Bak), c.in) << c.name;
	}
}

TEST_F(Rask, LineLimitsAndTableSize)
{
	const std::string tooLong = "RASK: line %d in your CONFIG.SYS file is too long for me to process...";
	auto longMsg = [&](int n) { return Msg(tooLong.substr(0, 11) + std::to_string(n) + tooLong.substr(13)); };
	const std::string mark = "REM {!!}";
	struct Case {
		const char *name;
		std::string in;
		int status;
		std::string out;   // expected message
	} cases[] = {
		{"149 characters", "A\n" + std::string(149, 'x') + "\n", 0, ""},
		{"150 characters", "A\nB\n" + std::string(150, 'x') + "\nC\n", 2, longMsg(3)},
		{"300 characters", std::string(300, 'x') + "\n", 2, longMsg(1)},
		{"remarked, 157", mark + std::string(149, 'x') + "\n", 0, ""},
		{"remarked, 158", mark + std::string(150, 'x') + "\n", 2, longMsg(1)},
		{"other mark form, 150", "REM{!!}" + std::string(143, 'x') + "\n", 2, longMsg(1)},
		{"long after a NUL", "A" + std::string(1, '\0') + std::string(200, 'x') + "\n", 0, ""},
		{"349 lines", std::string(349, '\n'), 0, ""},
		{"350 lines", std::string(350, '\n'), 3,
		 Msg("RASK: your CONFIG.SYS file has more lines than I can handle...")},
		{"350 lines, last unended", std::string(349, '\n') + "X", 3,
		 Msg("RASK: your CONFIG.SYS file has more lines than I can handle...")},
	};
	for (const Case &c : cases) {
		FakeReset();
		Put(Sys, c.in);
		EXPECT_EQ(RunRask({"remove"}), c.status) << c.name;
		EXPECT_EQ(Dos.out, c.out) << c.name;
		if (c.status != 0) {
			EXPECT_EQ(Get(Sys), c.in) << c.name;
			EXPECT_EQ(Dos.files.count(Bak), 0u) << c.name;
		}
	}
}

TEST_F(Rask, MissingOrUnreadableConfigChangesNothing)
{
	// No memory for the line table: nothing is opened or written.
	Put(Sys, "A\n");
	Dos.tableRoom = 0;
	EXPECT_EQ(RunRask({"remove"}), 3);
	EXPECT_EQ(Dos.out, Msg("RASK: not enough memory for your CONFIG.SYS file..."));
	EXPECT_TRUE(Dos.log.empty());

	FakeReset();
	Put(Bak, "old backup");
	EXPECT_EQ(RunRask({"remove"}), 1);
	EXPECT_EQ(Dos.out, Msg("RASK: can't open C:\\CONFIG.SYS file!"));
	EXPECT_EQ(Get(Bak), "old backup");

	// A read that fails part-way must not write back what was read so far:
	// a file too large for one read (each line with a long tail after a NUL).
	FakeReset();
	Put(Bak, "old backup");
	const std::string big = TailsAfterNul(100, 500);
	Put(Sys, big);
	Dos.failAt[OpRead] = {2};
	EXPECT_EQ(RunRask({"remove"}), 1);
	EXPECT_EQ(Dos.out, Msg("RASK: can't read C:\\CONFIG.SYS file!"));
	EXPECT_EQ(Get(Bak), "old backup");
	EXPECT_EQ(Get(Sys), big);
}

// The file is read into the line table, as much at a time as the memory
// holds. With less memory it comes in more pieces, down to the least that
// holds every file, and the result is the same; with less than that, RASK
// says so before it opens anything.
TEST_F(Rask, SameResultWithAnyMemory)
{
	std::string worst = WorstCase();
	Put(Sys, worst);
	ASSERT_EQ(RunRask({"2"}), 0);
	const std::string marked = Get(Sys);
	const std::vector<std::pair<std::string, std::string>> runs = {
		{"2", worst}, {"remove", marked}, {"1", marked}, {"remove", Blocks(3)},
		{"remove", TailsAfterNul(300, 1000)},             // 300 KB, the input far larger than its lines
		{"remove", std::string(349, '\n')},                // the least input a line
		{"remove", std::string(349, '\n') + "x"},          // the 350th line, where the room is least
		{"remove", std::string(349, '\n') + std::string(150, 'x')},   // too long, so status 2
	};
	const uint16_t rooms[] = {TblNeed, TblNeed + 1, TblNeed + 200, TblNeed + 3400, 60000, 0xFFFF};
	for (auto &[arg, in] : runs) {
		FakeReset();
		Put(Sys, in);
		const int status = RunRask({arg});
		const auto files = Dos.files;
		const std::string out = Dos.out;
		std::string what = "RASK " + arg + " on " + std::to_string(in.size()) + " bytes";
		std::vector<int> reads;
		for (uint16_t room : rooms) {
			FakeReset();
			Put(Sys, in);
			Dos.tableRoom = room;
			EXPECT_EQ(RunRask({arg}), status) << what << ", room " << room;
			EXPECT_EQ(Dos.out, out) << what << ", room " << room;
			EXPECT_TRUE(Dos.files == files) << what << ", room " << room;
			reads.push_back(Dos.calls[OpRead]);
		}
		if (in.size() > 40000 && in.size() < 60000) {   // the least memory takes it in more pieces
			EXPECT_GT(reads.front(), reads.back()) << what;
		}
		FakeReset();
		Put(Sys, in);
		Dos.tableRoom = TblNeed - 1;
		EXPECT_EQ(RunRask({arg}), 3) << what;
		EXPECT_EQ(Dos.out, Msg("RASK: not enough memory for your CONFIG.SYS file...")) << what;
		EXPECT_TRUE(Dos.log.empty()) << what;
		EXPECT_EQ(Get(Sys), in) << what;
	}
}

// ----- remark rules -----

struct RemCase {
	const char *name;
	std::vector<std::string> in;
	const char *arg;
	std::vector<std::string> out;   // the new file, or empty when it must fail
	std::string msg;
};

void PrintTo(const RemCase &c, std::ostream *os) { *os << c.name; }

const std::string R = "REM {!!}";

class RemarkRules : public Rask, public ::testing::WithParamInterface<RemCase> {};

TEST_P(RemarkRules, Apply)
{
	const RemCase &c = GetParam();
	Put(Sys, CrLf(c.in));
	int status = RunRask({c.arg});
	if (c.out.empty()) {
		EXPECT_EQ(status, 4);
		EXPECT_EQ(Dos.out, Msg(c.msg));
		EXPECT_EQ(Get(Sys), CrLf(c.in));
		EXPECT_EQ(Dos.files.count(Bak), 0u);
	} else {
		EXPECT_EQ(status, 0);
		EXPECT_EQ(Dos.out, "");
		EXPECT_EQ(Get(Sys), CrLf(c.out));
	}
}

const std::string AlreadyRan = "RASK: you have already ran RASK on your CONFIG.SYS -- run RASK REMOVE.";
const std::string NoDriver = "RASK: there's no BOOTMUX.SYS line in your CONFIG.SYS file!";
const std::string NoEnd = "RASK: there's no \"BOOTMUX END\" line in your CONFIG.SYS file!";
std::string NoBlock(int n)
{
	return "RASK: there is no selection block " + std::to_string(n) + " in your CONFIG.SYS file!";
}

INSTANTIATE_TEST_SUITE_P(Layouts, RemarkRules, ::testing::Values(
	RemCase{"full layout, block 2",
		{"DOS=HIGH", "device = c:\\bootmux.sys /x", "FILES=30", "DEVICE=BOOTMUXAB.SYS",
		 "Device=Bootmux \"One\"", "  SET A=1", "DEVICE=BOOTMUX \"Two\"", "SET B=2",
		 "DEVICE=BOOTMUX", "DEVICE=C:\\BOOTMUX\\X.SYS", "DEVICE=BOOTMUX\"Three\"", "SET C=3",
		 "DEVICE=BOOTMUX END", "SET TAIL=1", "DEVICE=BOOTMUX \"Late\""},
		"2",
		{"DOS=HIGH", R + "device = c:\\bootmux.sys /x", "FILES=30", R + "DEVICE=BOOTMUXAB.SYS",
		 R + "Device=Bootmux \"One\"", R + "  SET A=1", R + "DEVICE=BOOTMUX \"Two\"", "SET B=2",
		 R + "DEVICE=BOOTMUX", "DEVICE=C:\\BOOTMUX\\X.SYS", R + "DEVICE=BOOTMUX\"Three\"",
		 R + "SET C=3", R + "DEVICE=BOOTMUX END", "SET TAIL=1", R + "DEVICE=BOOTMUX \"Late\""},
		""},
	// The driver keeps every directive line after END from DOS, so none may
	// stay active; the tail's other lines, and a line still marked there
	// (which is no directive line), stay as they are.
	RemCase{"directive lines after END are remarked too",
		{"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX \"One\"", "DEVICE=BOOTMUX END", "DEVICE=BOOTMUX SET AFTER=END",
		 "device = bootmux end", "DEVICE=BOOTMUX", " Device=BootMux\"Two\"", "DEVICE=BOOTMUXAB.SYS",
		 "DEVICE=C:\\BOOTMUX.SYS", "DEVICE=C:\\BOOTMUX\\X.SYS", R + R + "DEVICE=BOOTMUX SET X=1",
		 "SHELL=C:\\COMMAND.COM"},
		"1",
		{R + "DEVICE=BOOTMUX.SYS", R + "DEVICE=BOOTMUX \"One\"", R + "DEVICE=BOOTMUX END",
		 R + "DEVICE=BOOTMUX SET AFTER=END", R + "device = bootmux end", R + "DEVICE=BOOTMUX",
		 R + " Device=BootMux\"Two\"", R + "DEVICE=BOOTMUXAB.SYS", "DEVICE=C:\\BOOTMUX.SYS",
		 "DEVICE=C:\\BOOTMUX\\X.SYS", R + "DEVICE=BOOTMUX SET X=1", "SHELL=C:\\COMMAND.COM"},
		""},
	RemCase{"layout lines above the driver are left alone and not counted",
		{"DEVICE=BOOTMUX \"Early\"", "DEVICE=BOOTMUX END", "DEVICE=BOOTMUX.SYS",
		 "DEVICE=BOOTMUX \"One\"", "X=1", "DEVICE=BOOTMUX END"},
		"1",
		{"DEVICE=BOOTMUX \"Early\"", "DEVICE=BOOTMUX END", R + "DEVICE=BOOTMUX.SYS",
		 R + "DEVICE=BOOTMUX \"One\"", "X=1", R + "DEVICE=BOOTMUX END"},
		""},
	RemCase{"only the first driver line is the driver line",
		{"DEVICE=A:\\BOOTMUX.SYS", "DEVICE=B:\\BOOTMUX.SYS", "DEVICE=BOOTMUX \"A\"", "DEVICE=BOOTMUX END"},
		"1",
		{R + "DEVICE=A:\\BOOTMUX.SYS", "DEVICE=B:\\BOOTMUX.SYS", R + "DEVICE=BOOTMUX \"A\"",
		 R + "DEVICE=BOOTMUX END"},
		""},
	RemCase{"earlier marks come off first, so another block can be chosen",
		{R + "DEVICE=BOOTMUX.SYS", R + "DEVICE=BOOTMUX \"A\"", R + "X=1", R + "DEVICE=BOOTMUX \"B\"",
		 "Y=2", R + "DEVICE=BOOTMUX END"},
		"1",
		{R + "DEVICE=BOOTMUX.SYS", R + "DEVICE=BOOTMUX \"A\"", "X=1", R + "DEVICE=BOOTMUX \"B\"",
		 R + "Y=2", R + "DEVICE=BOOTMUX END"},
		""},
	RemCase{"headers beyond the fourteenth are counted and remarked",
		{"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX\"1\"", "DEVICE=BOOTMUX\"2\"", "DEVICE=BOOTMUX\"3\"",
		 "DEVICE=BOOTMUX\"4\"", "DEVICE=BOOTMUX\"5\"", "DEVICE=BOOTMUX\"6\"", "DEVICE=BOOTMUX\"7\"",
		 "DEVICE=BOOTMUX\"8\"", "DEVICE=BOOTMUX\"9\"", "DEVICE=BOOTMUX\"10\"", "DEVICE=BOOTMUX\"11\"",
		 "DEVICE=BOOTMUX\"12\"", "DEVICE=BOOTMUX\"13\"", "DEVICE=BOOTMUX\"14\"", "A=14",
		 "DEVICE=BOOTMUX\"15\"", "A=15", "DEVICE=BOOTMUXEND"},
		"14",
		{R + "DEVICE=BOOTMUX.SYS", R + "DEVICE=BOOTMUX\"1\"", R + "DEVICE=BOOTMUX\"2\"",
		 R + "DEVICE=BOOTMUX\"3\"", R + "DEVICE=BOOTMUX\"4\"", R + "DEVICE=BOOTMUX\"5\"",
		 R + "DEVICE=BOOTMUX\"6\"", R + "DEVICE=BOOTMUX\"7\"", R + "DEVICE=BOOTMUX\"8\"",
		 R + "DEVICE=BOOTMUX\"9\"", R + "DEVICE=BOOTMUX\"10\"", R + "DEVICE=BOOTMUX\"11\"",
		 R + "DEVICE=BOOTMUX\"12\"", R + "DEVICE=BOOTMUX\"13\"", R + "DEVICE=BOOTMUX\"14\"", "A=14",
		 R + "DEVICE=BOOTMUX\"15\"", R + "A=15", R + "DEVICE=BOOTMUXEND"},
		""},
	RemCase{"remove mode needs no layout",
		{R + "FILES=30", "rem {!!}X", "   REM {!!}Y", "REM{!!}Z", "REM {!!}  Q", "REM  {!!}W", "REM{!!}",
		 R + R + "TWICE", "PLAIN"},
		"remove",
		{"FILES=30", "X", "Y", "Z", "  Q", "W", "", R + "TWICE", "PLAIN"},
		""},
	RemCase{"a line marked twice", {"DEVICE=BOOTMUX.SYS", R + R + "X", "DEVICE=BOOTMUX END"}, "1", {},
		AlreadyRan},
	RemCase{"a twice-marked line above the driver", {R + " " + R + "X", "DEVICE=BOOTMUX.SYS"}, "1", {},
		AlreadyRan},
	RemCase{"no driver line", {"DEVICEHIGH=C:\\BOOTMUX.SYS", "INSTALL=C:\\BOOTMUX.SYS",
		"DEVICE=BOOTMUX \"A\"", "DEVICE=BOOTMUX END"}, "1", {}, NoDriver},
	RemCase{"too few blocks", {"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX \"A\"", "DEVICE=BOOTMUX \"B\"",
		"DEVICE=BOOTMUX \"C\"", "DEVICE=BOOTMUX END"}, "4", {}, NoBlock(4)},
	RemCase{"a header needs its quotation mark", {"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX",
		"DEVICE=BOOTMUX END"}, "1", {}, NoBlock(1)},
	RemCase{"END above the first header", {"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX END",
		"DEVICE=BOOTMUX \"A\"", "DEVICE=BOOTMUX END"}, "1", {}, NoBlock(1)},
	RemCase{"no END line", {"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX \"A\"", "X"}, "1", {}, NoEnd},
	RemCase{"no END and too few blocks", {"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX \"A\""}, "2", {},
		NoBlock(2)},
	RemCase{"END with a comment is no END line", {"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMUX \"A\"",
		"DEVICE=BOOTMUX END ; note"}, "1", {}, NoEnd},
	RemCase{"driver line last", {"DEVICE=BOOTMUX.SYS"}, "1", {}, NoBlock(1)}
));

TEST_F(Rask, RemarkThenRemoveGivesTheFileBack)
{
	std::vector<std::string> lines = {"FILES=30", "\tdevice=c:\\bootmux.sys", "BUFFERS=20",
		"DEVICE=BOOTMUX \"One\"", std::string(142, 'a'), "DEVICE=BOOTMUX \"Two\"",
		std::string(149, 'b'), "  lh mouse", "DEVICE=BOOTMUX \"Three\"", std::string(148, 'c'),
		"DEVICE=BOOTMUX END", "tail"};
	Put(Sys, CrLf(lines));
	ASSERT_EQ(RunRask({"2"}), 0);
	std::string marked = Get(Sys);
	EXPECT_NE(marked.find("\r\n" + R + std::string(142, 'a') + "\r\n"), std::string::npos);
	EXPECT_NE(marked.find("\r\n" + R + std::string(148, 'c') + "\r\n"), std::string::npos);
	ASSERT_EQ(RunRask({"3"}), 0) << Dos.out;
	EXPECT_EQ(ActiveBlock(Get(Sys)), 0);
	EXPECT_NE(Get(Sys).find("\r\n" + std::string(148, 'c') + "\r\n"), std::string::npos);
	ASSERT_EQ(RunRask({"remove"}), 0) << Dos.out;
	EXPECT_EQ(Get(Sys), CrLf(lines));
}

// ----- writing the new file -----

const std::string Warn = Msg("RASK: unable to create CONFIG.BAK file.");
const std::string Create = Msg("RASK: unable to create new CONFIG.SYS file.");
const std::string WriteErr = Msg("RASK: error occurred while writing new CONFIG.SYS file.");
const std::string Same = Msg("RASK: your CONFIG.SYS file is unchanged.");
const std::string Kept = Msg("RASK: your new CONFIG.SYS file is in C:\\CONFIG.$$$ -- copy it to C:\\CONFIG.SYS.");
const std::string Tmp = "CONFIG.$$$";

TEST_F(Rask, ReadOnlyBackupAndConfig)
{
	// Backup read-only: warning, the old CONFIG.SYS gives way to the new one.
	Put(Sys, "A\n");
	Put(Bak, "older", true);
	EXPECT_EQ(RunRask({"remove"}), 0);
	EXPECT_EQ(Dos.out, Warn);
	EXPECT_EQ(Get(Sys), "A\r\n");
	EXPECT_EQ(Get(Bak), "older");
	EXPECT_EQ(Dos.files.size(), 2u);

	// Both read-only: nothing changes, and RASK says so.
	FakeReset();
	Put(Sys, "A\n", true);
	Put(Bak, "older", true);
	const auto before = Dos.files;
	EXPECT_EQ(RunRask({"remove"}), 6);
	EXPECT_EQ(Dos.out, Warn + Create + Same);
	EXPECT_TRUE(Dos.files == before);

	// Only CONFIG.SYS read-only: it moves to the backup with its attribute,
	// so the next run can make no backup: it warns and keeps that old one.
	FakeReset();
	Put(Sys, "A\n", true);
	EXPECT_EQ(RunRask({"remove"}), 0);
	EXPECT_TRUE(Dos.files[Bak].readOnly);
	EXPECT_FALSE(Dos.files[Sys].readOnly);
	EXPECT_EQ(Get(Sys), "A\r\n");
	Dos.out.clear();
	Put(Sys, "B\n");
	EXPECT_EQ(RunRask({"remove"}), 0);
	EXPECT_EQ(Dos.out, Warn);
	EXPECT_EQ(Get(Sys), "B\r\n");
	EXPECT_EQ(Get(Bak), "A\n");
}

// The new file is written whole before CONFIG.SYS is touched, so a full
// disk leaves CONFIG.SYS as it was; it needs no more room than writing
// CONFIG.SYS in place did, the old CONFIG.BAK's room included. The status
// is the one of a file written through a 512-byte buffer, whether the disk
// takes as much of a write as fits or (as MS-DOS does) none of one that
// does not fit whole.
TEST_F(Rask, FullDiskLeavesConfigSysWhole)
{
	// 1,300 bytes: parts of 512 bytes up to 1,024, the last 276 at the close.
	std::string in, out;
	for (int i = 0; i < 130; i++) {
		in += "LINE=" + std::string(3, (char)('A' + i % 26)) + "\n";
		out += "LINE=" + std::string(3, (char)('A' + i % 26)) + "\r\n";
	}
	ASSERT_EQ(out.size(), 1300u);
	struct Case {
		const char *name;
		long free;
		int bak;   // bytes of an old CONFIG.BAK, -1: none
		int status;
	} cases[] = {
		{"no room at all", 0, -1, 6},
		{"fills in the first part", 100, -1, 6},
		{"fills in the second part", 1023, -1, 6},
		{"fills in the last part, written by the close", 1024, -1, 255},
		{"one byte short", 1299, -1, 255},
		{"exactly the room", 1300, -1, 0},
		{"the old backup's room", 0, 1300, 0},
		{"the old backup's room, one byte short", 0, 1299, 255},
		{"the old backup's room and a little", 100, 1200, 0},
	};
	for (bool whole : {false, true}) {
		for (const Case &c : cases) {
			FakeReset();
			Put(Sys, in);
			if (c.bak >= 0)
				Put(Bak, std::string((size_t)c.bak, 'b'));
			Dos.diskFree = c.free;
			Dos.wholeWrites = whole;
			EXPECT_EQ(RunRask({"remove"}), c.status) << c.name << (whole ? ", whole writes" : "");
			if (c.status == 0) {
				EXPECT_EQ(Dos.out, "") << c.name;
				EXPECT_EQ(Get(Sys), out) << c.name;
				EXPECT_EQ(Get(Bak), in) << c.name;
			} else {
				EXPECT_EQ(Dos.out, WriteErr + Same) << c.name;
				EXPECT_EQ(Get(Sys), in) << c.name;
				EXPECT_EQ(Dos.files.count(Bak), 0u) << c.name;   // the old one went first
			}
			EXPECT_EQ(Dos.files.count(Tmp), 0u) << c.name;
		}
	}
}

// The fault matrix: in block and remove mode and in each backup situation,
// every file operation of the run fails in turn, alone and together with
// each later one. After every change to the files, the whole old or the
// whole new content is on disk as CONFIG.SYS, CONFIG.BAK or CONFIG.$$$, and
// CONFIG.SYS is missing or holds the one or the other whole (but while the
// last resort writes it directly); at the end the status, the messages and
// the files agree with each other.
TEST_F(Rask, NoLossWhateverFileOperationsFail)
{
	const std::string cantOpen = Msg("RASK: can't open C:\\CONFIG.SYS file!");
	const std::string cantRead = Msg("RASK: can't read C:\\CONFIG.SYS file!");

	// Block 2 marked, with LF line ends, so that both modes change it.
	Put(Sys, Blocks(40));
	ASSERT_EQ(RunRask({"2"}), 0);
	std::string in = Get(Sys);
	for (size_t p; (p = in.find('\r')) != std::string::npos;)
		in.erase(p, 1);

	struct Situation {
		const char *name;
		bool bak, roBak, roSys, staleTmp;
	} situations[] = {
		{"no backup", false, false, false, false},
		{"plain backup", true, false, false, false},
		{"read-only backup", true, true, false, false},
		{"read-only CONFIG.SYS", true, false, true, false},
		{"stale CONFIG.$$$", true, false, false, true},
	};
	int keptRuns = 0, restored = 0;
	for (const char *mode : {"2", "remove"}) {
		FakeReset();
		Put(Sys, in);
		ASSERT_EQ(RunRask({mode}), 0);
		const std::string expectNew = Get(Sys);
		ASSERT_NE(expectNew, in);

		for (const Situation &sit : situations) {
			auto run = [&](const std::set<int> &faults) {
				FakeReset();
				Put(Sys, in, sit.roSys);
				if (sit.bak)
					Put(Bak, "older", sit.roBak);
				if (sit.staleTmp)
					Put(Tmp, "stale");
				const auto before = Dos.files;
				Dos.failOps = faults;
				std::string what = std::string("RASK ") + mode + ", " + sit.name + ", failing:";
				for (int k : faults)
					what += " " + std::to_string(k);
				auto holds = [&](const std::string &name, const std::string &data) {
					return Dos.files.count(name) && Dos.files[name].data == data;
				};
				auto safe = [&](const std::string &data) {
					return holds(Sys, data) || holds(Bak, data) || holds(Tmp, data);
				};
				bool direct = false;   // the last resort writes CONFIG.SYS itself
				Dos.check = [&] {
					direct = direct || Dos.log.back() == "create CONFIG.SYS";
					EXPECT_TRUE(safe(in) || safe(expectNew)) << what << " after " << Dos.log.back();
					EXPECT_TRUE(direct || !Dos.files.count(Sys) || holds(Sys, in) || holds(Sys, expectNew))
						<< what << ": CONFIG.SYS cut after " << Dos.log.back();
				};
				int status = RunRask({mode});
				Dos.check = nullptr;

				std::set<FakeOp> failed;
				for (int k : faults)
					if (k <= (int)Dos.ops.size())
						failed.insert(Dos.ops[k - 1]);
				bool warned = Dos.out.rfind(Warn, 0) == 0;
				std::string rest = Dos.out.substr(warned ? Warn.size() : 0);
				if (sit.roBak) {
					EXPECT_EQ(Get(Bak), "older") << what;
				}
				if (sit.staleTmp) {
					EXPECT_EQ(Get(Tmp), "stale") << what;
				}
				for (auto &f : Dos.files)
					EXPECT_TRUE(f.first == Sys || f.first == Bak || f.first == Tmp) << what << ": " << f.first;
				// A temporary file of this run outlives it only when its deletion
				// failed, or when it holds the new content that RASK names.
				bool ownTmp = Dos.files.count(Tmp) && !sit.staleTmp;
				bool unchanged = Dos.files.count(Sys) && Dos.files[Sys] == before.at(Sys);

				switch (status) {
				case 0:
					EXPECT_EQ(rest, "") << what;
					EXPECT_TRUE(holds(Sys, expectNew)) << what;
					if (!warned) {
						EXPECT_TRUE(holds(Bak, in)) << what;
					}
					if (ownTmp) {
						EXPECT_TRUE(failed.count(OpDelete)) << what;
					}
					break;
				case 1:
					EXPECT_TRUE(failed.count(OpOpen) || failed.count(OpRead)) << what;
					EXPECT_TRUE(Dos.out == cantOpen || Dos.out == cantRead) << what << Dos.out;
					EXPECT_TRUE(Dos.files == before) << what;
					break;
				case 6:
				case 255:
					if (rest.size() > Kept.size() && rest.substr(rest.size() - Kept.size()) == Kept) {
						// The one case that leaves the new content only in CONFIG.$$$:
						// CONFIG.SYS is gone, and the old content, if anywhere, in CONFIG.BAK.
						keptRuns++;
						rest.resize(rest.size() - Kept.size());
						EXPECT_EQ(status, 6) << what;
						EXPECT_TRUE(holds(Tmp, expectNew)) << what;
						EXPECT_TRUE(!Dos.files.count(Sys) || failed.count(OpDelete)) << what;
						EXPECT_TRUE(warned || holds(Bak, in)) << what;
					} else {
						// Every other failure says that CONFIG.SYS is as it was, and it is.
						EXPECT_TRUE(rest.size() > Same.size() && rest.substr(rest.size() - Same.size()) == Same)
							<< what << ": " << Dos.out;
						rest.resize(rest.size() > Same.size() ? rest.size() - Same.size() : 0);
						EXPECT_TRUE(unchanged) << what;
						if (ownTmp) {
							EXPECT_TRUE(failed.count(OpDelete)) << what;
						}
						restored += std::count(Dos.log.begin(), Dos.log.end(), "rename CONFIG.BAK CONFIG.SYS") > 0;
					}
					EXPECT_TRUE(rest == Create || rest == WriteErr) << what << ": " << Dos.out;
					if (status == 255) {
						// Only the close of CONFIG.$$$ failed, or the write of its last part.
						EXPECT_EQ(rest, WriteErr) << what;
						EXPECT_TRUE(failed.count(OpClose) || failed.count(OpWrite)) << what;
					} else if (faults.size() == 1 && !sit.staleTmp) {   // a stale one: the create fails anyway
						EXPECT_EQ(rest, failed.count(OpWrite) || failed.count(OpClose) ? WriteErr : Create)
							<< what;
					}
					break;
				default:
					ADD_FAILURE() << what << ": status " << status;
				}
				return Dos.ops.size();
			};

			const size_t clean = run({});
			for (int k1 = 1; k1 <= (int)clean; k1++) {
				const size_t n = run({k1});
				for (int k2 = k1 + 1; k2 <= (int)n; k2++)
					run({k1, k2});
			}
		}
	}
	// The matrix reaches every path, the last-resort ones included.
	EXPECT_GT(keptRuns, 0);
	EXPECT_GT(restored, 0);
}

TEST_F(Rask, WriteFailuresGiveTheirMessages)
{
	Put(Sys, Blocks(40));   // over 512 bytes: a failed write is no failure of the last part
	ASSERT_EQ(RunRask({"1"}), 0);
	const std::string expectNew = Get(Sys);
	const int writes = Dos.calls[OpWrite];   // those of one file
	struct Case {
		const char *name;
		std::vector<std::pair<FakeOp, int>> fail;   // the n-th call of that kind
		bool roBak;
		int status;
		std::string out;
		const char *sys, *bak, *tmp;   // what each file holds: "old", "new", "older" or null
	} cases[] = {
		{"create fails", {{OpCreate, 1}}, false, 6, Create + Same, "old", nullptr, nullptr},
		{"write fails", {{OpWrite, 1}}, false, 6, WriteErr + Same, "old", nullptr, nullptr},
		{"close fails", {{OpClose, 2}}, false, 255, WriteErr + Same, "old", nullptr, nullptr},
		{"rename fails: no backup", {{OpRename, 1}}, false, 0, Warn, "new", nullptr, nullptr},
		{"rename fails, then the old file cannot go", {{OpRename, 1}, {OpDelete, 2}}, false, 6,
		 Warn + Create + Same, "old", nullptr, nullptr},
		{"the move fails: the old file goes back", {{OpRename, 2}}, false, 6, Create + Same, "old",
		 nullptr, nullptr},
		{"the move and the way back fail: written directly", {{OpRename, 2}, {OpRename, 3}}, false, 0,
		 "", "new", "old", nullptr},
		// CONFIG.SYS is gone, the move and the direct write fail: only CONFIG.$$$ holds the new content.
		{"the move, the way back and the direct create fail", {{OpRename, 2}, {OpRename, 3}, {OpCreate, 2}},
		 false, 6, Create + Kept, nullptr, "old", "new"},
		{"no backup, the move and the direct create fail", {{OpRename, 2}, {OpCreate, 2}}, true, 6,
		 Warn + Create + Kept, nullptr, "older", "new"},
		{"no backup, the move and the direct write fail", {{OpRename, 2}, {OpWrite, writes + 1}}, true, 6,
		 Warn + WriteErr + Kept, nullptr, "older", "new"},
		{"no backup, the move and the direct close fail", {{OpRename, 2}, {OpClose, 3}}, true, 6,
		 Warn + WriteErr + Kept, nullptr, "older", "new"},
	};
	for (const Case &c : cases) {
		FakeReset();
		Put(Sys, Blocks(40));
		if (c.roBak)
			Put(Bak, "older", true);
		for (auto &f : c.fail)
			Dos.failAt[f.first].insert(f.second);
		EXPECT_EQ(RunRask({"1"}), c.status) << c.name;
		EXPECT_EQ(Dos.out, c.out) << c.name;
		auto content = [&](const char *what) {
			if (!what)
				return std::string("<none>");
			std::string w = what;
			return w == "old" ? Blocks(40) : w == "new" ? expectNew : w;
		};
		EXPECT_EQ(Get(Sys), content(c.sys)) << c.name;
		EXPECT_EQ(Get(Bak), content(c.bak)) << c.name;
		EXPECT_EQ(Get(Tmp), content(c.tmp)) << c.name;
	}
}

}  // namespace
