// The file and DOS's buffer of it, line by line in step: line k of the file
// is the line after the (k-1)-th LF of the buffer. DOS's copy is upper case
// and cut up, so titles and SET strings come from the file itself, and the
// buffer is only read for its command letters and line ends, and changed
// only by setting a command letter to '0' (REM), which every pass of DOS
// skips.
//
// The file is read once, whole, into memory that DOS leaves the driver
// during its INIT (InitMem), and both passes walk that copy: a line's end
// is found with one scan (MemFind), and only the bytes a test needs are
// brought over into Word and Line.
#include "bootmux.h"
#include "../rask/linekind.h"

int16_t Blocks;
bool HasEnd;
uint16_t ListLen;

static const char LF = '\n';
static const uint16_t TextMax = 0xFFF0;   // DOS puts CR LF after the text, within a segment

// The file's text, up to its first Ctrl-Z (DOS reads no further), at
// TxSeg:0000.
static uint16_t TxSeg, TxLen;

// 0, or -1: the file cannot be read, -2: it is too large, -4: no memory
// to read it into.
static int ReadCfg(const char *name, uint16_t conf)
{
	uint16_t room;   // a byte more than the most text tells a file too large
	TxSeg = InitMem(conf, (uint16_t)(TextMax + 1), &room);
	if (TxSeg == 0)
		return -4;
	int fd = FOpen(name, FmRead);
	if (fd < 0)
		return -1;
	uint16_t n = 0;
	int r = 0;
	while (n < room) {
		uint16_t k = room - n < 0x4000 ? (uint16_t)(room - n) : 0x4000;   // a count an int holds
		if ((r = FReadAt(fd, TxSeg, n, k)) <= 0)
			break;
		n = (uint16_t)(n + r);
	}
	FClose(fd);
	if (r < 0)
		return -1;
	TxLen = n == 0 ? 0 : (uint16_t)(MemFind(TxSeg, 0, n, 0x1A));
	if (TxLen > TextMax)
		return -2;
	if (TxLen == room)   // it may go on: no room to see
		return -4;
	return 0;
}

// The line in hand, at file offsets LnAt up to LnEnd (its LF, or the end
// of the text).
static uint16_t LnAt, LnEnd;
static uint16_t LfAt;            // DOS's offset of the LF that ends it (DOS puts CR LF after a last line without)
static bool Blank;               // no byte above a blank: DOS makes it a lone LF
static char Word[40];            // the line's first bytes, from its first above a blank, as DOS has them
static uint16_t WordAt, WordLen; // where Word begins in the file, the bytes of the line in it
static bool WordCut;             // the line goes on past them
static bool Cut;                 // longer than Line holds
static bool Made;                // Line holds the line in hand
static uint16_t MuxAt;           // 0, or just past the DEVICE=BOOTMUX it begins with as written

// The line from offset at: false at the end of the text.
static inline bool NextLine(uint16_t at)
{
	if (at >= TxLen)
		return false;
	LnAt = at;
	LnEnd = MemFind(TxSeg, at, (uint16_t)(TxLen - at), LF);
	LfAt = LnEnd < TxLen ? LnEnd : (uint16_t)(TxLen + 1);
	Made = false;
	MuxAt = 0;
	return true;
}

// Blank and WordAt for the line in hand.
static void FindWord()
{
	uint16_t i = LnAt;
	while (i < LnEnd && MemGetB(TxSeg, i) <= ' ')
		i++;
	Blank = i == LnEnd;
	WordAt = i;
	WordLen = 0;
}

// Word, its first `most` bytes: the 11 of the longest command's name and
// the byte after it, or all that Word holds.
static void TakeWord(uint16_t most)
{
	uint16_t i = WordAt;
	uint16_t w = (uint16_t)(LnEnd - i);
	WordCut = w > most;
	if (WordCut)
		w = most;
	WordLen = w;
	MemGetN(Word, TxSeg, i, w);
	Word[w++] = LnEnd < TxLen ? LF : '\r';
	Word[w] = 0;
}

// The line in hand into dst as Line holds it; true: cut.
static bool MakeText(char *dst)
{
	uint16_t len = (uint16_t)(LnEnd - LnAt);
	uint16_t z = len ? MemFind(TxSeg, LnAt, len, 0) : LnAt;   // a NUL ends the text
	uint16_t n = (uint16_t)(z - LnAt);
	uint16_t cr = n ? MemFind(TxSeg, LnAt, n, '\r') : z;
	bool cut = false;
	if (cr + 1 >= z) {   // no CR but the last: one piece
		n = (uint16_t)(cr - LnAt);
		cut = n > LineMax;
		if (cut)
			n = LineMax;
		MemGetN(dst, TxSeg, LnAt, n);
		dst[n] = 0;
		return cut;
	}
	n = 0;
	for (uint16_t i = LnAt; i < z; i++) {
		char c = (char)MemGetB(TxSeg, i);
		if (c == '\r')
			continue;
		if (n < LineMax)
			dst[n++] = c;
		else
			cut = true;
	}
	dst[n] = 0;
	return cut;
}

