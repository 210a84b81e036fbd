/*
 * Carries out RASK's file, memory and console calls on the global Dos, so that a test can set up
 * files and failures, run ProgMain and look at what is left. File calls pass through Faulty, which
 * counts them and picks the ones to fail; those that alter files end in Changed. Files and counts
 * last from run to run until FakeReset.
 */
#include "fakedos.h"

#include <csetjmp>
#include <cstring>

#include "../../platform/platform.h"
#include "../../rask/rask.h"

FakeDos Dos;

namespace {

struct Handle {
	std::string name;
	size_t pos = 0;
	bool open = false;
};
// A descriptor is an index into this list; entries stay after a close, so numbers are not reused
// before FakeReset.
std::vector<Handle> Handles;
std::jmp_buf ExitJump;
int ExitStatus;

// The room a file's bytes take goes back to the disk.
void Freed(const FakeFile &f)
{
	// A negative diskFree means no limit and must stay as it is.
	if (Dos.diskFree >= 0)
		Dos.diskFree += (long)f.data.size();
}

void Changed()
{
	if (Dos.check)
		Dos.check();
}

bool Faulty(FakeOp op)
{
	// The operation is recorded first, so both counts start at 1: failAt[OpWrite] = {2} fails the
	// second write, failOps = {2} the second operation of whatever kind.
	Dos.ops.push_back(op);
	return Dos.failAt[op].count(++Dos.calls[op]) || Dos.failOps.count((int)Dos.ops.size());
}

// "C:\CONFIG.SYS" to "CONFIG.SYS"; empty for anything else.
std::string Key(const char *dos)
{
	if ((dos[0] | 0x20) != 'c' || dos[1] != ':' || dos[2] != '\\')
		return "";
	std::string k = dos + 3;
	for (char &c : k)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 32);
	return k;
}

}  // namespace

void FakeReset()
{
	Dos = FakeDos();
	Handles.clear();
}

int RunRask(const std::vector<std::string> &args)
{
	std::vector<std::string> store = {"RASK"};
	store.insert(store.end(), args.begin(), args.end());
	std::vector<char *> argv;
	// Pointers are taken only once store is complete, as its growth would move the strings.
	for (auto &s : store)
		argv.push_back(s.data());
	argv.push_back(nullptr);
	if (setjmp(ExitJump) == 0)
		ExitStatus = ProgMain((int)store.size(), argv.data()) & 0xFF;
	for (auto &h : Handles)
		h.open = false;
	return ExitStatus;
}

int FOpen(const char *name, FMode mode)
{
	std::string k = Key(name);
	auto it = Dos.files.find(k);
	if (mode == FmRead) {
		Dos.log.push_back("open " + k);
		if (Faulty(OpOpen) || it == Dos.files.end())
			return -1;
	} else {
		Dos.log.push_back("create " + k);
		if (Faulty(OpCreate) || k.empty())
			return -1;
		if (it != Dos.files.end() && (mode == FmCreateNew || it->second.readOnly))
			return -1;
		if (it != Dos.files.end())
			Freed(it->second);
		// A fresh entry truncates the file; its old bytes were given back just above.
		Dos.files[k] = FakeFile();
		Changed();
	}
	Handles.push_back({k, 0, true});
	return (int)Handles.size() - 1;
}

int FRead(int fd, char *buf, unsigned n)
{
	if (Faulty(OpRead))
		return -1;
	Handle &h = Handles.at(fd);
	const std::string &d = Dos.files.at(h.name).data;
	size_t m = std::min<size_t>(n, d.size() - h.pos);
	memcpy(buf, d.data() + h.pos, m);
	h.pos += m;
	return (int)m;
}

unsigned FWrite(int fd, const char *buf, unsigned n)
{
	if (Faulty(OpWrite))
		return FError;
	Handle &h = Handles.at(fd);
	unsigned m = n;
	// With 10 bytes free, a write of 25 stores 10, or none under wholeWrites.
	if (Dos.diskFree >= 0 && (long)m > Dos.diskFree)
		m = Dos.wholeWrites ? 0 : (unsigned)Dos.diskFree;
	Dos.files.at(h.name).data.append(buf, m);
	if (Dos.diskFree >= 0)
		Dos.diskFree -= m;
	Changed();
	return m;
}

int FClose(int fd)
{
	// The handle is closed even when the call is made to fail.
	Handles.at(fd).open = false;
	return Faulty(OpClose) ? -1 : 0;
}

int FDelete(const char *name)
{
	std::string k = Key(name);
	Dos.log.push_back("delete " + k);
	auto it = Dos.files.find(k);
	if (Faulty(OpDelete) || it == Dos.files.end() || it->second.readOnly)
		return -1;
	Freed(it->second);
	Dos.files.erase(it);
	Changed();
	return 0;
}

int FRename(const char *from, const char *to)
{
	std::string a = Key(from), b = Key(to);
	Dos.log.push_back("rename " + a + " " + b);
	auto it = Dos.files.find(a);
	if (Faulty(OpRename) || it == Dos.files.end() || b.empty() || Dos.files.count(b))
		return -1;
	// Both steps come before Changed, so check never sees the file under two names or none.
	Dos.files[b] = it->second;
	Dos.files.erase(a);
	Changed();
	return 0;
}

// Exactly the room there is, so that the sanitizers of the fuzz build see
// any access past its end.
static std::vector<char> Table;

char *TblAlloc(uint16_t least, uint16_t *bytes)
{
	if (Dos.tableRoom < least)
		return nullptr;
	// The filler is not zero, so the table does not start out cleared.
	Table.assign(Dos.tableRoom, '\x55');
	*bytes = Dos.tableRoom;
	return Table.data();
}

void CopyN(char *dst, const char *src, uint16_t n)
{
	memmove(dst, src, n);
}

const char *SkipText(const char *p)
{
	// Stops at any byte up to 1Ah, NUL included, so the text must hold one. The cast keeps bytes
	// from 80h up as text where char is signed.
	while ((uint8_t)*p > 0x1A)
		p++;
	return p;
}

void ConOut(const char *text, unsigned n)
{
	Dos.out.append(text, n);
}

int ConKey()
{
	Dos.keys++;
	return 'x';
}

void Exit(int status)
{
	ExitStatus = status & 0xFF;
	std::longjmp(ExitJump, 1);
}
