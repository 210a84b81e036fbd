// The multi-configuration layout: which lines belong to the driver and to
// which block, and how lines are remarked and un-remarked.
#include "rask.h"

const char Mark[] = "REM {!!}";

// Lines are recognised by their squeezed form: blanks and tabs out, letters
// upper case. It is never made whole: SqzCmp squeezes only as far as its
// comparison reads, and most lines differ from every key within a few
// characters. It compares the first n characters of key; when they take in
// its terminator, nothing but blanks may follow. Returns how many characters
// of text the comparison took, or 0 when the squeezed form differs.
static int SqzCmp(const char *text, const char *key, int n)
{
	const char *p = text;
	for (; n > 0; p++) {
		char c = *p;
		if (c == ' ' || c == '\t')
			continue;
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
		if (c != *key)
			return 0;
		key++;
		n--;
	}
	return (int)(p - text);
}

// Where a marked line's own text begins; 0 for a line without a mark.
static int AfterMark(const char *text) { return SqzCmp(text, "REM{!!}", 7); }

// DEVICE= with the driver's name anywhere after it.
static bool IsDriver(const char *text)
{
	int k = SqzCmp(text, "DEVICE=", 7);
	if (k == 0)
		return false;
	for (text += k; *text; text++)
		if (SqzCmp(text, "BOOTMUX.SYS", 11) > 0)
			return true;
	return false;
}

// Line i becomes the mark followed by its text. The caller holds the line
// with MarkLen bytes of room before it, where the mark goes.
void RemLine(int i, char *text, int len)
{
	char *marked = text - MarkLen;
	CopyN(marked, Mark, MarkLen);
	SetLine(i, marked, MarkLen + len);
}

// Takes off exactly the mark, if the line bears one: everything up to and
// including the seventh character that is neither blank nor tab, however
// the mark was typed, which is just where the comparison with its squeezed
// form ends.
void UnremLine(int i)
{
	char *text;
	int len = GetLine(i, &text);
	int k = AfterMark(text);
	if (k > 0)
		SetLine(i, text + k, len - k);
}

void UnremAll()
{
	for (int i = 0; i < CfgCount; i++)
		UnremLine(i);
}

// Fetches line i for RemBlock: UnremAll has run, so a line that still
// bears a mark was marked twice.
static int Fetch(int i, char **text)
{
	int len = GetLine(i, text);
	if (AfterMark(*text) > 0)
		Fail(4, "you have already ran RASK on your CONFIG.SYS -- run RASK REMOVE.");
	return len;
}

void RemBlock()
{
	char *text;   // the line in hand, where it lies, with room for the mark before it
	int i = 0, len;
	for (;; i++) {
		if (i == CfgCount)
			Fail(4, "there's no BOOTMUX.SYS line in your CONFIG.SYS file!");
		len = Fetch(i, &text);
		if (IsDriver(text))
			break;
	}
	RemLine(i, text, len);

	int16_t j = 0;
	for (i++; i < CfgCount; i++) {
		len = Fetch(i, &text);
		if (SqzCmp(text, "DEVICE=BOOTMUX", 14) > 0) {
			// The END line and the headers are directive lines too.
			if (SqzCmp(text, "DEVICE=BOOTMUXEND", 18) > 0)
				break;   // the terminator is compared too
			if (SqzCmp(text, "DEVICE=BOOTMUX\"", 15) > 0)
				j++;
		} else if (j == 0 || j == SelBlock) {
			continue;
		}
		RemLine(i, text, len);
	}
	if (j < SelBlock)
		Fail(4, "there is no selection block %d in your CONFIG.SYS file!", SelBlock);
	if (i == CfgCount)
		Fail(4, "there's no \"BOOTMUX END\" line in your CONFIG.SYS file!");
	RemLine(i, text, len);   // the END line
}
