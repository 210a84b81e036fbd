// BOOTMUX.SYS's core: the driver's INIT (see bootmux.h). Its options come
// from its own line in the file, the menu from the block headers; the
// choice is handed over in the slots of vectors B0h and B1h.
#include "bootmux.h"

int16_t SelBlock;

// Output is gathered in Out and written a line (or the menu's prompt) at a
// time.
static uint16_t OutLen;

void PutChar(char c)
{
	if (OutLen < sizeof Out)
		Out[OutLen++] = c;
}

void Put(const char *s)
{
	uint16_t i = OutLen;
	for (char c; (c = *s) != 0 && i < sizeof Out; s++)
		Out[i++] = c;
	OutLen = i;
}

static void PutNum(unsigned n)
{
	char d[6];
	char *p = d + sizeof d - 1;
	*p = 0;
	do
		*--p = (char)('0' + n % 10);
	while ((n /= 10) != 0);
	Put(p);
}

void Flush()
{
	ConOut(Out, OutLen);
	OutLen = 0;
}

// Fills in %u with n and %s with s.
static void PutMsg(const char *msg, unsigned n, const char *s)
{
	uint16_t i = OutLen;
	for (char c; (c = *msg++) != 0;) {
		if (c != '%') {
			if (i < sizeof Out)
				Out[i++] = c;
			continue;
		}
		OutLen = i;
		if (*msg++ == 'u')
			PutNum(n);
		else
			Put(s);
		i = OutLen;
	}
	OutLen = i;
}

void Say(const char *msg, unsigned n, const char *s)
{
	Put("BOOTMUX: ");
	PutMsg(msg, n, s);
	Put("\n");
	Flush();
}

// Both slots in one write: the selection (32 bits), then the list's far
// pointer, offset first.
static void PutSlots(uint16_t sel, uint16_t seg, uint16_t off)
{
	char s[8] = {(char)sel, (char)(sel >> 8), 0, 0, (char)off, (char)(off >> 8), (char)seg,
		     (char)(seg >> 8)};
	MemPutN(0, 0x2C0, s, 8);
}

// Nothing changed: one line saying why, both slots 0, the driver unloads.
static int Refuse(const char *why, unsigned n = 0, const char *s = 0)
{
	Put("BOOTMUX: ");
	PutMsg(why, n, s);
	Put("; nothing changed\n");
	Flush();
	PutSlots(0, 0, 0);
	return -1;
}

// A walk of the file that failed.
static int Refuse(int walk, const char *name)
{
	if (walk == -1)
		return Refuse("cannot read %s", 0, name);
	if (walk == -2)
		return Refuse("%s is too large", 0, name);
	if (walk == -3)
		return Refuse("more than 1024 lines to take out");
	if (walk == -4)
		return Refuse("no memory to read %s", 0, name);
	return Refuse("DOS's copy of line %u differs from the file", (unsigned)walk);
}

// The options: /D:n, /T:s and /N, any case, after the driver's file name.
static int16_t DefBlock, Timeout;   // Timeout -1: wait for a key

static void GetOpts()
{
	const char *p = OwnLine;
	while (*p && *p != '=')   // DEVICE
		p++;
	if (*p)
		p++;
	while (*p == ' ' || *p == '\t')
		p++;
	for (;; p++) {   // the file name (a control character in it seldom)
		while ((uint8_t)*p > ' ' && *p != '/')
			p++;
		if (!*p || *p == ' ' || *p == '\t' || *p == '/')
			break;
	}
	for (;;) {
		while (*p == ' ' || *p == '\t')
			p++;
		if (!*p)
			return;
		char opt[21];
		int n = 0;
		bool longer = false;   // shown cut, and never a good value
		do
			if (n < 20)
				opt[n++] = *p;
			else
				longer = true;
		while (*++p && *p != ' ' && *p != '\t' && *p != '/');
		opt[n] = 0;
		char c = (char)(opt[0] == '/' ? opt[1] | 0x20 : 0);
		if (c == 'n' && !opt[2]) {
			Locked = true;
			continue;
		}
		if ((c != 'd' && c != 't') || opt[2] != ':') {
			Say("option %s ignored: not known", 0, opt);
			continue;
		}
		int v = 0, i = 3;
		for (; opt[i] >= '0' && opt[i] <= '9' && v < 1000; i++)
			v = v * 10 + opt[i] - '0';
		if (longer || i == 3 || opt[i] || (c == 't' && v > 99)) {
			Say("option %s ignored: bad value", 0, opt);
			continue;
		}
		if (c == 'd')
			DefBlock = (int16_t)v;
		else
			Timeout = (int16_t)v;
	}
}

