#include "dos4.h"

#include <cstring>

namespace {

const char CR = '\r', LF = '\n', TAB = '\t';

struct Com {
	const char *name;
	char letter;
};
const Com ComTab[] = {
	{"BUFFERS", 'B'}, {"BREAK", 'C'}, {"DEVICE", 'D'}, {"FILES", 'F'}, {"FCBS", 'X'},
	{"LASTDRIVE", 'L'}, {"MULTITRACK", 'M'}, {"DRIVPARM", 'P'}, {"STACKS", 'K'},
	{"COUNTRY", 'Q'}, {"SHELL", 'S'}, {"INSTALL", 'I'}, {"IFS", 'J'}, {"CPSW", 'W'},
	{"COMMENT", 'Y'}, {"REM", '0'}, {"SWITCHES", '1'},
};

bool OrgDelim(unsigned char c) { return c == ' ' || c == TAB || c == '=' || c == ',' || c == ';'; }
bool Delim(unsigned char c) { return c == '/' || c == 0 || OrgDelim(c); }

// ORGANIZE (SYSINIT2.ASM), its labels kept: the buffer is compressed in
// place, SI reading and DI writing, CX the bytes still to read; running out
// of bytes anywhere ends it.
struct Org {
	std::string b;
	size_t si = 0, di = 0, cx = 0;
	int level = 0;   // COM_Level: inside quotes
	int cmmt = 0;    // COMMENT= characters
	unsigned char cmmt1 = 0, cmmt2 = 0;
	unsigned char al = 0;
	bool inStep = true;   // every line of the output comes from the same line of the input

	unsigned char At(size_t i) const { return i < b.size() ? (unsigned char)b[i] : 0; }
	bool Get2()
	{
		if (cx == 0)
			return false;
		al = At(si++);
		cx--;
		return true;
	}
	void Sto(unsigned char c) { b[di++] = (char)c; }
	// Skip_Comment: true (ZF) when a comment was skipped to its LF; *end
	// when the bytes ran out.
	bool SkipComment(bool *end)
	{
		*end = cx == 0;
		if (*end || level != 0 || cmmt < 1 || cmmt1 != At(si))
			return false;
		if (cmmt == 2 && cmmt2 != At(si + 1))
			return false;
		for (;;) {
			if (cx == 0) {
				*end = true;
				return false;
			}
			al = At(si++);
			cx--;
			if (al == LF)
				return true;
		}
	}
	void Run();
};

#define GET2() do { if (!Get2()) return; } while (0)
#define SKIPC(label) do { bool e_; bool z_ = SkipComment(&e_); if (e_) return; if (z_) goto label; } while (0)

void Org::Run()
{
	char ind = 0;
Org1:
	SKIPC(End_Commd_Line);
	GET2();
	if (al == LF)
		goto End_Commd_Line;
	if (al <= ' ')
		goto Org1;
	goto Findit;
End_Commd_Line:
	Sto(al);
	level = 0;
	goto Org1;
Findit: {
	size_t bp = si - 1;
	for (const Com &c : ComTab) {
		size_t n = strlen(c.name), k = 0;
		while (k < n && At(bp + k) == (unsigned char)c.name[k])
			k++;
		if (k < n)
			continue;
		unsigned char nx = At(bp + n);
		if (nx == CR || nx == LF || Delim(nx)) {
			ind = c.letter;
			goto GotCom;
		}
	}
	Sto('Z');
	do
		GET2();
	while (al != LF);
	goto End_Commd_Line;
}
GotCom:
	Sto((unsigned char)ind);
	for (;;) {   // ORG2: the rest of the command's name, up to a delimiter
		GET2();
		if (al == LF || al == CR) {
			si--;
			cx++;
			break;
		}
		if (Delim(al))
			break;
	}
	if (ind == 'Y')
		goto Get_Cmt_Token;
	if (ind == 'I' || ind == 'D' || ind == 'J' || ind == 'S')
		goto Org_file;
	if (ind == '1')
		goto Org_Switch;
	goto Org4;
Org_Switch:
	SKIPC(End_Commd_Line);
	GET2();
	if (OrgDelim(al))
		goto Org_Switch;
	inStep &= al != LF;   // the next line is read as this one's rest
	Sto(al);
	goto Org5;
Org_file:
	SKIPC(Org_Put_Zero);
	GET2();
	if (Delim(al))
		goto Org_file;
	inStep &= al != LF;   // the next line is read as a file name
	Sto(al);
Org_Copy_File:
	SKIPC(Org_Put_Zero);
	GET2();
	if (al == '/')
		goto End_File_slash;
	Sto(al);
	if (Delim(al))
		goto End_Copy_File;
	if (al > ' ')
		goto Org_Copy_File;
	goto End_Copy_File;
Get_Cmt_Token:
	GET2();
	if (al == ' ' || al == TAB || al == '=')
		goto Get_Cmt_Token;
	inStep &= al != LF;   // the next line is skipped with this one
	if (al == CR || al == LF)
		goto Get_Cmt_End;
	cmmt1 = al;
	cmmt = 1;
	GET2();
	if (al == ' ' || al == TAB || al == CR)
		goto Get_Cmt_End;
	if (al == LF)
		goto End_Commd_Line;
	cmmt2 = al;
	cmmt++;
Get_Cmt_End:
	do
		GET2();
	while (al != LF);
	goto End_Commd_Line;
Org_Put_Zero:
	Sto(0);
	goto End_Commd_Line;
End_File_slash:
	Sto(0);
	Sto(al);
	goto Org5;
End_Copy_File:
	b[di - 1] = 0;
	if (al == LF)
		goto End_Commd_Line;
	goto Org5;
Org4:
	SKIPC(End_Commd_Line);
	GET2();
	if (OrgDelim(al))
		goto Org4;
	goto Org51;
Org5:
	SKIPC(End_Commd_Line);
	GET2();
Org51:
	Sto(al);
	if (al == '"') {
		level = level ? 0 : 1;
		goto Org5;
	}
	if (al > ' ')
		goto Org5;
	if (al == LF)
		goto Org1;
	goto Org5;
}

// Chk_XMAEM (SYSCONF.ASM): the name's last part, after its last \ or :,
// begins with the 9 bytes XMAEM.SYS (the NUL is not compared).
bool IsXmaem(const std::string &b, size_t name)
{
	size_t e = name;
	while (e < b.size() && b[e] != 0)
		e++;
	size_t s = e;
	for (;;) {
		if (s == 0)
			break;
		s--;
		if (b[s] == '\\' || b[s] == ':') {
			s++;
			break;
		}
		if (s == name)
			break;
	}
	return b.compare(s, 9, "XMAEM.SYS") == 0;
}

}  // namespace