// Line and Cut for the line in hand.
void MakeLine()
{
	if (Made)
		return;
	Made = true;
	Cut = MakeText(Line);
}

// The kind of a line that begins DEVICE=BOOTMUX as written, p just past
// it: the next byte but blanks, tabs and CRs tells, when Line holds it,
// and END as written then only blanks, tabs and CRs; -1 where KindOf
// must decide.
static inline int KindAfter(uint16_t p)
{
	char c = 0;
	while (p < LnEnd && ((c = (char)MemGetB(TxSeg, p)) == ' ' || c == '\t' || c == '\r'))
		p++;
	if (p - LnAt < LineMax && (p == LnEnd || (c | 0x20) != 'e'))
		return p < LnEnd && c == '"' ? LkHeader : LkDirective;
	if (p + 3 - LnAt <= LineMax && LnEnd - p >= 3 && MemSame(TxSeg, p, "END", 3)) {
		uint16_t q = (uint16_t)(p + 3);
		while (q < LnEnd && ((c = (char)MemGetB(TxSeg, q)) == ' ' || c == '\t' || c == '\r'))
			q++;
		if (q == LnEnd)
			return LkEnd;
	}
	return -1;
}

// The kind of the line in hand (KindOf of Line), DOS's command letter for
// it known. Every kind but LkOther begins with DEVICE=BOOTMUX, blanks and
// tabs anywhere, which DOS reads as DEVICE= (or, with a blank or tab
// within the name, as no command; a comment is a lone LF): any other
// letter is LkOther, but for MS-DOS 5, whose commands that 4.00 has not
// have letters of their own. So is a line whose first other byte is no D, or whose
// DEVICE= is followed by a byte that is no B, no blank and no tab; none of
// these is brought over.
static int KindOfLine(uint8_t letter)
{
	if (letter != 'D' && letter != 0xFF && letter != 'Z' && letter != LF && !NewCommands)
		return LkOther;
	uint16_t i = LnAt;
	char c = 0;
	while (i < LnEnd && ((c = (char)MemGetB(TxSeg, i)) == ' ' || c == '\t' || c == '\r'))
		i++;
	if (i == LnEnd || (c | 0x20) != 'd')
		return LkOther;
	if (LnEnd - i > 8) {
		char b[8];
		b[7] = (char)MemGetB(TxSeg, (uint16_t)(i + 7));
		bool dev;
		if (b[7] == 'B' && LnEnd - i > 14 && MemSame(TxSeg, i, "DEVICE=BOOTMUX", 14)) {
			int kind = KindAfter((uint16_t)(i + 14));
			if (kind >= 0)
				return kind;
			dev = false;
		} else if (!(dev = MemSame(TxSeg, i, "DEVICE=", 7))) {   // as written most often
			MemGetN(b, TxSeg, i, 8);
			dev = (b[1] | 0x20) == 'e' && (b[2] | 0x20) == 'v' && (b[3] | 0x20) == 'i' &&
			      (b[4] | 0x20) == 'c' && (b[5] | 0x20) == 'e' && b[6] == '=';
		}
		if (dev && (b[7] | 0x20) != 'b' && b[7] != ' ' && b[7] != '\t' && b[7] != '\r')
			return LkOther;
	}
	MakeLine();
	return KindOf(Line);
}

// DOS's command letter for the line (its table and its test, SYSINIT2.ASM):
// a command's name, then a line end or a delimiter; 'Z' for none.
static const char ComTab[] =
	"\7BUFFERSB\5BREAKC\6DEVICED\5FILESF\4FCBSX\11LASTDRIVEL\12MULTITRACKM"
	"\10DRIVPARMP\6STACKSK\7COUNTRYQ\5SHELLS\7INSTALLI\3IFSJ\4CPSWW"
	"\7COMMENTY\3REM0\10SWITCHES1";

static char Upper(char c)
{
	return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// The delimiters: '/', NUL, blank, tab, '=', ',' and ';', all below 64.
static const uint8_t Delims[64] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
				   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
				   1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};

static inline bool IsDelim(char c)
{
	return (uint8_t)c < 64 && Delims[(uint8_t)c];
}

// Word begins with the command of table entry t (whose name is letters
// only, so that any case of them is the same with bit 5 set).
static bool IsCom(const char *t)
{
	int n = *t, k = 0;
	while (k < n && (Word[k] | 0x20) == (t[1 + k] | 0x20))
		k++;
	if (k < n)
		return false;
	char c = Word[n];
	return c == '\r' || c == LF || IsDelim(c);
}

static char DosLetter()
{
	if (WordLen < 11)
		TakeWord(11);
	for (const char *t = ComTab; *t; t += *t + 2)
		if (IsCom(t))
			return t[1 + *t];
	return 'Z';
}

// COMMENT=x makes DOS take every later line that begins with x (in DOS's
// upper case) for a comment, and turn it into a lone LF. CmtNone: none;
// -1: not told, any line may be one.
enum { CmtNone = 0x100 };
static int CmtChar;

