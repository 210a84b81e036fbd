// The multi-configuration layout: which lines belong to the driver and to
// which block, and how lines are remarked and un-remarked.
#include "rask.h"

static const char Mark[] = "REM {!!}";
static const char AlreadyRan[] = "RASK: you have already ran RASK on your CONFIG.SYS -- run RASK REMOVE.";

// Blanks and tabs out, letters upper case: lines are recognised by this form.
void SqzLine(char *text)
{
	char *out = text;
	for (char *p = text; *p; p++) {
		char c = *p;
		if (c == ' ' || c == '\t')
			continue;
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
		*out++ = c;
	}
	*out = 0;
}

static void Squeezed(int i, char *sqz)
{
	GetLine(i, sqz);
	SqzLine(sqz);
}

static bool IsMarked(const char *sqz) { return HasPrefix(sqz, "REM{!!}"); }
static bool IsDirective(const char *sqz) { return HasPrefix(sqz, "DEVICE=BOOTMUX"); }
static bool IsHeader(const char *sqz) { return HasPrefix(sqz, "DEVICE=BOOTMUX\""); }

static bool IsEnd(const char *sqz)
{
	const char *end = "DEVICE=BOOTMUXEND";
	return HasPrefix(sqz, end) && sqz[StrLen(end)] == 0;
}

static bool IsDriver(const char *sqz)
{
	if (!HasPrefix(sqz, "DEVICE="))
		return false;
	for (; *sqz; sqz++)
		if (HasPrefix(sqz, "BOOTMUX.SYS"))
			return true;
	return false;
}

void RemLine(int i)
{
	char text[SlotWidth + MarkLen];
	int n = 0;
	for (; Mark[n]; n++)
		text[n] = Mark[n];
	GetLine(i, text + n);
	SetLine(i, text);
}

// Takes off exactly the mark: everything up to and including the seventh
// character that is neither blank nor tab, however the mark was typed.
void UnremLine(int i)
{
	char text[SlotWidth];
	GetLine(i, text);
	int k = 0;
	for (int seen = 0; text[k] && seen < 7; k++)
		if (text[k] != ' ' && text[k] != '\t')
			seen++;
	SetLine(i, text + k);
}

void UnremAll()
{
	for (int i = 0; i < CfgCount; i++) {
		char sqz[SlotWidth];
		Squeezed(i, sqz);
		if (IsMarked(sqz))
			UnremLine(i);
	}
}

void RemBlock()
{
	char sqz[SlotWidth];
	int i = 0;
	for (;; i++) {
		if (i == CfgCount)
			Fail(4, "RASK: there's no BOOTMUX.SYS line in your CONFIG.SYS file!");
		Squeezed(i, sqz);
		if (IsMarked(sqz))
			Fail(4, AlreadyRan);
		if (IsDriver(sqz))
			break;
	}
	RemLine(i);

	int16_t j = 0;
	bool ended = false;
	for (i++; i < CfgCount && !ended; i++) {
		Squeezed(i, sqz);
		if (IsMarked(sqz))
			Fail(4, AlreadyRan);
		if (IsEnd(sqz)) {
			RemLine(i);
			ended = true;
			continue;
		}
		if (IsHeader(sqz))
			j++;
		if (IsDirective(sqz) || (j > 0 && j != SelBlock))
			RemLine(i);
	}
	if (j < SelBlock)
		Fail(4, "RASK: there is no selection block %d in your CONFIG.SYS file!", SelBlock);
	if (!ended)
		Fail(4, "RASK: there's no \"BOOTMUX END\" line in your CONFIG.SYS file!");
}
