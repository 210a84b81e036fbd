// The CONFIG.SYS line store: reads the file into a table of lines and
// writes the table back, keeping the old file as CONFIG.BAK.
#include "rask.h"
#include "../platform/platform.h"

int16_t CfgCount;

static const char CfgSys[] = "C:\\CONFIG.SYS";
static const char CfgBak[] = "C:\\CONFIG.BAK";
static const char CfgTmp[] = "C:\\CONFIG.$$$";
static const char CantCreate[] = "unable to create new " CFGFILE ".";
static const char WriteErr[] = "error occurred while writing new " CFGFILE ".";
static const char NotChanged[] = "your " CFGFILE " is unchanged.";

// The table. A line is read into it MarkLen bytes past the end of the line
// before it, so that a mark is put in front of it where it lies, and the
// NUL after it is kept, so that it is used where it lies; a byte more
// follows, so that its CR LF fits when the table becomes the new file. A
// marked line as read that is longer than LineMax moves into the room
// before it: its own mark is room enough. A run that only takes marks off
// leaves no room for a mark. So no line takes more than EntryMax bytes of
// the table.
static char *Tbl, *TblEnd;

// Every line, where it lies and its length, so that none is measured again.
static char *Text[MaxSlots];
static uint8_t Len[MaxSlots];

// Hands over line i where it lies, ended by a NUL; returns its length.
int GetLine(int i, char **text)
{
	*text = Text[i];
	return Len[i];
}

// Line i becomes the len characters at text, which lie in its room in the
// table and end where the line ends: the line without characters at its
// front, or with the mark in the MarkLen bytes before it.
void SetLine(int i, const char *text, int len)
{
	Text[i] = (char *)text;
	Len[i] = (uint8_t)len;
}

// Text-mode input: CR bytes vanish and Ctrl-Z ends the file.
static const char *InPos, *InEnd;   // the next byte to read, the end of the data
static int InFd;

NORETURN static void StopRead(int status, const char *msg, int d = 0)
{
	FClose(InFd);
	Fail(status, msg, d);
}

// The count of a line's characters stops at TooLong, so that no line, however
// long, can make it wrap.
int CountLen(int len, int n)
{
	return n < TooLong - len ? len + n : TooLong;
}

// Reads the next line to text, straight from the input, a run of text at a
// time, and ends it with a NUL. The input is read from low on, when what
// was read is used up. Returns the line's length (at most TooLong; text
// keeps what fits of it in SlotWidth - 1 bytes), or -1 when no line is left.
static int ReadLine(char *text, char *low)
{
	int len = -1;       // no line yet: the input may end first
	bool cut = false;   // a NUL ends the text; the rest of the line is dropped
	for (;;) {
		if (InPos == InEnd) {
			// A read error is not taken for the end: nothing read so far
			// may be written back. A read that takes less than asked for
			// has met the end of the file, which stands in the input as a
			// Ctrl-Z, so that it ends this line and every later one
			// without another read. A stop byte follows the data.
			unsigned want = (unsigned)(TblEnd - low) - 2;
			if (want > PieceMax)
				want = PieceMax;
			int n = FRead(InFd, low, want);
			if (n < 0)
				StopRead(1, "can't read C:\\" CFGFILE "!");
			if ((unsigned)n < want)
				low[n++] = 0x1A;
			low[n] = 0;   // ends the last run of text
			InPos = low;
			InEnd = low + n;
		}
		const char *run = InPos;
		char c = *run;
		if (c == 0x1A)
			break;   // left unread, it ends every later line at once too
		InPos++;
		if (c == '\r')
			continue;
		if (len < 0)
			len = 0;
		if (c == '\n')
			break;
		if (c == 0)
			cut = true;
		if (cut)
			continue;
		// A run of text: c and every byte after it above 1Ah. The byte
		// after the data ends it too.
		const char *p = SkipText(run + 1);
		int n = (int)(p - run);
		InPos = p;
		int room = SlotWidth - 1 - len;
		if (room > 0)
			CopyN(text + len, run, (uint16_t)(n < room ? n : room));
		len = CountLen(len, n);
		if (p[0] == '\r' && p[1] == '\n') {   // how most lines end
			InPos = p + 2;
			break;
		}
	}
	// Without a line the NUL goes into the room before text.
	text[len] = 0;
	return len;
}

