// The multi-configuration layout: which lines belong to the driver and to
// which block, and how lines are remarked and un-remarked.
#include "rask.h"

static const char Mark[] = "REM {!!}";
static const char AlreadyRan[] = "RASK: you have already ran RASK on your CONFIG.SYS -- run RASK REMOVE.";

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
static char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Blanks and tabs out, letters upper case: lines are recognised by this form.
void SqzLine(char *text)
{
	char *out = text;
	for (char *p = text; *p; p++)
		if (!IsBlank(*p))
			*out++ = Upper(*p);
	*out = 0;
}

// How many characters of text its squeezed form takes to begin with prefix;
// 0 when it does not. The form is made only as far as the comparison reads
// it: most lines differ from every prefix within a few characters.
static int SqzPrefix(const char *text, const char *prefix)
{
	int k = 0;
	for (; *prefix; k++)
		if (!IsBlank(text[k]) && Upper(text[k]) != *prefix++)
			return 0;
	return k;
}

static bool IsMarked(const char *text) { return SqzPrefix(text, "REM{!!}") > 0; }
static bool IsDirective(const char *text) { return SqzPrefix(text, "DEVICE=BOOTMUX") > 0; }
static bool IsHeader(const char *text) { return SqzPrefix(text, "DEVICE=BOOTMUX\"") > 0; }

// The squeezed form is exactly DEVICE=BOOTMUXEND: only blanks may follow.
static bool IsEnd(const char *text)
{
	int k = SqzPrefix(text, "DEVICE=BOOTMUXEND");
	if (k == 0)
		return false;
	while (IsBlank(text[k]))
		k++;
	return text[k] == 0;
}

// The driver's name may stand anywhere, so this test squeezes the whole
// line, in place.
static bool IsDriver(char *text)
{
	int k = SqzPrefix(text, "DEVICE=");
	if (k == 0)
		return false;
	char *sqz = text + k;
	SqzLine(sqz);
	for (; *sqz; sqz++)
		if (HasPrefix(sqz, "BOOTMUX.SYS"))
			return true;
	return false;
}

// Line i becomes the mark followed by its text. The caller holds the line
// with MarkLen bytes of room before it, where the mark goes.
void RemLine(int i, char *text, int len)
{
	char *marked = text - MarkLen;
	for (int n = 0; n < MarkLen; n++)
		marked[n] = Mark[n];
	SetLine(i, marked, MarkLen + len);
}

// Takes off exactly the mark, if the line bears one: everything up to and
// including the seventh character that is neither blank nor tab, however
// the mark was typed, which is just where the comparison with its squeezed
// form ends.
void UnremLine(int i, const char *text, int len)
{
	int k = SqzPrefix(text, "REM{!!}");
	if (k > 0)
		SetLine(i, text + k, len - k);
}

void UnremAll()
{
	for (int i = 0; i < CfgCount; i++) {
		char text[SlotWidth];
		int len = GetLine(i, text);
		UnremLine(i, text, len);
	}
}

void RemBlock()
{
	char buf[MarkLen + SlotWidth];
	char *text = buf + MarkLen;   // the line in hand, with room for the mark
	int i = 0;
	for (;; i++) {
		if (i == CfgCount)
			Fail(4, "RASK: there's no BOOTMUX.SYS line in your CONFIG.SYS file!");
		GetLine(i, text);
		if (IsMarked(text))
			Fail(4, AlreadyRan);
		if (IsDriver(text))
			break;
	}
	RemLine(i, text, GetLine(i, text));   // the driver test squeezed it

	int16_t j = 0;
	bool ended = false;
	for (i++; i < CfgCount && !ended; i++) {
		int len = GetLine(i, text);
		if (IsMarked(text))
			Fail(4, AlreadyRan);
		// END lines and headers are directive lines too.
		bool directive = IsDirective(text);
		if (directive && IsEnd(text)) {
			RemLine(i, text, len);
			ended = true;
			continue;
		}
		if (directive && IsHeader(text))
			j++;
		if (directive || (j > 0 && j != SelBlock))
			RemLine(i, text, len);
	}
	if (j < SelBlock)
		Fail(4, "RASK: there is no selection block %d in your CONFIG.SYS file!", SelBlock);
	if (!ended)
		Fail(4, "RASK: there's no \"BOOTMUX END\" line in your CONFIG.SYS file!");
}
