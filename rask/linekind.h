// The kinds of line of a multi-configuration CONFIG.SYS. RASK and
// BOOTMUX.SYS both call these, so that the two never disagree about a line.
#pragma once

enum LineKind {
	LkOther,       // none of the below (a further driver line included)
	LkEnd,         // DEVICE=BOOTMUX END, nothing after it
	LkHeader,      // DEVICE=BOOTMUX"title": starts a block
	LkDirective    // any other line beginning DEVICE=BOOTMUX
};

// Lines are recognised by their squeezed form (blanks and tabs out, letters
// upper case). Compares the first n characters of key, its terminator too
// when n takes it in; returns how many characters of text that took, or 0
// when the squeezed form differs.
int SqzCmp(const char *text, const char *key, int n);

// A marked line ("REM {!!}" however typed): where its own text begins, or 0.
int AfterMark(const char *text);

// The driver line: DEVICE= with the driver's name anywhere after it.
bool IsDriver(const char *text);

// The kind of a line after the driver line. A marked line is LkOther here:
// its mark stands before any DEVICE= (RASK tests for the mark first).
int KindOf(const char *text);
