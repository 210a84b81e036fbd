// The file and DOS's buffer of it, line by line in step: line k of the file
// is the line after the (k-1)-th LF of the buffer. DOS's copy is upper case
// and cut up, so titles and SET strings come from the file itself, and the
// buffer is only read for its command letters and line ends, and changed
// only by setting a command letter to '0' (REM), which every pass of DOS
// skips.
#include "bootmux.h"
#include "../rask/linekind.h"

char OwnLine[LineMax + 1];
char Titles[MaxBlocks][TitleMax + 1];
int16_t Blocks;
bool HasEnd;
uint16_t ListLen;

static const char LF = '\n';

// The file, read in pieces.
static int Fd;
static char Rd[256];
static uint16_t RdPos, RdLen;
static bool RdEnd;          // its end, or a Ctrl-Z, has been met
static uint16_t TextLen;    // bytes of text so far (DOS's offset of the next byte)

// The line in hand.
static char Line[LineMax + 1];   // CR bytes dropped, ended by a NUL (a NUL in the file ends it too)
static bool Cut;                 // longer than Line holds
static bool Blank;               // no byte above a blank: DOS makes it a lone LF
static char Word[40];            // the line's first bytes, from its first above a blank, as DOS has them
static uint16_t LfAt;            // DOS's offset of the LF that ends it

static int GetByte()
{
	if (RdPos == RdLen) {
		if (RdEnd)
			return -1;
		int n = FRead(Fd, Rd, sizeof Rd);
		if (n < 0)
			return -2;
		if (n == 0) {
			RdEnd = true;
			return -1;
		}
		RdPos = 0;
		RdLen = (uint16_t)n;
	}
	char c = Rd[RdPos++];
	if (c == 0x1A) {   // DOS reads no further
		RdEnd = true;
		RdPos = RdLen;
		return -1;
	}
	return (uint8_t)c;
}

// The next line: 1, or 0 at the end of the text, -1 on a read error, -2
// when the text is longer than DOS takes.
static int ReadLine()
{
	int c = GetByte();
	if (c < 0)
		return c == -1 ? 0 : -1;
	uint16_t n = 0, w = 0;
	bool ended = false;   // a NUL ends the text
	Cut = false;
	Blank = true;
	for (; c >= 0 && c != LF; c = GetByte()) {
		if (++TextLen > 0xFFF0)
			return -2;
		if (c > ' ')
			Blank = false;
		if (!Blank && w < sizeof Word - 2)
			Word[w++] = (char)c;
		if (c == '\r')
			continue;
		if (c == 0)
			ended = true;
		if (ended)
			continue;
		if (n < LineMax)
			Line[n++] = (char)c;
		else
			Cut = true;
	}
	if (c == -2)
		return -1;
	Line[n] = 0;
	// A line without its LF is the last: DOS puts CR LF after the text.
	LfAt = c == LF ? TextLen : (uint16_t)(TextLen + 1);
	Word[w++] = c == LF ? LF : '\r';
	Word[w] = 0;
	TextLen++;
	return 1;
}

// DOS's command letter for the line (its table and its test, SYSINIT2.ASM):
// a command's name, then a line end or a delimiter; 'Z' for none.
static const char ComTab[] =
	"\7BUFFERSB\5BREAKC\6DEVICED\5FILESF\4FCBSX\11LASTDRIVEL\12MULTITRACKM"
	"\10DRIVPARMP\6STACKSK\7COUNTRYQ\5SHELLS\7INSTALLI\3IFSJ\4CPSWW"
	"\7COMMENTY\3REM0\10SWITCHES1";

static bool IsDelim(char c)
{
	return c == '/' || c == 0 || c == ' ' || c == '\t' || c == '=' || c == ',' || c == ';';
}

