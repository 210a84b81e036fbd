// The multi-configuration layout: which lines belong to the driver and to
// which block, and how lines are remarked and un-remarked.
#include "rask.h"
#include "linekind.h"

const char Mark[] = "REM {!!}";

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
			Fail(4, "there's no BOOTMUX.SYS line in your " CFGFILE "!");
		len = Fetch(i, &text);
		if (IsDriver(text))
			break;
	}
	RemLine(i, text, len);

	int16_t j = 0;
	for (i++; i < CfgCount; i++) {
		len = Fetch(i, &text);
		int k = KindOf(text);
		if (k == LkEnd)
			break;
		if (k == LkHeader)
			j++;
		else if (k == LkOther && (j == 0 || j == SelBlock))
			continue;
		RemLine(i, text, len);   // headers and directive lines in every block
	}
	if (j < SelBlock)
		Fail(4, "there is no selection block %d in your " CFGFILE "!", SelBlock);
	if (i == CfgCount)
		Fail(4, "there's no \"BOOTMUX END\" line in your " CFGFILE "!");
	RemLine(i, text, len);   // the END line
	// The driver keeps every directive line after END from DOS too, so
	// none may reach DOS here. A line still marked is no directive line,
	// and is not reported: it lies after the END line.
	while (++i < CfgCount) {
		len = GetLine(i, &text);
		if (KindOf(text) != LkOther)
			RemLine(i, text, len);
	}
}