// MAPCASE: the text DOS read, upper case.
static std::string Read(const std::string &file)
{
	std::string b = file.substr(0, file.find('\x1a')) + "\r\n";
	for (char &c : b)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 32);
	return b;
}

std::string Dos4Behind(const std::string &file, size_t n)
{
	std::string b = Read(file);
	return n < b.size() ? b.substr(n) : std::string();
}

static Org Organize(const std::string &file)
{
	Org o;
	o.b = Read(file);
	o.cx = o.b.size();
	o.Run();
	return o;
}

bool Dos4InStep(const std::string &file) { return Organize(file).inStep; }

std::string Dos4Buffer(const std::string &file, bool *inStep)
{
	Org o = Organize(file);
	if (inStep)
		*inStep = o.inStep;
	std::string buf = o.b.substr(0, o.di);
	// Pass 0: every DEVICE= line naming XMAEM.SYS becomes the null command.
	for (size_t i = 0; i < buf.size(); i = buf.find(LF, i) + 1) {
		if (buf[i] == 'D' && IsXmaem(buf, i + 1))
			buf[i] = '\xff';
		if (buf.find(LF, i) == std::string::npos)
			break;
	}
	return buf;
}

long Dos4Pointer(const std::string &buf, int k)
{
	size_t i = 0;
	for (int n = 1; n < k; n++) {
		i = buf.find(LF, i);
		if (i == std::string::npos)
			return -1;
		i++;
	}
	return i < buf.size() && buf[i] == 'D' ? (long)i + 1 : -1;
}

std::string Dos4AtInit(std::string buf, long ptr)
{
	size_t e = buf.find('\0', (size_t)ptr);
	if (e != std::string::npos)
		buf[e] = ' ';
	return buf;
}
