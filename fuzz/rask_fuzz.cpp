// RASK's whole run over the in-memory DOS. The input is
//   byte 0     the argument: low four bits N, 0 for "remove", 1 to 15 for that number;
//              high four bits its form: 1 none (the usage screen), 2 "/?" (the same),
//              3 "remove" with its first four letters in upper case where N has a 1
//              bit, 4 " \t+N" and a letter after it, 5 N + 65536, 6 "-N" (refused),
//              7 N, then "/?" as a second argument; any other value: as N says
//   byte 1     obstacles: 1 no CONFIG.SYS, 2 CONFIG.SYS read-only, 4 a CONFIG.BAK,
//              8 CONFIG.BAK read-only, 16 a stale CONFIG.$$$, 32 memory for the table
//              of 55,400 bytes and bytes 4 and 5 (little-endian) modulo 600, 64 a
//              disk that holds only bytes 4 and 5 more, 128 writes that do not fit
//              on that disk take nothing (as MS-DOS does), not as much as fits
//   bytes 2, 3 the file operations of the run that fail (counted from 1; 0: none)
//   bytes 4, 5 the memory under obstacle 32, the free disk space under obstacle 64
//   the rest   the bytes of CONFIG.SYS.
// Checked: after every change to the files the whole old or the whole new content
// is on disk as CONFIG.SYS, CONFIG.BAK or CONFIG.$$$, and CONFIG.SYS is missing or
// holds the one or the other whole (but while the last resort writes it directly);
// the status, the messages and the files agree; every failure of the write ends
// with the line that says CONFIG.SYS is unchanged, and it is, or with the line that
// names CONFIG.$$$; a read-only CONFIG.BAK and a stale CONFIG.$$$ are never touched;
// the usage screen and a refused argument touch no file.
// Without obstacles and faults, the run's status, message and new CONFIG.SYS
// are the ones that a reading of the file of this target's own (Expected)
// gives; a successful run leaves the exact old bytes in CONFIG.BAK, and a
// block run repeated after RASK remove gives the same file (for files that one
// RASK remove leaves without marks).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/rask/fakedos.h"

namespace {

const std::string Sys = "CONFIG.SYS", Bak = "CONFIG.BAK", Tmp = "CONFIG.$$$";
const std::string Warn = "\nRASK: unable to create CONFIG.BAK file.\n";
const std::string Create = "\nRASK: unable to create new CONFIG.SYS file.\n";
const std::string Write = "\nRASK: error occurred while writing new CONFIG.SYS file.\n";
const std::string Kept = "\nRASK: your new CONFIG.SYS file is in C:\\CONFIG.$$$ -- copy it to C:\\CONFIG.SYS.\n";
const std::string Same = "\nRASK: your CONFIG.SYS file is unchanged.\n";
const std::string Invalid = "\nRASK: invalid selection block number specified!\n";

[[noreturn]] void Finding(const char *what)
{
	fprintf(stderr, "rask_fuzz: %s\nconsole output:%s\n", what, Dos.out.c_str());
	abort();
}

void Expect(bool ok, const char *what)
{
	if (!ok)
		Finding(what);
}

bool Holds(const std::string &name, const std::string &data)
{
	auto it = Dos.files.find(name);
	return it != Dos.files.end() && it->second.data == data;
}

bool OnDisk(const std::string &data) { return Holds(Sys, data) || Holds(Bak, data) || Holds(Tmp, data); }

bool OnlyCrLf(const std::string &s)
{
	for (size_t i = 0; i < s.size(); i++) {
		if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))
			return false;
		if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
			return false;
	}
	return true;
}