// From the COMMENT= line in Word, as SYSINIT reads it: the rest of the
// command's name up to a delimiter, then blanks, tabs and = skipped.
static void GetCmtChar()
{
	const char *p = Word + 1;
	while (*p != '\r' && *p != LF && !IsDelim(*p++))
		;
	while (*p == ' ' || *p == '\t' || *p == '=')
		p++;
	if (p >= Word + sizeof Word - 3)   // not among the bytes kept
		CmtChar = -1;
	else if (*p == '\r' || *p == LF)  // none given: the last one stays
		;
	else if ((uint8_t)*p <= ' ')       // may begin among a line's leading blanks
		CmtChar = -1;
	else
		CmtChar = (uint8_t)Upper(*p);
}

// A lone LF for a line that is not blank: a comment.
static bool IsComment()
{
	TakeWord(1);
	return CmtChar == -1 || (uint8_t)Upper(Word[0]) == CmtChar;
}

// The command letter DOS's copy has for the line is the one the file's line
// gives: XMAEM.SYS lines are 0FFh after the pre-scan, and MS-DOS 5 knows
// commands (DEVICEHIGH=, DOS=) whose letters 4.00 has not.
bool NewCommands;

// One more than the offset in ComTab of each letter's entry, by letter from
// '0' (0: none): written out, so that no start-up has to work it out.
static const uint8_t ComAt['Z' - '0' + 1] = {
	124, 129, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,     // '0' to 'B'
	10, 17, 0, 25, 0, 0, 95, 104, 71, 38, 49, 0, 0, 61, 79, 0, 88,  // 'C' to 'S'
	0, 0, 0, 109, 32, 115, 0};                                       // 'T' to 'Z'

// MS-DOS 5 gives the commands 4.00 knows their old letters, and a command
// 4.00 does not know a letter of its own: never an old one.
static bool Known(uint8_t letter, char want)
{
	if (want == 'Z' && NewCommands) {
		bool any = (letter >= '0' && letter <= '9') || (letter >= 'A' && letter <= 'Z');
		return letter == 0xFF || (any && ComAt[letter - '0'] == 0);
	}
	return letter == (uint8_t)want || (letter == 0xFF && want == 'D');
}

// DosLetter, the entry of the letter DOS has tried first: a line names at
// most one command.
static char WantOf(uint8_t letter)
{
	uint8_t is = (uint8_t)((letter == 0xFF ? 'D' : letter) - '0');
	if (is <= 'Z' - '0' && ComAt[is] != 0) {
		const char *t = ComTab + ComAt[is] - 1;
		uint8_t n = (uint8_t)*t;
		uint16_t e = (uint16_t)(WordAt + n);
		// The name as written in upper case, compared in one piece.
		if (e <= LnEnd && MemSame(TxSeg, WordAt, t + 1, n)) {
			char c = e < LnEnd ? (char)MemGetB(TxSeg, e) : LnEnd < TxLen ? LF : '\r';
			if (c == '\r' || c == LF || IsDelim(c))
				return (char)(is + '0');
		} else {
			if (WordLen < 11)
				TakeWord(11);
			if (IsCom(t))
				return (char)(is + '0');
		}
	}
	return DosLetter();
}

// Whether ORGANIZE runs the line into the next: after the command's name
// and the delimiters it skips there, a bare LF is the first byte of a file
// name (DEVICE=, INSTALL=, IFS=, SHELL=) or of SWITCHES='s text, and after
// COMMENT= it means no character, and the next line is skipped with this
// one. A comment character could stop it; this says yes all the same, and
// also when the bytes kept cannot tell.
static bool Joins(char want, uint8_t name)
{
	if (want == 'Z' && NewCommands)   // a command 4.00 has not: it might
		want = 'D';
	if (want != 'D' && want != 'I' && want != 'J' && want != 'S' && want != '1' && want != 'Y')
		return false;
	if (WordLen < 11)
		TakeWord(11);
	for (;;) {
		const char *p = Word + name;   // past the command's name, when known
		while (!IsDelim(*p) && *p != '\r' && *p != LF)
			p++;
		if (IsDelim(*p))   // taken with the name
			p++;
		for (;; p++) {
			char c = *p;
			bool blank = c == ' ' || c == '\t' || c == '=';
			if (!(want == 'Y' ? blank : want == '1' ? blank || c == ',' || c == ';' : IsDelim(c)))
				break;
		}
		if (p < Word + WordLen || !WordCut || WordLen == sizeof Word - 2)
			return *p == LF || p >= Word + sizeof Word - 3;
		TakeWord(sizeof Word - 2);   // the first bytes taken cannot tell
	}
}

static const uint16_t NoLf = 0xFFFF;   // above every offset of DOS's text

// What ORGANIZE may leave out of a line, or put a NUL in the place of:
// blanks, control characters and delimiters, never a letter or a digit.
static inline bool Dropped(char c)
{
	return (uint8_t)c <= ' ' || IsDelim(c);
}