// The menu. Keys are BIOS key words: the character in the low byte, the
// scan code in the high one.
enum { KeyEnter = 0x0D, ScanUp = 0x48, ScanDown = 0x50 };

static int16_t Shown;   // blocks in the menu
static uint8_t Below;   // rows between the last block's and the prompt

static void PutKey(int16_t b)
{
	PutChar((char)(b < 10 ? '0' + b : 'A' + b - 10));
}

// Block b's row, counted from the prompt's.
static void FlipRow(int16_t b)
{
	RowFlip((uint8_t)(Shown + 1 - b + Below));
}

// The last line of the menu, written over in place: the keys, the block
// the highlight is on (F5 once that is the choice), the seconds left (-1:
// none) and, until done, step mode. Blanks clear what is left of a longer
// line, and the cursor goes back to just after the choice or the seconds.
static uint16_t PromptLen;   // the longest written

static void Prompt(int16_t hi, int secs, bool done)
{
	Put("\rKey 1");
	if (Shown > 1) {
		Put("-");
		PutKey(Shown < 10 ? Shown : 9);
		if (Shown > 9) {
			Put(", A");
			if (Shown > 10) {
				Put("-");
				PutKey(Shown);
			}
		}
	}
	Put(", or Up/Down and Enter: ");
	if (Skip)
		Put("F5");
	else
		PutKey(hi);
	if (secs >= 0) {
		Put(" in ");
		PutNum((unsigned)secs);
		Put(" s");
	}
	uint16_t at = OutLen;
	if (StepOn && !done)
		Put("  (step by step)");
	uint16_t n = OutLen;
	while (OutLen < PromptLen)
		PutChar(' ');
	if (n > PromptLen)
		PromptLen = n;
	if (OutLen > at)
		for (uint16_t i = 0; i < at; i++)
			PutChar(Out[i]);
	Flush();
}

// Ticks of the BIOS clock (18.2 a second) since the last call; the count
// goes back to 0 at midnight, after 1800B0h ticks.
static uint16_t LastTick;

static uint16_t TicksGone()
{
	uint16_t t = MemGetW(0x40, 0x6C);
	uint16_t d = (uint16_t)(t - LastTick);
	if (d >= 0x8000)
		d = (uint16_t)(t + 0xB0 - LastTick);
	LastTick = t;
	return d;
}

// The chosen block, or 0 after F5.
static int16_t Menu()
{
	Say("choose a block");
	for (int16_t b = 1; b <= Shown; b++) {
		Put(" ");
		PutKey(b);
		Put("  ");
		Put(Titles[b - 1]);
		if (b == DefBlock)
			Put("  (default)");
		Put("\n");
		Flush();
	}
	Below = 0;
	if (!Locked) {
		Put("F5: skip the start-up, F8: step by step\n");
		Flush();
		Below = 1;
	}
	int16_t hi = DefBlock;
	uint16_t left = (uint16_t)(Timeout * 182 / 10), gone = 0;   // ticks
	int secs = Timeout;
	Prompt(hi, secs, false);
	FlipRow(hi);
	TicksGone();
	int16_t pick = 0;
	while (pick == 0 && !Skip) {
		uint16_t key = KeyPoll();
		if (key == 0) {
			if (secs < 0)
				continue;
			gone = (uint16_t)(gone + TicksGone());
			if (gone >= left) {
				pick = hi;
				break;
			}
			int s = (int)(((uint32_t)(left - gone) * 10 + 181) / 182);
			if (s != secs) {
				secs = s;
				Prompt(hi, secs, false);
			}
			continue;
		}
		if (!Locked && key == KeyF5) {
			Skip = true;
			break;
		}
		if (!Locked && key == KeyF8) {   // the countdown goes on
			StepOn = !StepOn;
			Prompt(hi, secs, false);
			continue;
		}
		int16_t now = hi;
		if (secs >= 0) {   // any other key ends the countdown
			secs = -1;
			Prompt(hi, secs, false);
		}
		char c = (char)key;
		uint8_t scan = (uint8_t)(key >> 8);
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 'a' + 'A');
		int16_t b = c >= '1' && c <= '9' ? c - '0' : c >= 'A' && c <= 'E' ? c - 'A' + 10 : 0;
		if (b > 0 && b <= Shown)
			pick = b;
		else if (c == KeyEnter)
			pick = hi;
		else if ((c == 0 || c == (char)0xE0) && scan == ScanUp)
			now = hi > 1 ? hi - 1 : Shown;
		else if ((c == 0 || c == (char)0xE0) && scan == ScanDown)
			now = hi < Shown ? hi + 1 : 1;
		if (pick != 0)
			now = pick;
		if (now != hi) {
			FlipRow(hi);
			hi = now;
			if (pick == 0)
				Prompt(hi, secs, false);
			FlipRow(hi);
		}
	}
	Prompt(hi, -1, true);
	FlipRow(hi);
	Put("\n");
	Flush();
	return Skip ? 0 : hi;
}