bool EndsWith(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What a run on CONFIG.SYS alone must give, worked out here apart from RASK's
// code, line by line as the manual tells it: the status, the message and the
// new file.
struct Outcome {
	int status;
	std::string msg, file;
};

// A line's squeezed form: blanks and tabs out, letters in upper case.
std::string Squeezed(const std::string &l)
{
	std::string s;
	for (char c : l)
		if (c != ' ' && c != '\t')
			s += (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
	return s;
}

bool Starts(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

std::string In(const std::string &text) { return "\nRASK: " + text + " in your CONFIG.SYS file!\n"; }

Outcome Expected(const std::string &arg, const std::string &data)
{
	if (arg != "remove" && std::stoi(arg) > 14)
		return {1, Invalid, ""};
	// DOS text: CR bytes out, Ctrl-Z ends it, LF ends a line (a last one
	// without LF too), a NUL ends a line's text.
	std::string text;
	for (char c : data.substr(0, data.find('\x1A')))
		if (c != '\r')
			text += c;
	std::vector<std::string> lines;
	for (size_t at = 0; at < text.size();) {
		size_t lf = std::min(text.find('\n', at), text.size());
		std::string l = text.substr(at, lf - at);
		l = l.substr(0, l.find('\0'));
		// 150 characters or more are too many, but for a line that begins
		// with the mark exactly, which may have 157.
		if (l.size() >= 150 && (l.size() > 157 || l.compare(0, 8, "REM {!!}") != 0))
			return {2, "\nRASK: line " + std::to_string(lines.size() + 1) +
				   " in your CONFIG.SYS file is too long for me to process...\n", ""};
		lines.push_back(l);
		if (lines.size() == 350)
			return {3, "\nRASK: your CONFIG.SYS file has more lines than I can handle...\n", ""};
		at = lf + 1;
	}
	// One mark off every line: all up to its seventh character that is no
	// blank or tab, when those seven spell REM{!!} in any case.
	for (auto &l : lines) {
		size_t k = 0, seen = 0;
		for (; k < l.size() && seen < 7; k++)
			if (l[k] != ' ' && l[k] != '\t') {
				char c = l[k] >= 'a' && l[k] <= 'z' ? (char)(l[k] - 32) : l[k];
				if (c != "REM{!!}"[seen])
					break;
				seen++;
			}
		if (seen == 7)
			l = l.substr(k);
	}
	auto file = [&] {
		std::string s;
		for (auto &l : lines)
			s += l + "\r\n";
		return s;
	};
	if (arg == "remove")
		return {0, "", file()};

	// Block mode. Up to the END line (to the last line without one) no line
	// may still bear a mark; the driver line is the first DEVICE= line that
	// names BOOTMUX.SYS; after it, headers count the blocks, and the headers,
	// every other DEVICE=BOOTMUX line and the lines of the other blocks are
	// marked; after END only the DEVICE=BOOTMUX lines.
	const int sel = std::stoi(arg);
	const std::string mark = "REM {!!}";
	const Outcome ran = {4, "\nRASK: you have already ran RASK on your CONFIG.SYS -- run RASK REMOVE.\n", ""};
	size_t i = 0;
	for (;; i++) {
		if (i == lines.size())
			return {4, In("there's no BOOTMUX.SYS line"), ""};
		std::string s = Squeezed(lines[i]);
		if (Starts(s, "REM{!!}"))
			return ran;
		if (Starts(s, "DEVICE=") && s.find("BOOTMUX.SYS") != std::string::npos)
			break;
	}
	lines[i] = mark + lines[i];
	int block = 0;
	bool end = false;
	for (i++; i < lines.size(); i++) {
		std::string s = Squeezed(lines[i]);
		if (end) {
			if (Starts(s, "DEVICE=BOOTMUX"))
				lines[i] = mark + lines[i];
			continue;
		}
		if (Starts(s, "REM{!!}"))
			return ran;
		end = s == "DEVICE=BOOTMUXEND";
		if (Starts(s, "DEVICE=BOOTMUX\""))
			block++;
		if (Starts(s, "DEVICE=BOOTMUX") || (block > 0 && block != sel))
			lines[i] = mark + lines[i];
	}
	if (block < sel)
		return {4, In("there is no selection block " + std::to_string(sel)), ""};
	if (!end)
		return {4, In("there's no \"BOOTMUX END\" line"), ""};
	return {0, "", file()};
}

// A run on CONFIG.SYS alone; its status, and the new file when it succeeds.
int CleanRun(const std::string &arg, const std::string &in, std::string *out)
{
	FakeReset();
	Dos.files[Sys] = FakeFile{in, false};
	int status = RunRask({arg});
	*out = status == 0 ? Dos.files[Sys].data : "";
	return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 6)
		return 0;
	const int num = data[0] & 15;
	const std::string arg = num == 0 ? "remove" : std::to_string(num);
	const uint8_t obst = data[1];
	const std::string in((const char *)data + 6, size - 6);

	// The argument in the form the input chooses, and what it means: the
	// same run as mode, the usage screen or a refusal.
	const int form = data[0] >> 4;
	std::vector<std::string> args = {arg};
	std::string mode = arg;
	enum { Means, Usage, Refused } meaning = Means;
	switch (form) {
	case 1: args = {}; meaning = Usage; break;
	case 2: args = {"/?"}; meaning = Usage; break;
	case 3:
		args = {"remove"};
		for (int i = 0; i < 4; i++)
			if (num >> i & 1)
				args[0][i] = (char)(args[0][i] - 32);
		mode = "remove";
		break;
	case 4: args = {" \t+" + arg + "x"}; break;
	case 5: args = {std::to_string(num + 65536)}; break;
	case 6: args = {"-" + arg}; meaning = Refused; break;
	case 7: args = {arg, "/?"}; break;
	}
	if ((form == 4 || form == 5) && num == 0)
		meaning = Refused;   // "+removex" and 65536 are no selection numbers
	if (meaning != Means) {
		// The usage screen comes with a key between its pages.
		FakeReset();
		Dos.files[Sys] = FakeFile{in, false};
		const auto before = Dos.files;
		const int status = RunRask(args);
		Expect(status == 1, "the usage screen or a refused argument without status 1");
		Expect(Dos.log.empty() && Dos.files == before, "the usage screen or a refused argument touched a file");
		if (meaning == Usage)
			Expect(Dos.keys == 1 && Dos.out.rfind("\n\xC4", 0) == 0, "no usage screen");
		else
			Expect(Dos.out == Invalid, "a refused argument without its message");
		return 0;
	}

	// The new content, where there is one, from a run without obstacles, as
	// this target works it out.
	std::string expectNew;
	const int clean = CleanRun(mode, in, &expectNew);
	const Outcome want = Expected(mode, in);
	Expect(clean == want.status, "the status is not the one the file calls for");
	Expect(Dos.out == want.msg, "the message is not the one the file calls for");
	Expect(expectNew == want.file, "the new CONFIG.SYS is not the one the file calls for");
	if (clean == 0) {
		Expect(Holds(Bak, in), "CONFIG.BAK does not hold the exact old bytes");
		Expect(OnlyCrLf(expectNew), "the new CONFIG.SYS has a line end other than CR LF");
		if (mode != "remove") {
			std::string removed, again, plain, plainer;
			Expect(CleanRun("remove", expectNew, &removed) == 0, "RASK remove fails on RASK's own output");
			Expect(OnlyCrLf(removed), "RASK remove writes a line end other than CR LF");
			Expect(CleanRun(mode, removed, &again) == 0, "the block run fails after RASK remove");
			// Each run takes one mark off every line, so a file that keeps marks
			// after one RASK remove (a line marked twice where the block run does
			// not look, after the END line) changes with every run.
			if (CleanRun("remove", in, &plain) == 0 && CleanRun("remove", plain, &plainer) == 0 &&
			    plain == plainer)
				Expect(again == expectNew, "the block run after RASK remove gives another file");
		}
	}

	FakeReset();
	if (!(obst & 1))
		Dos.files[Sys] = FakeFile{in, (obst & 2) != 0};
	if (obst & 4)
		Dos.files[Bak] = FakeFile{"older backup", (obst & 8) != 0};
	if (obst & 16)
		Dos.files[Tmp] = FakeFile{"stale", false};
	if (obst & 32)   // memory about as much as the table needs, more or less
		Dos.tableRoom = (uint16_t)(55400 + (data[4] | data[5] << 8) % 600);
	if (obst & 64)
		Dos.diskFree = data[4] | data[5] << 8;
	Dos.wholeWrites = (obst & 128) != 0;
	for (int k : {data[2], data[3]})
		if (k)
			Dos.failOps.insert(k);
	const auto before = Dos.files;
	const bool hadSys = !(obst & 1);

	bool direct = false;   // the last resort writes CONFIG.SYS itself
	Dos.check = [&] {
		if (hadSys && !OnDisk(in) && !(clean == 0 && OnDisk(expectNew)))
			Finding("neither the old nor the new content is whole on disk");
		direct = direct || Dos.log.back() == "create CONFIG.SYS";
		if (!direct && Dos.files.count(Sys) && !Holds(Sys, in) && !(clean == 0 && Holds(Sys, expectNew)))
			Finding("CONFIG.SYS is cut");
	};
	const int status = RunRask(args);
	Dos.check = nullptr;
	bool deleteFailed = false;
	for (int k : Dos.failOps)
		deleteFailed = deleteFailed || (k <= (int)Dos.ops.size() && Dos.ops[k - 1] == OpDelete);

	const bool oldSafe = Holds(Sys, in) || Holds(Bak, in);
	const bool warned = Dos.out.compare(0, Warn.size(), Warn) == 0;
	std::string rest = Dos.out.substr(warned ? Warn.size() : 0);
	if ((obst & 12) == 12)
		Expect(Holds(Bak, "older backup") && Dos.files[Bak].readOnly, "a read-only CONFIG.BAK changed");
	if (obst & 16)
		Expect(Holds(Tmp, "stale"), "a stale CONFIG.$$$ changed");
	for (auto &f : Dos.files)
		Expect(f.first == Sys || f.first == Bak || f.first == Tmp, "a file of another name appeared");

	switch (status) {
	case 0:
		Expect(clean == 0 && Holds(Sys, expectNew), "status 0 without the new CONFIG.SYS");
		Expect(rest.empty(), "status 0 with an error message");
		if (!warned)
			Expect(Holds(Bak, in), "no warning, yet CONFIG.BAK lacks the old content");
		break;
	case 6:
	case 255:
		if (status == 6 && EndsWith(rest, Kept)) {
			rest.resize(rest.size() - Kept.size());
			// CONFIG.SYS is gone: its direct write was cut and deleted (a
			// CONFIG.SYS is left only where that deletion failed, and its
			// bytes may then equal the old ones, when the cut came just there).
			Expect(Holds(Tmp, expectNew) && (!Dos.files.count(Sys) || deleteFailed),
			       "CONFIG.$$$ named although CONFIG.SYS is there or CONFIG.$$$ lacks the new content");
			Expect(warned || Holds(Bak, in), "CONFIG.$$$ named, and the old content lost without a warning");
		} else {
			Expect(EndsWith(rest, Same), "a failed write without the line that says CONFIG.SYS is unchanged");
			rest.resize(rest.size() - Same.size());
			Expect(Dos.files.count(Sys) && Dos.files[Sys] == before.at(Sys), "CONFIG.SYS said unchanged, and it is not");
			Expect(!Dos.files.count(Tmp) || (obst & 16) || deleteFailed, "a CONFIG.$$$ of this run left behind");
		}
		Expect(rest == Create || rest == Write, "status 6 or 255 without its message");
		Expect(status == 6 || rest == Write, "status 255 without the write error");
		Expect(oldSafe || EndsWith(Dos.out, Kept), "the old content lost without a word");
		break;
	default:
		// Refused before the write, or for a fault in the read: nothing changed.
		Expect(Dos.files == before, "a failed run changed the files");
		Expect(status == clean || status == 1 || status == 3, "a status the clean run did not give");
	}
	return 0;
}