static uint16_t BufSeg;   // DOS's buffer, for the tests of a line
static bool OwnNow;       // the line in hand is the driver's own
static uint16_t BufAt;    // DOS's line in hand during the first walk
static uint8_t Letter;    // its command letter

// The usual line, fast (MemLineUp): DOS's bytes from i on are the file's
// from j on, runs of them alike (the file's lower case letters in upper
// case, a NUL of DOS's for a blank or tab), with some of DOS's NULs or CRs
// (or, on the driver's own line, blanks) put in or in the place of one of
// the file's delimiters. DOS's line found so up to its LF: the LF's
// offset; otherwise NoLf, and the test byte by byte decides.
static inline uint16_t RunsUp(uint16_t i, uint16_t j)
{
	return MemLineUp(BufSeg, i, LfAt, TxSeg, j, LnEnd, OwnNow);
}

static bool NoMux;   // LinesUp found the line of no DEVICE=BOOTMUX kind

// The line in hand names DEVICE, with a B or a CR as the first byte after
// the delimiters, and a NUL lies among the blanks before the name or the
// delimiters after it, which DOS drops: DOS's copy may be that of a
// DEVICE=BOOTMUX line where the file's text, which the NUL ends, is none.
// (LinesUp asks it of a comment; of a DEVICE= line it tells it itself.)
static bool HiddenMux()
{
	uint16_t i = LnAt;
	bool nul = false;
	char c = 0;
	for (; i < LnEnd && (uint8_t)(c = (char)MemGetB(TxSeg, i)) <= ' '; i++)
		nul |= c == 0;
	static const char Dev[] = "device";
	for (int k = 0; k < 6; k++, i++)
		if (i >= LnEnd || ((char)MemGetB(TxSeg, i) | 0x20) != Dev[k])
			return false;
	if (i < LnEnd && !IsDelim(c = (char)MemGetB(TxSeg, i)) && c != '\r')
		return false;
	for (; i < LnEnd && IsDelim(c = (char)MemGetB(TxSeg, i)); i++)
		nul |= c == 0;
	return nul && i < LnEnd && ((c | 0x20) == 'b' || c == '\r');
}

// LinesUp for the usual line, in fewer steps: the command's name first on
// the line and as written in upper case, DOS's letter for it, delimiters
// after it and then a byte that DOS keeps, the rest alike in runs. NoLf:
// LinesUp decides (SWITCHES= and COMMENT= always go there).
static uint16_t Usual()
{
	uint8_t is = (uint8_t)(Letter - '0');
	if (is > 'Z' - '0' || Letter == 'Y' || Letter == '1')
		return NoLf;
	uint8_t at = ComAt[is];
	if (at == 0)
		return NoLf;
	const char *t = ComTab + at - 1;
	uint16_t w = LnAt, e = LnEnd, seg = TxSeg;
	uint16_t j = (uint16_t)(w + (uint8_t)*t);
	if (j >= e || !MemSame(seg, w, t + 1, (uint8_t)*t))
		return NoLf;
	char c = (char)MemGetB(seg, j);
	if (!IsDelim(c))
		return NoLf;
	bool nul = c == 0;   // among the delimiters, which DOS drops
	while (IsDelim(c = (char)MemGetB(seg, ++j)) && j < e)
		nul |= c == 0;
	if (j >= e || (uint16_t)(j - w) >= sizeof Word - 3)
		return NoLf;
	NoMux = Letter != 'D' || ((c | 0x20) != 'b' && c != '\r');
	if (!NoMux && nul)
		return NoLf;   // LinesUp refuses it
	if (!NoMux && j == w + 7 && c == 'B' && e - j > 7 && MemGetB(seg, (uint16_t)(j - 1)) == '=' &&
	    MemSame(seg, j, "BOOTMUX", 7))
		MuxAt = (uint16_t)(j + 7);
	return MemLineUp(BufSeg, (uint16_t)(BufAt + 1), LfAt, seg, j, e, OwnNow);   // RunsUp, from what is in hand
}

