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

// The table: the slots, then the CR LF that ends every line written, so
// that all the bytes of the new file reach the output buffer the same way.
enum { CrLfAt = MaxSlots * SlotWidth, TblSize = CrLfAt + 2 };

// The length of every line, so that none is measured again.
static uint8_t Len[MaxSlots];

// Copies line i and ends it with a NUL (the byte after a line in its slot
// need not be one); returns its length.
int GetLine(int i, char *text)
{
	const uint8_t *len = Len + i;
	TblGet((uint16_t)(i * SlotWidth), text, (uint16_t)(*len + 1));
	text[*len] = 0;
	return *len;
}

// Replaces line i with text: len characters and the NUL after them.
void SetLine(int i, const char *text, int len)
{
	Len[i] = (uint8_t)len;
	TblPut((uint16_t)(i * SlotWidth), text, (uint16_t)(len + 1));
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

// Reads the next line into slot i, straight from the input buffer, a run of
// text at a time. Returns its length (at most TooLong; the slot keeps what
// fits of it), or -1 when no line is left.
static int ReadLine(int i)
{
	uint16_t at = (uint16_t)(i * SlotWidth);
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
		const char *run = InPos, *p = run + 1;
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
		// A run of text: c and every byte after it above 1Bh, which takes a
		// single test a byte. The byte after the data ends it too.
		while ((uint8_t)*p > 0x1A)
			p++;
		int n = (int)(p - run);
		InPos = p;
		int room = SlotWidth - 1 - len;
		if (room > 0)
			TblPut((uint16_t)(at + len), run, (uint16_t)(n < room ? n : room));
		len = CountLen(len, n);
	}
	return len;
}

// True when line i begins with the mark exactly as this program writes it.
static bool BeginsMarked(int i)
{
	char text[SlotWidth];
	GetLine(i, text);
	return HasPrefix(text, Mark);
}

void ReadCfg()
{
	if (!TblAlloc(TblSize))
		Fail(3, "not enough memory for your CONFIG.SYS file...");
	TblPut(CrLfAt, "\r\n", 2);
	InFd = FOpen(CfgSys, FmRead);
	if (InFd < 0)
		Fail(1, "can't open C:\\CONFIG.SYS file!");
	InPos = InEnd;   // nothing in the buffer
	CfgCount = 0;
	for (;;) {
		int len = ReadLine(CfgCount);
		if (len < 0)
			break;
		Len[CfgCount] = (uint8_t)len;
		// A line this program remarked may be longer by its mark.
		if (len > LineMax && !(len < SlotWidth && BeginsMarked(CfgCount)))
			StopRead(2, "line %d in your CONFIG.SYS file is too long for me to process...",
				 CfgCount + 1);
		if (++CfgCount == MaxSlots)
			StopRead(3, "your CONFIG.SYS file has more lines than I can handle...");
	}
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

// Adds n bytes of the table to the buffer, as much at a time as fits.
static void PutTbl(uint16_t at, int n)
{
	while (n > 0) {
		if (OutLen == (int)sizeof OutBuf)
			Flush();
		int k = (int)sizeof OutBuf - OutLen;
		if (k > n)
			k = n;
		TblGet(at, OutBuf + OutLen, (uint16_t)k);
		OutLen += k;
		at = (uint16_t)(at + k);
		n -= k;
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
		PutTbl((uint16_t)(i * SlotWidth), Len[i]);
		PutTbl(CrLfAt, 2);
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