// The line after the choice: the block, and how it runs. In step mode the
// title is cut so that the line fits 79 columns for block 14.
static void SayChoice()
{
	if (Skip) {
		Say("start-up skipped, DOS runs no further line of CONFIG.SYS");
		return;
	}
	if (Shown == 0) {
		if (StepOn)
			Say("no blocks, selection 0, step by step");
		else
			Say("no blocks, selection 0");
		return;
	}
	const char *t = Titles[SelBlock - 1];
	if (!StepOn) {
		if (*t)
			Say("block %u, %s", (unsigned)SelBlock, t);
		else
			Say("block %u", (unsigned)SelBlock);
		return;
	}
	char cut[TitleMax + 1];
	int n = 0;
	for (; t[n] && n < 46; n++)
		cut[n] = t[n];
	cut[n] = 0;
	if (n)
		Say("block %u, %s, step by step", (unsigned)SelBlock, cut);
	else
		Say("block %u, step by step", (unsigned)SelBlock);
}

int DrvMain(uint16_t seg, uint16_t off, uint16_t resSeg, uint16_t resOff)
{
	Blocks = 0;
	HasEnd = false;
	ListLen = 0;
	SelBlock = 0;
	DefBlock = 1;
	Timeout = -1;
	OutLen = 0;
	PromptLen = 0;
	StepReset();
	if (DrvLoaded()) {
		Say("already loaded, this line does nothing");
		return -1;
	}
	uint8_t oem;
	uint8_t major = (uint8_t)DosVer(&oem);
	if (oem == 0xFD)
		return Refuse("the FreeDOS kernel has a menu of its own (MENU)");
	// The DR-DOS line's kernels keep their OEM number when VERSION= makes
	// them report another DOS version.
	if (oem == 0xEE)
		return Refuse("the DR-DOS kernel has a menu of its own (SWITCH=)");
	if (major < 4 || major > 5)
		return Refuse("needs MS-DOS 4 or 5");
	NewCommands = major == 5;
	char name[] = "A:\\CONFIG.SYS";
	uint8_t drv = BootDrv();
	if (drv == 0 || drv > 26)
		return Refuse("DOS does not tell the boot drive");
	name[0] = (char)('A' - 1 + drv);
	// DOS points just after the letter that begins the driver's line.
	if (off == 0 || MemGetB(seg, (uint16_t)(off - 1)) != 'D' ||
	    (off > 1 && MemGetB(seg, (uint16_t)(off - 2)) != '\n'))
		return Refuse("DOS does not point at a DEVICE= line");
	uint16_t own = 1;
	for (uint16_t i = 0; i + 1 < off; i++)
		if (MemGetB(seg, i) == '\n')
			own++;
	int r = WalkCfg(WkScan, name, seg, own);
	if (r == (int)own)
		return Refuse("line %u is not a BOOTMUX.SYS line as DOS has it", own);
	if (r != 0)
		return Refuse(r, name);

	GetOpts();
	if (Blocks > 0 && !HasEnd)
		Say("no END line, the last block runs to the end of the file");
	if (Blocks > MaxBlocks)
		Say("%u blocks; those past the 14th never run", (unsigned)Blocks);
	Shown = Blocks < (int16_t)MaxBlocks ? Blocks : (int16_t)MaxBlocks;
	if (Shown > 0 && (DefBlock < 1 || DefBlock > Shown)) {
		Say("no block %u for /D, block 1 is the default", (unsigned)DefBlock);
		DefBlock = 1;
	}
	// From the first key read until the last, Ctrl+Break is a key.
	BreakHold(true);
	if (Shown > 0 && Timeout != 0) {
		SelBlock = Menu();
	} else {
		PeekSteps();
		SelBlock = Shown > 0 && !Skip ? DefBlock : 0;
	}
	SayChoice();
	// The file's copy is walked once more for the lines to take out (and,
	// in step mode, the questions); DOS's buffer is changed only once all
	// of it has been walked.
	r = WalkCfg(WkApply, name, seg, own);
	BreakHold(false);
	if (r != 0)
		return Refuse(r, name);
	for (uint16_t i = 0; i < Pending; i++)
		MemPutB(seg, OutAt[i], '0');
	StepApply(seg);
	if (ListLen == 0) {
		PutSlots((uint16_t)SelBlock, 0, 0);
		return 0;
	}
	MuxList[ListLen++] = 0;
	PutSlots((uint16_t)SelBlock, resSeg, resOff);
	return ListLen;
}