// Whether DOS's copy of the line in hand, at BufAt and beginning with
// Letter, is the file's line as ORGANIZE leaves it: its LF's offset, or
// NoLf.
// The command letter must be the one the line gives, and the line no longer
// than the file's. The bytes after the letter must be the file's past its
// first word, in order and in upper case, the delimiters after the name
// and those a NUL of DOS's stands for left out: ORGANIZE drops no other
// bytes (and the NUL after the driver's own name is a blank during its
// INIT). A buffer that has lost or gained a line end seldom passes this.
static uint16_t LinesUp()
{
	NoMux = false;
	if (Blank || Letter == LF)
		return Letter == LF && (Blank || (IsComment() && !HiddenMux())) ? BufAt : NoLf;
	char want = WantOf(Letter);
	uint8_t name = want == 'Z' ? 0 : (uint8_t)ComTab[ComAt[want - '0'] - 1];
	if (!Known(Letter, want))
		return NoLf;
	// Past the name and the delimiters after it, which ORGANIZE drops: for
	// a file name, where Joins would look.
	uint16_t j = (uint16_t)(WordAt + name);
	if (name != 0)
		while (j < LnEnd && IsDelim((char)MemGetB(TxSeg, j)))
			j++;
	// Those kinds name DEVICE=, and where it is named, the bytes between
	// it and BOOTMUX are blanks, tabs or CRs (which Line drops).
	if (want == 'D') {
		char c = j < LnEnd ? (char)MemGetB(TxSeg, j) : 0;
		NoMux = (c | 0x20) != 'b' && c != '\r';
		// A NUL among the bytes DOS drops before the B: DOS's copy may be
		// a DEVICE=BOOTMUX line where the file's text, which the NUL ends,
		// is none.
		if (!NoMux && MemFind(TxSeg, LnAt, (uint16_t)(j - LnAt), 0) < j)
			return NoLf;
	} else {
		NoMux = want != 'Z';
	}
	if (name != 0 && (want == 'D' || want == 'I' || want == 'J' || want == 'S')) {
		if ((j == LnEnd && LnEnd < TxLen) || (uint16_t)(j - WordAt) >= sizeof Word - 3)
			return NoLf;
	} else if ((want == '1' || want == 'Y' || (want == 'Z' && NewCommands)) && Joins(want, name)) {
		return NoLf;   // (the other commands never join)
	}
	// Of a line whose command it does not know, DOS keeps the letter alone.
	if (Letter == 'Z')
		return MemGetB(BufSeg, (uint16_t)(BufAt + 1)) == LF ? (uint16_t)(BufAt + 1) : NoLf;
	bool loose = Letter != (uint8_t)want && Letter != 0xFF;
	if (!loose && name != 0) {
		uint16_t lf = RunsUp((uint16_t)(BufAt + 1), j);
		if (lf != NoLf)
			return lf;
	}
	// The file's bytes from the end of its first word (a delimiter or a
	// CR) on, CRs left aside; DOS's line no longer than the file's and the
	// CR LF that DOS puts after a last line (so no read goes behind DOS's
	// text, also where its LF is lost), and for a command 4.00 has not,
	// than the bytes after its name, a NUL put in and that CR LF.
	uint16_t f = WordAt;
	for (char c; f < LnEnd && !IsDelim(c = (char)MemGetB(TxSeg, f)) && c != '\r'; f++)
		;
	if (f < LnEnd && IsDelim((char)MemGetB(TxSeg, f)))
		f++;   // the delimiter that ends the name
	uint16_t last = (uint16_t)(BufAt + (loose ? LnEnd - f + 4 : LnEnd - LnAt + 2));
	if (last > LfAt)
		last = LfAt;
	// Once DOS has all of the file's bytes but its last CRs, it has only
	// those CRs, its own CR after a last line and, where no file name has
	// ended yet, a NUL in the place of the first of them or of the LF, then
	// the LF: no further byte of its copy is read.
	uint16_t fe = LnEnd;
	while (fe > f && MemGetB(TxSeg, (uint16_t)(fe - 1)) == '\r')
		fe--;
	uint16_t stop = NoLf;
	// ORGANIZE drops the delimiters before the first byte it keeps past
	// the command's name, and keeps every byte after it, but for a NUL
	// that it puts in the place of a delimiter (or before a '/'). CRs, the
	// file's and DOS's, are left aside, but for a CR kept first and the CR
	// that ends a file name. A command 4.00 has not may be kept otherwise.
	bool lead = true;
	uint16_t f1 = f;
	bool file = want == 'D' || want == 'I' || want == 'J' || want == 'S';   // a file name comes first
	bool named = false;   // its end seen
	for (uint16_t i = (uint16_t)(BufAt + 1); i <= last; i++) {
		if (stop == NoLf && f >= fe && !loose)
			stop = (uint16_t)(i + (LnEnd - fe) + (LnEnd >= TxLen) + (file && !named));
		if (i > stop)
			return NoLf;
		char b = (char)MemGetB(BufSeg, i);
		if (b == LF) {
			// DOS drops no byte at a line's end but where a COMMENT=
			// character begins it, all of COMMENT='s own, and the
			// delimiters after a name that nothing follows.
			if (!loose && want != 'Y' && CmtChar == CmtNone)
				for (bool any = f != f1; f < LnEnd; f++) {
					char r = (char)MemGetB(TxSeg, f);
					if (r != '\r' && (any || !Dropped(r)))
						return NoLf;
				}
			return i;
		}
		if (loose)
			continue;
		if (b == '\r') {
			// A CR is no delimiter: where DOS keeps one first, it has
			// dropped the file's bytes before it, and keeps all after.
			if (lead) {
				uint16_t g = f;
				while (g < LnEnd && (char)MemGetB(TxSeg, g) != '\r' && Dropped((char)MemGetB(TxSeg, g)))
					g++;
				if (g < LnEnd && (char)MemGetB(TxSeg, g) == '\r') {
					f = (uint16_t)(g + 1);
					lead = false;
				}
			}
			continue;
		}
		bool nul = b == 0 || (OwnNow && b == ' ');
		uint16_t f0 = f;
		while (f < LnEnd && MemGetB(TxSeg, f) == '\r')
			f++;
		char c = f < LnEnd ? (char)MemGetB(TxSeg, f) : LF;
		if (nul && !lead && !named && file && f0 < f) {
			f = (uint16_t)(f0 + 1);   // in the place of the CR that ended the file name
			named = true;
			continue;
		}
		if (nul) {
			named |= !lead;
			// The file's NUL (after the delimiters DOS drops), or one of
			// DOS's own (a blank on the driver's own line while it runs)
			// for a delimiter, or put in.
			if (lead) {
				uint16_t g = f;
				while (g < LnEnd && (char)MemGetB(TxSeg, g) != b && Dropped((char)MemGetB(TxSeg, g)))
					g++;
				if (g < LnEnd && (char)MemGetB(TxSeg, g) == b)
					f = (uint16_t)(g + 1);
			} else if (c == b || (c != LF && c != '/' && Dropped(c))) {
				f++;
			}
			lead = false;
			continue;
		}
		for (;; c = (char)MemGetB(TxSeg, f)) {
			if (f >= LnEnd)
				return NoLf;
			f++;
			if (Upper(c) == b)
				break;
			if (c != '\r' && !(lead && Dropped(c)))
				return NoLf;
		}
		lead = false;
	}
	return NoLf;
}

