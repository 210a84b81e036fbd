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

// The table: a slot a line. A line is read into its slot MarkLen bytes in,
// so that a mark is put in front of it where it lies, and the NUL after it
// is kept, so that it is used where it lies; its CR LF takes the place of
// the NUL when it is written. A marked line as read may be SlotWidth - 1
// characters long and so run into the room before the next line's text (the
// table has MarkLen bytes to spare after the last slot); see ReadCfg.
enum { SlotSize = SlotWidth + 1, TblSize = MaxSlots * SlotSize + MarkLen };
static char *Tbl;

// Every line, where it lies and its length, so that none is measured again.
static char *Text[MaxSlots];
static uint8_t Len[MaxSlots];

// Hands over line i where it lies, ended by a NUL; returns its length.
int GetLine(int i, char **text)
{
	*text = Text[i];
	return Len[i];
}

// Line i becomes the len characters at text, which lie in its slot and end
// where the line ends: the line without characters at its front, or with
// the mark in the MarkLen bytes before it.
void SetLine(int i, const char *text, int len)
{
	Text[i] = (char *)text;
	Len[i] = (uint8_t)len;
}

// Text-mode input: CR bytes vanish and Ctrl-Z ends the file.
static char InBuf[512 + 1];   // the data, then a stop byte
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

// Reads the next line to text, straight from the input buffer, a run of
// text at a time, and ends it with a NUL. Returns its length (at most
// TooLong; text keeps what fits of it in SlotWidth - 1 bytes), or -1 when no
// line is left.
static int ReadLine(char *text)
{
	int len = -1;       // no line yet: the input may end first
	bool cut = false;   // a NUL ends the text; the rest of the line is dropped
	for (;;) {
		if (InPos == InEnd) {
			// The buffer is used up. A read error is not taken for the
			// end: nothing read so far may be written back. The end of the
			// file stands in the buffer as a Ctrl-Z, so that it ends this
			// line and every later one without another read.
			int n = FRead(InFd, InBuf, sizeof InBuf - 1);
			if (n < 0)
				StopRead(1, "can't read C:\\CONFIG.SYS file!");
			if (n == 0)
				InBuf[n++] = 0x1A;
			InBuf[n] = 0;   // ends the last run of text
			InPos = InBuf;
			InEnd = InBuf + n;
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
	// The slot keeps all of a line unless it is too long for any line (and
	// refused), whose NUL then goes just past what was kept, into the room
	// before the next line's text. Without a line it goes into the last
	// byte of this slot's room, past all that a line before it can hold.
	text[len] = 0;
	return len;
}

void ReadCfg()
{
	Tbl = TblAlloc(TblSize);
	if (!Tbl)
		Fail(3, "not enough memory for your CONFIG.SYS file...");
	InFd = FOpen(CfgSys, FmRead);
	if (InFd < 0)
		Fail(1, "can't open C:\\CONFIG.SYS file!");
	InPos = InEnd;   // nothing in the buffer
	int i = 0;
	for (char *text = Tbl + MarkLen;; text += SlotSize) {
		int len = ReadLine(text);
		if (len < 0)
			break;
		Text[i] = text;
		Len[i] = (uint8_t)len;
		if (len > LineMax) {
			// A line this program remarked may be longer by its mark.
			if (len == TooLong || !HasPrefix(text, Mark))
				StopRead(2, "line %d in your CONFIG.SYS file is too long for me to process...",
					 i + 1);
			// It runs into the room before the next line's text. A run that
			// marks lines, and so puts marks there, moves it into its own
			// slot, its mark in the room before its text.
			if (SelBlock != RemoveMode) {
				Text[i] = text - MarkLen;
				CopyN(text - MarkLen, text, (uint16_t)(len + 1));
			}
		}
		if (++i == MaxSlots)
			StopRead(3, "your CONFIG.SYS file has more lines than I can handle...");
	}
	CfgCount = (int16_t)i;
	FClose(InFd);
}

// Text-mode output through a 512-byte buffer: the disk is reached when the
// buffer fills and at the close. Once a write fails, all later ones fail.
static char OutBuf[512];
static int OutLen, OutFd;
static bool OutErr;

static void Flush()
{
	if (!OutErr && OutLen > 0 && FWrite(OutFd, OutBuf, (unsigned)OutLen) != OutLen)
		OutErr = true;
	OutLen = 0;
}

// Adds n bytes (at least one) to the buffer, as much at a time as fits.
static void PutOut(const char *src, int n)
{
	for (;;) {
		int k = (int)sizeof OutBuf - OutLen;
		if (k > n)
			k = n;
		CopyN(OutBuf + OutLen, src, (uint16_t)k);
		OutLen += k;
		n -= k;
		if (n == 0)
			return;
		src += k;
		Flush();
	}
}

// Writes the table as a new file, every line with CR LF. Returns 0, or
// prints why not and returns the status: 6 when the file cannot be made or
// written, 255 when only its close fails (which includes writing out its
// last part). A file that was made but not written whole is deleted.
static int WriteFile(const char *name, FMode mode)
{
	OutFd = FOpen(name, mode);
	if (OutFd < 0) {
		Say(CantCreate);
		return 6;
	}
	OutLen = 0;
	OutErr = false;
	for (int i = 0; i < CfgCount; i++) {
		char *text = Text[i];
		int len = Len[i];
		text[len] = '\r';
		text[len + 1] = '\n';
		PutOut(text, len + 2);
	}
	int status = OutErr ? 6 : 255;
	Flush();   // once a write has failed, nothing more reaches the disk
	if (FClose(OutFd) == 0 && !OutErr)
		return 0;
	FDelete(name);
	Say(WriteErr);
	return status;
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