static char Upper(char c)
{
	return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

static char DosLetter()
{
	for (const char *t = ComTab; *t; t += *t + 2) {
		int n = *t, k = 0;
		while (k < n && Upper(Word[k]) == t[1 + k])
			k++;
		if (k < n)
			continue;
		char c = Word[n];
		if (c == '\r' || c == LF || IsDelim(c))
			return t[1 + n];
	}
	return 'Z';
}

// COMMENT=x makes DOS take every later line that begins with x (in DOS's
// upper case) for a comment, and turn it into a lone LF. CmtNone: none;
// -1: not told, any line may be one.
enum { CmtNone = 0x100 };
static int CmtChar;

// From the COMMENT= line in Word, as SYSINIT reads it: the rest of the
// command's name up to a delimiter, then blanks, tabs and = skipped.
static void GetCmtChar()
{
	const char *p = Word + 1;
	while (*p != '\r' && *p != LF && !IsDelim(*p++))
		;
	while (*p == ' ' || *p == '\t' || *p == '=')
		p++;
	if (p >= Word + sizeof Word - 3)   // not among the bytes kept
		CmtChar = -1;
	else if (*p == '\r' || *p == LF)  // none given: the last one stays
		;
	else if ((uint8_t)*p <= ' ')       // may begin among a line's leading blanks
		CmtChar = -1;
	else
		CmtChar = (uint8_t)Upper(*p);
}

// A lone LF for a line that is not blank: a comment.
static bool IsComment()
{
	return CmtChar == -1 || (uint8_t)Upper(Word[0]) == CmtChar;
}

// The command letter DOS's copy has for the line is the one the file's line
// gives: XMAEM.SYS lines are 0FFh after the pre-scan, and MS-DOS 5 knows
// commands (DEVICEHIGH=, DOS=) whose letters 4.00 has not.
bool NewCommands;

static bool Known(uint8_t letter)
{
	char want = DosLetter();
	if (want == 'Z' && NewCommands)
		return letter == 0xFF || (letter >= '0' && letter <= '9') || (letter >= 'A' && letter <= 'Z');
	return letter == (uint8_t)want || (letter == 0xFF && want == 'D');
}

// The common part and the chosen block run (and the lines after the END
// line): their SET strings are listed, the other blocks' lines taken out.
static bool Runs(int16_t blk)
{
	return blk == 0 || blk == SelBlock;
}

// "DEVICE=BOOTMUX SET NAME=value": the entry into the list, or a warning.
static void AddSet(uint16_t k)
{
	const char *p = Line;
	p += SqzCmp(p, "DEVICE=BOOTMUX", 14);
	while (*p == ' ' || *p == '\t')
		p++;
	if ((p[0] | 0x20) != 's' || (p[1] | 0x20) != 'e' || (p[2] | 0x20) != 't' ||
	    (p[3] != ' ' && p[3] != '\t' && p[3] != 0))
		return;
	for (p += 3; *p == ' ' || *p == '\t'; p++)
		;
	const char *e = p;
	while (*e)
		e++;
	while (e > p && (e[-1] == ' ' || e[-1] == '\t'))
		e--;
	uint16_t n = (uint16_t)(e - p);
	const char *eq = p;
	while (eq < e && *eq != '=')
		eq++;
	const char *why = 0;
	if (Cut || n >= 80)
		why = "of 80 characters or more";
	else if (eq == e)
		why = "without =";
	else if (eq == p)
		why = "without a name";
	else if (ListLen + n + 2 > ListMax)
		why = "beyond the list's room";
	if (why) {
		Say("line %u: SET string %s left out", k, why);
		return;
	}
	for (const char *q = p; q < e; q++) {
		char c = *q;
		if (q < eq && c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
		MuxList[ListLen++] = c;
	}
	MuxList[ListLen++] = 0;
}

uint16_t OutAt[MaxOut];
uint16_t Pending;

int WalkCfg(int pass, const char *name, uint16_t seg, uint16_t own)
{
	Pending = 0;
	Fd = FOpen(name, FmRead);
	if (Fd < 0)
		return -1;
	RdPos = RdLen = TextLen = 0;
	RdEnd = false;
	uint16_t at = 0, k = 0;      // the buffer's line, its number
	int16_t blk = 0;             // the block the line is in (0: common part)
	bool tail = false;           // after the END line
	CmtChar = CmtNone;
	int r;
	while ((r = ReadLine()) > 0) {
		k++;
		// The buffer's line ends at or before the file's (DOS only makes
		// lines shorter), which bounds every read of it.
		uint16_t lf = at;
		while (lf < LfAt && MemGetB(seg, lf) != LF)
			lf++;
		uint8_t letter = MemGetB(seg, at);
		if (MemGetB(seg, lf) != LF)
			break;
		if (Blank ? letter != LF : letter == LF ? !IsComment() : !Known(letter))
			break;
		if (letter == 'Y')
			GetCmtChar();
		if (k == own) {
			if (!IsDriver(Line))
				break;
			if (pass == WkScan) {
				for (int i = 0; i <= LineMax; i++)
					OwnLine[i] = Line[i];
			}
		} else if (k > own) {
			int kind = KindOf(Line);
			bool out = !Runs(blk);
			if (tail) {
				out = kind != LkOther;
			} else if (kind == LkEnd) {
				HasEnd = tail = true;
				out = true;
			} else if (kind == LkHeader) {
				blk++;
				if (pass == WkScan) {
					Blocks = blk;
					if (blk <= MaxBlocks) {
						// The title: from the quote to the next one, or to
						// the end of the line, trailing blanks dropped.
						const char *p = Line;
						while (*p != '"')
							p++;
						char *t = Titles[blk - 1];
						int n = 0;
						for (p++; *p && *p != '"' && n < TitleMax; p++)
							t[n++] = *p;
						if (!*p)
							while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t'))
								n--;
						t[n] = 0;
					}
				}
				out = true;
			} else if (kind == LkDirective) {
				out = true;
			} else if (blk != 0 && pass == WkApply && (letter == 'B' || letter == 0xFF)) {
				Say("line %u runs in every block, before any driver: move it out of the blocks", k);
			}
			if (pass == WkApply) {
				if (kind == LkDirective && (tail || Runs(blk)) && !Skip)
					AddSet(k);
				if (StepOut(Line, at, lf, letter, out)) {
					if (Pending == MaxOut) {
						r = -3;
						break;
					}
					OutAt[Pending++] = at;
				}
			}
		}
		at = (uint16_t)(lf + 1);
	}
	FClose(Fd);
	if (r < 0)
		return r;
	if (r > 0)
		return k;
	return k < own ? (int)k + 1 : 0;
}