// The common part and the chosen block run (and the lines after the END
// line): their SET strings are listed, the other blocks' lines taken out.
static bool Runs(int16_t blk)
{
	return blk == 0 || blk == SelBlock;
}

// AddSet for a line as written most often, "DEVICE=BOOTMUX SET " first on
// it and a string that goes into the list as it is (its name then upper
// cased), taken from the file's copy without Line: false where AddSet
// must look closer (CRs or a NUL within, blanks before or after it, no
// name, no =, no room, a line too long).
static bool SetAsWritten()
{
	static const char Key[] = "DEVICE=BOOTMUX SET ";
	uint16_t p = (uint16_t)(LnAt + sizeof Key - 1), e = LnEnd;
	if (e <= p || e - LnAt > LineMax || !MemSame(TxSeg, LnAt, Key, sizeof Key - 1))
		return false;
	uint16_t cr = MemFind(TxSeg, p, (uint16_t)(e - p), '\r');
	if (cr + 1 == e)
		e = cr;
	else if (cr != e)
		return false;
	uint16_t n = (uint16_t)(e - p);
	if (n == 0 || n >= 80 || ListLen + n + 2 > ListMax || MemFind(TxSeg, p, n, 0) != e)
		return false;
	char c = (char)MemGetB(TxSeg, p), z = (char)MemGetB(TxSeg, (uint16_t)(e - 1));
	uint16_t eq = MemFind(TxSeg, p, n, '=');
	if (c == ' ' || c == '\t' || z == ' ' || z == '\t' || eq == e || eq == p)
		return false;
	char *d = MuxList + ListLen;
	MemGetN(d, TxSeg, p, n);
	for (char *q = d + (eq - p); d < q; d++)
		if (*d >= 'a' && *d <= 'z')
			*d = (char)(*d - 'a' + 'A');
	ListLen = (uint16_t)(ListLen + n);
	MuxList[ListLen++] = 0;
	return true;
}

