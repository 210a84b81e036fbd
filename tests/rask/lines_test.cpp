// RASK's reading of CONFIG.SYS in runs of text straight from the pieces of
// input that it reads into its line table, the count of a line's length,
// and the line tests made on the squeezed form only as far as they read it;
// through the in-memory DOS.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "../../rask/rask.h"
#include "fakedos.h"

namespace {

const std::string Sys = "CONFIG.SYS", Bak = "CONFIG.BAK";
const std::string R = "REM {!!}";

std::string Msg(const std::string &text) { return "\n" + text + "\n"; }

std::string TooLongMsg(int line)
{
	return Msg("RASK: line " + std::to_string(line) +
		   " in your CONFIG.SYS file is too long for me to process...");
}

// The file as RASK must write it back when nothing in it is marked: input
// ends at the first Ctrl-Z, CR bytes vanish, LF ends a line (a last line
// without one is still a line) and a NUL ends its line's text.
std::string DosText(const std::string &in)
{
	std::string s;
	for (char c : in.substr(0, in.find('\x1A')))
		if (c != '\r')
			s += c;
	std::string out;
	size_t at = 0;
	while (at < s.size()) {
		size_t lf = s.find('\n', at);
		std::string line = s.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
		out += line.substr(0, line.find('\0')) + "\r\n";
		at = lf == std::string::npos ? s.size() : lf + 1;
	}
	return out;
}

// Exactly n bytes of lines, so that what follows starts at offset n. A line
// takes 200 bytes, most of them after a NUL, so that 65,536 bytes take
// fewer lines than the table holds.
std::string Filler(size_t n)
{
	std::string s;
	while (n - s.size() >= 200)
		s += "FILES=30" + std::string(1, '\0') + std::string(190, 'f') + "\n";
	size_t r = n - s.size();
	if (r > 0)
		s += (r >= 3 ? "F" + std::string(1, '\0') + std::string(r - 3, 'x') : std::string(r - 1, 'F')) + "\n";
	return s;
}

class Lines : public ::testing::Test {
protected:
	void SetUp() override { FakeReset(); }
	void Put(const std::string &data) { Dos.files[Sys] = FakeFile{data, false}; }
	std::string Get(const std::string &name) { return Dos.files.count(name) ? Dos.files[name].data : "<none>"; }
};

// The count saturates: however long a line, it cannot wrap (a line of more
// than 2 GiB once made it negative on a 32-bit host, and 32 KiB would on
// the 8086) and it cannot lose the fact that the line is too long.
TEST(CountLen, StopsAtTooLongWithoutWrapping)
{
	struct Case {
		int len, n, want;
	} cases[] = {
		{0, 1, 1}, {0, 149, 149}, {100, 57, 157}, {150, 7, 157}, {150, 8, TooLong},
		{157, 1, TooLong}, {0, 512, TooLong}, {TooLong, 1, TooLong}, {TooLong, 512, TooLong},
		{TooLong, INT_MAX, TooLong}, {0, INT_MAX, TooLong}, {157, INT_MAX - 100, TooLong},
	};
	for (const Case &c : cases)
		EXPECT_EQ(CountLen(c.len, c.n), c.want) << c.len << " + " << c.n;
}

// Lines far longer than anything kept, read through many buffers: the line
// number is right, nothing is written, and the count never wraps (more
// than 65,536 bytes would wrap a 16-bit count).
TEST_F(Lines, HugeLinesAreTooLong)
{
	struct Case {
		const char *name;
		std::string in;
		int line;
	} cases[] = {
		{"70,000 bytes", "A\n" + std::string(70000, 'x') + "\nB\n", 2},
		{"70,000 bytes, marked", "A\nB\n" + R + std::string(70000, 'x'), 3},
		{"65,536 + 100 bytes with CRs between", std::string(65636, 'y').replace(30000, 1, "\r"), 1},
		{"65,691 bytes, a tab in every 512", [] {
			 std::string s;
			 for (int k = 0; k < 128; k++)
				 s += std::string(512, 'z') + "\t";
			 return "A\n" + s + "\n";
		 }(), 2},
	};
	for (const Case &c : cases) {
		FakeReset();
		Put(c.in);
		EXPECT_EQ(RunRask({"remove"}), 2) << c.name;
		EXPECT_EQ(Dos.out, TooLongMsg(c.line)) << c.name;
		EXPECT_EQ(Get(Sys), c.in) << c.name;
		EXPECT_EQ(Dos.files.count(Bak), 0u) << c.name;
	}
}

// Each piece of text is placed so that it straddles the end of the first
// and of the second piece of input at every offset near it: runs of text,
// CR LF pairs, NULs, tabs and Ctrl-Z split across two reads.
TEST_F(Lines, TextSplitAcrossInputBuffers)
{
	const std::string pieces[] = {
		"ABC\r\nDEF\r\n",
		"GH\r\r\r\nIJ\n\r\nK",
		std::string("FILES=30\0junk\r\njunk\r\nNEXT\r\n", 27),
		std::string("\0\0\0\r\n\0", 6),
		"\tDEVICE=C:\\X.SYS\t/A \t/B\r\n",
		"END OF IT\x1A" "after\r\nmore\r\n",
		"\x1A",
		"\r\x1A\r\n",
		"LAST LINE WITHOUT BREAK\r",
		std::string(149, 'w') + "\r\n" + std::string(149, 'v'),
		"\x01\x02\x1B\x7F\x80\xFF\r\n",
	};
	for (const std::string &piece : pieces) {
		for (size_t base : {(size_t)PieceMax, (size_t)2 * PieceMax}) {
			for (size_t at = base - 12; at <= base + 2; at++) {
				FakeReset();
				std::string in = Filler(at) + piece;
				Put(in);
				std::string what = "piece " + std::to_string(&piece - pieces) + " at " + std::to_string(at);
				ASSERT_EQ(RunRask({"remove"}), 0) << what << Dos.out;
				EXPECT_EQ(Get(Sys), DosText(in)) << what;
			}
		}
	}
}

// The limits hold wherever a line falls, and a line marked to 157
// characters is known by its first 8 stored characters, even when a CR
// inside the mark or the end of a piece of input splits them.
TEST_F(Lines, LimitsAcrossInputBuffers)
{
	const std::string body = std::string(149, 'm');
	struct Case {
		const char *name;
		std::string line;
		int status;
		std::string out;   // the line once un-marked
	} cases[] = {
		{"149 characters", std::string(149, 'a'), 0, std::string(149, 'a')},
		{"150 characters", std::string(150, 'a'), 2, ""},
		{"marked, 157", R + body, 0, body},
		{"marked, 158", R + body + "m", 2, ""},
		{"marked with a CR inside the mark", "REM {!!\r}" + body, 0, body},
		{"the other form of the mark, 156", "REM{!!}" + body, 2, ""},
		{"149 and a NUL, then more", std::string(149, 'a') + std::string(1, '\0') + "bbbb", 0,
		 std::string(149, 'a')},
	};
	for (const Case &c : cases) {
		for (size_t at = PieceMax - 160; at <= PieceMax + 2; at += 3) {
			FakeReset();
			std::string head = Filler(at);
			int lines = (int)std::count(head.begin(), head.end(), '\n');
			std::string in = head + c.line + "\r\nTAIL\r\n";
			Put(in);
			std::string what = std::string(c.name) + " at " + std::to_string(at);
			ASSERT_EQ(RunRask({"remove"}), c.status) << what;
			if (c.status == 0) {
				EXPECT_EQ(Get(Sys), DosText(head) + c.out + "\r\nTAIL\r\n") << what;
			} else {
				EXPECT_EQ(Dos.out, TooLongMsg(lines + 1)) << what;
				EXPECT_EQ(Get(Sys), in) << what;
			}
		}
	}
}

// The line tests look at the squeezed form (blanks and tabs out, letters
// upper case) only as far as each needs: blanks may stand anywhere, even
// inside the key words, and a key that the line ends in the middle of does
// not match.
TEST_F(Lines, TestsReadTheSqueezedForm)
{
	auto crlf = [](const std::vector<std::string> &l) {
		std::string s;
		for (auto &x : l)
			s += x + "\r\n";
		return s;
	};
	const std::string header = "DEVICE=BOOTMUX \"A\"", end = "DEVICE=BOOTMUX END";
	struct Case {
		const char *name;
		std::vector<std::string> in;
		std::vector<std::string> out;   // after RASK 1; empty when it must fail
		std::string msg;
	} cases[] = {
		{"the driver's name split by blanks and tabs",
		 {"de vice\t= c:\\ boot mux . sys /x", header, "X", end},
		 {R + "de vice\t= c:\\ boot mux . sys /x", R + header, "X", R + end}, ""},
		{"the driver's name cut short by the line's end",
		 {"DEVICE=C:\\BOOTMUX.SY", header, end}, {},
		 "RASK: there's no BOOTMUX.SYS line in your CONFIG.SYS file!"},
		{"DEVICE= alone is no driver line", {"DEVICE=", "DEVICE= \t", header, end}, {},
		 "RASK: there's no BOOTMUX.SYS line in your CONFIG.SYS file!"},
		{"END with blanks and tabs inside and after",
		 {"DEVICE=BOOTMUX.SYS", header, "X", "\tdevice = boot mux e n d \t "},
		 {R + "DEVICE=BOOTMUX.SYS", R + header, "X", R + "\tdevice = boot mux e n d \t "}, ""},
		{"END followed by one more character",
		 {"DEVICE=BOOTMUX.SYS", header, "DEVICE=BOOTMUX END.", "DEVICE=BOOTMUX ENDX"}, {},
		 "RASK: there's no \"BOOTMUX END\" line in your CONFIG.SYS file!"},
		{"a line cut short inside a key word",
		 {"DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMU", header, "DEVICE=BOOTMUX EN", end},
		 {R + "DEVICE=BOOTMUX.SYS", "DEVICE=BOOTMU", R + header, R + "DEVICE=BOOTMUX EN", R + end},
		 ""},
		{"bytes 80h and up are not letters",
		 {"DEVICE=\x82" "BOOTMUX.SYS", "DEVICE=BOOTMUX\x82\"A\"", header, "\xE9", end},
		 {R + "DEVICE=\x82" "BOOTMUX.SYS", R + "DEVICE=BOOTMUX\x82\"A\"", R + header, "\xE9", R + end},
		 ""},
	};
	for (const Case &c : cases) {
		FakeReset();
		Put(crlf(c.in));
		int status = RunRask({"1"});
		if (c.out.empty()) {
			EXPECT_EQ(status, 4) << c.name;
			EXPECT_EQ(Dos.out, Msg(c.msg)) << c.name;
		} else {
			EXPECT_EQ(status, 0) << c.name << Dos.out;
			EXPECT_EQ(Get(Sys), crlf(c.out)) << c.name;
		}
	}

	// A mark typed with blanks and tabs inside comes off up to its seventh
	// character that is neither.
	FakeReset();
	Put(crlf({"R E M\t{ ! ! }FILES=30", " rem{!! } X", "REM{!!", "REM {!}X"}));
	EXPECT_EQ(RunRask({"remove"}), 0);
	EXPECT_EQ(Get(Sys), crlf({"FILES=30", " X", "REM{!!", "REM {!}X"}));
}

}  // namespace
