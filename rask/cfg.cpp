// The CONFIG.SYS line store: reads the file into a table of lines and
// writes the table back, keeping the old file as CONFIG.BAK.
#include "rask.h"
#include "../platform/platform.h"

int16_t CfgCount;

static const char CfgSys[] = "C:\\CONFIG.SYS";
static const char CfgBak[] = "C:\\CONFIG.BAK";
static const char CfgTmp[] = "C:\\CONFIG.$$$";
static const char CantCreate[] = "RASK: unable to create new CONFIG.SYS file.";
static const char WriteErr[] = "RASK: error occurred while writing new CONFIG.SYS file.";

void GetLine(int i, char *text)
{
	TblGet((uint16_t)(i * SlotWidth), text, SlotWidth);
}

void SetLine(int i, const char *text)
{
	TblPut((uint16_t)(i * SlotWidth), text, (uint16_t)(StrLen(text) + 1));
}

// Text-mode input: CR bytes vanish and Ctrl-Z ends the file.
enum { InEnd = -1, InError = -2 };
static char InBuf[512];
static int InLen, InPos, InFd;
static bool InDone;

static int GetCh()
{
	for (;;) {
		if (InDone)
			return InEnd;
		if (InPos == InLen) {
			InLen = FRead(InFd, InBuf, sizeof InBuf);
			InPos = 0;
			if (InLen <= 0) {
				InDone = true;
				int r = InLen < 0 ? InError : InEnd;
				InLen = 0;
				return r;
			}
		}
		uint8_t c = (uint8_t)InBuf[InPos++];
		if (c == 0x1A) {
			InDone = true;
			return InEnd;
		}
		if (c != '\r')
			return c;
	}
}

NORETURN static void StopRead(int status, const char *msg, int d = 0)
{
	FClose(InFd);
	Fail(status, msg, d);
}

void ReadCfg()
{
	if (!TblAlloc(MaxSlots * SlotWidth))
		Fail(3, "RASK: not enough memory for your CONFIG.SYS file...");
	InFd = FOpen(CfgSys, FmRead);
	if (InFd < 0)
		Fail(1, "RASK: can't open C:\\CONFIG.SYS file!");
	InLen = InPos = 0;
	InDone = false;
	CfgCount = 0;
	for (;;) {
		char text[SlotWidth];
		int len = 0, got = 0, c;
		bool cut = false;   // a NUL ends the text; the rest of the line is dropped
		while ((c = GetCh()) >= 0) {
			got++;
			if (c == '\n')
				break;
			if (c == 0)
				cut = true;
			if (cut)
				continue;
			if (len < SlotWidth - 1)
				text[len] = (char)c;
			len++;
		}
		if (c == InError)
			StopRead(1, "RASK: can't read C:\\CONFIG.SYS file!");
		if (got == 0)
			break;
		text[len < SlotWidth ? len : SlotWidth - 1] = 0;
		// A line this program remarked may be longer by its mark.
		bool marked = len >= MarkLen && HasPrefix(text, "REM {!!}");
		if (len > LineMax && !(marked && len < SlotWidth))
			StopRead(2, "RASK: line %d in your CONFIG.SYS file is too long for me to process...",
				 CfgCount + 1);
		SetLine(CfgCount, text);
		if (++CfgCount == MaxSlots)
			StopRead(3, "RASK: your CONFIG.SYS file has more lines than I can handle...");
	}
	FClose(InFd);
}

// Text-mode output through a 512-byte buffer: the disk is reached when the
// buffer fills and at the close. Once a write fails, all later ones fail.
static char OutBuf[512];
static int OutLen;
static bool OutErr;

static bool Flush(int fd)
{
	if (!OutErr && OutLen > 0 && FWrite(fd, OutBuf, (unsigned)OutLen) != OutLen)
		OutErr = true;
	OutLen = 0;
	return !OutErr;
}

static bool PutText(int fd, const char *s, int n)
{
	for (int k = 0; k < n; k++) {
		if (OutLen == (int)sizeof OutBuf && !Flush(fd))
			return false;
		OutBuf[OutLen++] = s[k];
	}
	return !OutErr;
}

// Writes every line with CR LF; false when a write failed.
static bool PutLines(int fd)
{
	OutLen = 0;
	OutErr = false;
	for (int i = 0; i < CfgCount; i++) {
		char text[SlotWidth];
		GetLine(i, text);
		if (!PutText(fd, text, StrLen(text)) || !PutText(fd, "\r\n", 2))
			return false;
	}
	return true;
}

enum { Written = 0, CloseFailed = -1, CreateFailed = 1, WriteFailed = 2 };

// Writes the table as a new file.
static int WriteFile(const char *name, FMode mode)
{
	int fd = FOpen(name, mode);
	if (fd < 0)
		return CreateFailed;
	if (!PutLines(fd)) {
		FClose(fd);
		return WriteFailed;
	}
	bool ok = Flush(fd);
	return FClose(fd) == 0 && ok ? Written : CloseFailed;
}

NORETURN static void WriteFail(int r)
{
	Fail(6, r == CreateFailed ? CantCreate : WriteErr);
}

int WriteCfg()
{
	FDelete(CfgBak);
	if (FRename(CfgSys, CfgBak) == 0) {
		int r = WriteFile(CfgSys, FmCreate);
		if (r > 0)
			WriteFail(r);
		return r;
	}

	// No backup: the old file may go only once the new content is safe on
	// disk, so it is written under another name and moved into place.
	Say("RASK: unable to create CONFIG.BAK file.");
	int r = WriteFile(CfgTmp, FmCreateNew);
	if (r != Written) {
		if (r != CreateFailed)
			FDelete(CfgTmp);
		if (r > 0)
			WriteFail(r);
		return r;
	}
	if (FDelete(CfgSys) != 0) {
		FDelete(CfgTmp);
		WriteFail(CreateFailed);
	}
	if (FRename(CfgTmp, CfgSys) == 0)
		return 0;
	// The move failed: write CONFIG.SYS directly. Should that fail too (a
	// failed close included: the file may lack its end), the old file is
	// gone and the new content is only in CONFIG.$$$, so the user is told.
	r = WriteFile(CfgSys, FmCreate);
	if (r != Written) {
		Say(r == CreateFailed ? CantCreate : WriteErr);
		Fail(6, "RASK: your new CONFIG.SYS file is in C:\\CONFIG.$$$ -- copy it to C:\\CONFIG.SYS.");
	}
	FDelete(CfgTmp);
	return 0;
}