// "DEVICE=BOOTMUX SET NAME=value": the entry into the list, or a warning.
static void AddSet(uint16_t k)
{
	if (SetAsWritten())
		return;
	MakeLine();
	const char *p = Line;
	p += SqzCmp(p, "DEVICE=BOOTMUX", 14);
	while (*p == ' ' || *p == '\t')
		p++;
	if ((p[0] | 0x20) != 's' || (p[1] | 0x20) != 'e' || (p[2] | 0x20) != 't' ||
	    (p[3] != ' ' && p[3] != '\t' && p[3] != 0))
		return;
	for (p += 3; *p == ' ' || *p == '\t'; p++)
		;
	const char *e = p;
	while (*e)
		e++;
	while (e > p && (e[-1] == ' ' || e[-1] == '\t'))
		e--;
	uint16_t n = (uint16_t)(e - p);
	const char *eq = p;
	while (eq < e && *eq != '=')
		eq++;
	const char *why = 0;
	if (Cut || n >= 80)
		why = "of 80 characters or more";
	else if (eq == e)
		why = "without =";
	else if (eq == p)
		why = "without a name";
	else if (ListLen + n + 2 > ListMax)
		why = "beyond the list's room";
	if (why) {
		Say("line %u: SET string %s left out", k, why);
		return;
	}
	for (const char *q = p; q < e; q++) {
		char c = *q;
		if (q < eq && c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
		MuxList[ListLen++] = c;
	}
	MuxList[ListLen++] = 0;
}

uint16_t Pending;

// The title of the header in hand: from the quote to the next one, or to
// the end of the line, trailing blanks dropped. As written most often,
// DEVICE=BOOTMUX first on the line, blanks after it, and the title closed,
// without CRs and NULs, it comes straight from the file's copy.
static void GetTitle(char *t)
{
	uint16_t p = (uint16_t)(LnAt + 14);
	char c = 0;
	while (p < LnEnd && ((c = (char)MemGetB(TxSeg, p)) == ' ' || c == '\t'))
		p++;
	if (c == '"' && ++p < LnEnd && MemSame(TxSeg, LnAt, "DEVICE=BOOTMUX", 14)) {
		uint16_t q = MemFind(TxSeg, p, (uint16_t)(LnEnd - p), '"');
		uint16_t n = (uint16_t)(q - p);
		if (q < LnEnd && q - LnAt < LineMax &&
		    (n == 0 || (MemFind(TxSeg, p, n, '\r') == q && MemFind(TxSeg, p, n, 0) == q))) {
			if (n > TitleMax)
				n = TitleMax;
			MemGetN(t, TxSeg, p, n);
			t[n] = 0;
			return;
		}
	}
	MakeLine();
	const char *l = Line;
	while (*l != '"')
		l++;
	int n = 0;
	for (l++; *l && *l != '"' && n < TitleMax; l++)
		t[n++] = *l;
	if (!*l)
		while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t'))
			n--;
	t[n] = 0;
}

// Where the END line and the end of the text are, and how far Muxes and
// RunLines go, found by the first walk (with Heads): the second one takes
// the lines of a block that is not chosen from them, as they are all taken
// out and none of their text is needed.
static Mark EndMark, EofMark;
static uint16_t MuxN;    // of Muxes
static bool MuxFull;     // a DEVICE=BOOTMUX line found past the last kept
static uint16_t RunN;    // of RunLines
static bool RunFull;     // a line found that DOS would run past the last kept

// The buffer's lines after the header `from` up to line `to` (*at the
// one after the header, *k its number less one): all of them taken out.
// 0, or -3: more than MaxOut.
static int TakeOut(uint16_t seg, uint16_t *at, uint16_t *k, const Mark &from, const Mark &to)
{
	// Without F5 or F8, StepOut would only say what DOS skips anyway: a
	// lone LF and a REM line need no taking out, and the first walk has
	// kept the others (unless they did not all fit).
	bool step = StepOn || Skip;
	if (!step && (!RunFull || to.run < MaxOut)) {
		uint16_t i = from.run;   // the header's own, unless DOS skips it
		if (i < to.run && RunLines[i] == from.buf)
			i++;
		if (to.run - i > MaxOut - Pending)
			return -3;
		while (i < to.run)
			OutAt[Pending++] = RunLines[i++];
		*at = to.buf;
		*k = (uint16_t)(to.line - 1);
		return 0;
	}
	uint16_t p = *at, line = *k;
	while (++line < to.line) {
		uint8_t letter = MemGetB(seg, p);
		uint16_t lf = MemFind(seg, p, (uint16_t)(to.buf - p), LF);
		if (step ? StepOut(Line, p, lf, letter, true) : letter != LF && letter != '0') {   // never asked: it goes out
			if (Pending == MaxOut)
				return -3;
			OutAt[Pending++] = p;
		}
		p = (uint16_t)(lf + 1);
	}
	*at = p;
	*k = (uint16_t)(line - 1);
	return 0;
}

// A mark for the line in hand, line k.
static inline void SetMark(Mark &m, uint16_t k)
{
	m.file = LnAt;
	m.buf = BufAt;
	m.line = k;
	m.run = RunN;
}

// The first walk: every line checked against DOS's copy; the driver's own
// line, the titles and the marks gathered.
static int Scan(uint16_t seg, uint16_t own)
{
	uint16_t k = 0;              // the buffer's line's number
	uint16_t next = 0;           // the file's next line
	int16_t blk = 0;             // the block the line is in (0: common part)
	bool tail = false;           // after the END line
	BufAt = 0;
	CmtChar = CmtNone;
	MuxN = RunN = 0;
	MuxFull = RunFull = false;
	while (NextLine(next)) {
		k++;
		next = (uint16_t)(LnEnd + 1);
		// The buffer's line ends at or before the file's (DOS only makes
		// lines shorter), which bounds every read of it.
		if (BufAt > LfAt)
			return k;
		Letter = MemGetB(seg, BufAt);
		OwnNow = k == own;
		uint16_t lf = Usual();
		if (lf == NoLf) {
			FindWord();
			lf = LinesUp();
		}
		if (lf == NoLf)
			return k;
		if (Letter == 'Y') {
			TakeWord(sizeof Word - 2);
			GetCmtChar();
		}
		if (k == own) {
			MakeText(OwnLine);
			if (!IsDriver(OwnLine))
				return k;
		} else if (k > own) {
			int kind = NoMux ? (int)LkOther : MuxAt ? KindAfter(MuxAt) : -1;
			if (kind < 0)
				kind = KindOfLine(Letter);
			if (kind != LkOther) {
				if (MuxN < MuxMax) {
					MuxKind[MuxN] = (uint8_t)kind;
					SetMark(Muxes[MuxN++], k);
				} else {
					MuxFull = true;
				}
				if (tail) {   // the tail's lines tell this walk no more
				} else if (kind == LkEnd) {
					HasEnd = tail = true;
					SetMark(EndMark, k);
				} else if (kind == LkHeader) {
					blk++;
					if (blk <= MaxBlocks + 1)
						SetMark(Heads[blk], k);
					Blocks = blk;
					if (blk <= MaxBlocks)
						GetTitle(Titles[blk - 1]);
				}
			} else if (blk != 0 && !tail && (Letter == 'B' || Letter == 0xFF)) {
				// Said before the menu: it holds whatever the choice.
				Say("line %u runs in every block, before any driver: move it out of them", k);
			}
			if (Letter != LF && Letter != '0') {
				if (RunN < MaxOut)
					RunLines[RunN++] = BufAt;
				else
					RunFull = true;
			}
		}
		BufAt = (uint16_t)(lf + 1);
	}
	if (k < own)
		return (int)k + 1;
	// Where the file's text ends, DOS's ends too: after a last line with
	// its LF, DOS's own CR LF is a lone LF.
	if (MemGetB(TxSeg, (uint16_t)(TxLen - 1)) == LF && MemGetB(seg, BufAt) != LF)
		return (int)k + 1;
	EofMark.file = TxLen;
	EofMark.buf = BufAt;
	EofMark.line = (uint16_t)(k + 1);
	EofMark.run = RunN;
	return 0;
}

// The second walk, over the lines the first has checked: the lines to
// take out, the SET strings of those that run. Without F5 or F8 it goes
// from one DEVICE=BOOTMUX line to the next (then, past the last kept, line
// by line), as a line that runs and is none of them needs nothing.
static int Apply(uint16_t seg, uint16_t own)
{
	uint16_t at = 0, k = 0;      // the buffer's line, its number
	uint16_t next = 0;           // the file's next line
	int16_t blk = 0;             // the block the line is in (0: common part)
	bool tail = false;           // after the END line
	bool jump = !StepOn && !Skip;
	uint16_t m = 0;              // the next of Muxes
	for (;;) {
		int kind = -1;           // not known yet
		if (jump) {
			if (m < MuxN) {
				const Mark &e = Muxes[m++];
				next = e.file;
				at = e.buf;
				k = (uint16_t)(e.line - 1);
				kind = MuxKind[m - 1];
			} else if (MuxFull) {
				jump = false;
			} else {
				break;
			}
		}
		// A kept line needs its ends only for a SET string, or where the
		// walk goes on line by line after it.
		uint16_t lf = 0;
		if (kind < 0 || kind == LkDirective || RunFull || (m == MuxN && MuxFull)) {
			if (!NextLine(next))
				break;
			next = (uint16_t)(LnEnd + 1);
			lf = MemFind(seg, at, (uint16_t)(LfAt - at + 1), LF);
		}
		k++;
		uint8_t letter = MemGetB(seg, at);
		if (k > own) {
			if (kind < 0)
				kind = KindOfLine(letter);
			bool out = kind != LkOther || !Runs(blk);
			if (kind == LkEnd && !tail) {
				tail = true;
			} else if (kind == LkHeader && !tail) {
				blk++;
			} else if (tail) {
				out = kind != LkOther;
			}
			if (kind == LkDirective && (tail || Runs(blk)) && !Skip)
				AddSet(k);
			if (StepOn)
				MakeLine();   // a question shows the line as written
			if (jump ? out && letter != LF && letter != '0' : StepOut(Line, at, lf, letter, out)) {
				if (Pending == MaxOut)
					return -3;
				OutAt[Pending++] = at;
			}
			// A block not chosen goes out whole; so do those past the
			// last that can be chosen, all up to the END line.
			if (kind == LkHeader && !tail && !Runs(blk) && blk <= MaxBlocks + 1) {
				const Mark &to = blk < Blocks && blk <= MaxBlocks ? Heads[blk + 1] : HasEnd ? EndMark : EofMark;
				at = (uint16_t)(lf + 1);
				if (TakeOut(seg, &at, &k, Heads[blk], to) < 0)
					return -3;
				next = to.file;
				while (m < MuxN && Muxes[m].line < to.line)
					m++;
				continue;
			}
		}
		at = (uint16_t)(lf + 1);
	}
	return 0;
}

int WalkCfg(int pass, const char *name, uint16_t seg, uint16_t own)
{
	Pending = 0;
	if (pass == WkApply)
		return Apply(seg, own);
	BufSeg = seg;
	int r = ReadCfg(name, seg);
	return r < 0 ? r : Scan(seg, own);
}
