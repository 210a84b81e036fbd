// The kinds of line of a multi-configuration CONFIG.SYS (see linekind.h).
#include "linekind.h"

// The squeezed form is never made whole: most lines differ from every key
// within a few characters, so only as much is squeezed as the comparison
// reads.
int SqzCmp(const char *text, const char *key, int n)
{
	const char *p = text;
	for (; n > 0; p++) {
		char c = *p;
		if (c == *key) {   // as written most often
			key++;
			n--;
			continue;
		}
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

// One copy of the keys' text: the driver line's two keys and the directive
// key are parts of it.
static const char DevMux[] = "DEVICE=BOOTMUX.SYS";

int AfterMark(const char *text) { return SqzCmp(text, "REM{!!}", 7); }

bool IsDriver(const char *text)
{
	int k = SqzCmp(text, DevMux, 7);
	if (k == 0)
		return false;
	// (a match from a blank is one from the B after it too)
	for (text += k; *text; text++)
		if ((*text | 0x20) == 'b' && SqzCmp(text, DevMux + 7, 11) > 0)
			return true;
	return false;
}

int KindOf(const char *text)
{
	int k = SqzCmp(text, DevMux, 14);
	if (k == 0)
		return LkOther;
	text += k;
	if (SqzCmp(text, "END", 4) > 0)   // the terminator is compared too
		return LkEnd;
	return SqzCmp(text, "\"", 1) > 0 ? LkHeader : LkDirective;
}