// The input is read into the table, above the lines stored: as much at a
// time as fits (the file whole where memory allows), but no nearer to the
// line in hand than its longest form and, for each line still to come, 9
// bytes (a line takes at most its length and 10 bytes of the table, and at
// least its length and its LF of the input), so that the lines stored never
// reach input not yet read (Ahead). With TblNeed bytes every file that the
// table can hold is read, in smaller pieces the less memory there is; the
// result is the same.
void ReadCfg()
{
	uint16_t bytes;
	Tbl = TblAlloc(TblNeed, &bytes);
	if (!Tbl)
		Fail(3, "not enough memory for your " CFGFILE "...");
	TblEnd = Tbl + bytes;
	InFd = FOpen(CfgSys, FmRead);
	if (InFd < 0)
		Fail(1, "can't open C:\\" CFGFILE "!");
	InPos = InEnd;   // nothing read yet
	const int room = SelBlock == RemoveMode ? 0 : MarkLen;   // for a mark
	int i = 0;
	for (char *text = Tbl + MarkLen;; i++) {
		int len = ReadLine(text, text + SlotWidth + Ahead * (MaxSlots - i));
		if (len < 0)
			break;
		Text[i] = text;
		Len[i] = (uint8_t)len;
		if (len > LineMax) {
			// A line this program remarked may be longer by its mark, and
			// moves into the room before it.
			if (len == TooLong || !HasPrefix(text, Mark))
				StopRead(2, "line %d in your " CFGFILE " is too long for me to process...",
					 i + 1);
			if (room) {
				Text[i] = text - MarkLen;
				CopyN(text - MarkLen, text, (uint16_t)(len + 1));
			}
		}
		if (i == MaxSlots - 1)
			StopRead(3, "your " CFGFILE " has more lines than I can handle...");
		text = Text[i] + len + 2 + room;
	}
	CfgCount = (int16_t)i;
	FClose(InFd);
}

// The new file, made once in the table: the lines in order, each with CR
// LF. Each line moves down or stays, as none takes less room in the table
// than it does in the file.
static unsigned ImgLen;

static void MakeImg()
{
	char *out = Tbl;
	for (int i = 0; i < CfgCount; i++) {
		int len = Len[i];
		CopyN(out, Text[i], (uint16_t)len);
		out += len;
		*out++ = '\r';
		*out++ = '\n';
	}
	ImgLen = (unsigned)(out - Tbl);
}

// Writes the new file in one piece. Returns 0, or prints why not and
// returns the status: 6 when the file cannot be made or written, 255 when
// only its close fails. The status of a full disk is the one that a
// 512-byte buffer gives, which writes the file up to each multiple of 512
// and its last part at the close: 255 when the disk holds all but that last
// part. So when the disk took less than the whole file (or nothing, as
// MS-DOS does with a write that does not fit whole), the rest up to the
// last part is written too. After an error nothing more is written: its
// first part failed. A file that was made but not written whole is deleted.
static int WriteFile(const char *name, FMode mode)
{
	int fd = FOpen(name, mode);
	if (fd < 0) {
		Say(CantCreate);
		return 6;
	}
	unsigned n = FWrite(fd, Tbl, ImgLen);
	const unsigned last = (ImgLen - 1) & ~511u;   // where the last part begins
	const bool early = n == FError ? ImgLen > 512
		: n != ImgLen && n < last && FWrite(fd, Tbl + n, last - n) != last - n;
	if (FClose(fd) == 0 && n == ImgLen)
		return 0;
	FDelete(name);
	Say(WriteErr);
	return early ? 6 : 255;
}

// Ends the run with CONFIG.SYS as it was; the new content goes with CONFIG.$$$.
NORETURN static void Unchanged()
{
	Say(CantCreate);
	FDelete(CfgTmp);
	Fail(6, NotChanged);
}

// The new file is written whole as CONFIG.$$$ before CONFIG.SYS is
// touched; only renames follow, so no failure and no power cut leaves
// CONFIG.SYS cut or empty. The old CONFIG.BAK goes first: its room may be
// needed for the new file, as it was when CONFIG.SYS was written in place.
void WriteCfg()
{
	MakeImg();
	FDelete(CfgBak);
	int status = WriteFile(CfgTmp, FmCreateNew);   // never over a CONFIG.$$$ of an earlier run
	if (status != 0)
		Fail(status, NotChanged);
	if (FRename(CfgSys, CfgBak) == 0) {
		if (FRename(CfgTmp, CfgSys) == 0)
			return;
		if (FRename(CfgBak, CfgSys) == 0)   // the old file back in its place
			Unchanged();
	} else {
		Say("unable to create CONFIG.BAK file.");
		if (FDelete(CfgSys) != 0)
			Unchanged();
		if (FRename(CfgTmp, CfgSys) == 0)
			return;
	}
	// CONFIG.SYS is gone and the new content is only in CONFIG.$$$: it is
	// written directly. Should that fail too (a failed close included),
	// no cut CONFIG.SYS is left and the user is told.
	if (WriteFile(CfgSys, FmCreate) != 0)
		Fail(6, "your new " CFGFILE " is in C:\\CONFIG.$$$ -- copy it to C:\\CONFIG.SYS.");
	FDelete(CfgTmp);
}
