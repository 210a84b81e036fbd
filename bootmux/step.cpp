// The way back when a configuration does not start: with F8 the driver asks
// before each line that DOS would run after its own, with F5 DOS runs none
// of them. Either changes only DOS's copy of the file, as the layout does.
#include "bootmux.h"

bool StepOn, Skip, Locked;

static const uint8_t LF = '\n';
static const uint16_t AskMax = 70;   // characters of a line shown: " [Y,N]? N" follows
static bool Asking;                  // no Esc yet
static uint16_t CutAt;               // the first line of those all taken out (0: none)
static uint16_t LastLf;              // the LF of the file's last line in DOS's buffer

void StepReset()
{
	StepOn = Skip = Locked = false;
	Asking = true;
	CutAt = LastLf = 0;
}

void PeekSteps()
{
	while (!Locked && !Skip) {
		uint16_t key = KeyPeek();
		if (key != KeyF5 && key != KeyF8)
			return;
		KeyPoll();
		if (key == KeyF5)
			Skip = true;
		else
			StepOn = true;   // taps that nobody sees do not turn it off again
	}
}

static void Answer(const char *a)
{
	Put(a);
	Put("\n");
	Flush();
}

// The line as written (control characters shown as blanks), then the
// question; true: take it out.
static bool Ask(const char *text, uint16_t at)
{
	for (uint16_t n = 0; text[n] && n < AskMax; n++)
		PutChar((uint8_t)text[n] < ' ' ? ' ' : text[n]);
	Put(" [Y,N]? ");
	Flush();
	for (;;) {
		uint16_t key = KeyPoll();
		char c = (char)key;
		if (key == KeyF5) {
			Answer("N");
			Say("no later line runs");
			CutAt = at;
			return false;
		}
		if (c == 0x1B) {
			Answer("Y");
			Say("every later line runs, without a question");
			Asking = false;
			return false;
		}
		if (c == 'Y' || c == 'y' || c == '\r') {
			Answer("Y");
			return false;
		}
		if (c == 'N' || c == 'n') {
			Answer("N");
			return true;
		}
	}
}

bool StepOut(const char *text, uint16_t at, uint16_t lf, uint8_t letter, bool out)
{
	LastLf = lf;
	if (Skip && !CutAt)
		CutAt = at;
	if (CutAt || letter == LF || letter == '0')   // a cut takes it out at the end
		return false;
	if (out)
		return true;
	// Not asked: the pre-scan's lines have run, and DOS skips a COMMENT= line.
	if (!StepOn || !Asking || letter == 'B' || letter == 0xFF || letter == 'Y')
		return false;
	return Ask(text, at);
}

void StepApply(uint16_t seg)
{
	for (uint16_t p = CutAt; p != 0;) {
		if (MemGetB(seg, p) != LF && MemGetB(seg, p) != '0')
			MemPutB(seg, p, '0');
		uint16_t q = p;
		while (MemGetB(seg, q) != LF)
			q++;
		p = q == LastLf ? 0 : (uint16_t)(q + 1);
	}
	// A skipped start hands over selection 0 and this one string of its own.
	if (Skip) {
		static const char Mark[] = "BOOTSKIP=F5";
		ListLen = 0;
		for (uint16_t i = 0; i < sizeof Mark; i++)
			MuxList[ListLen++] = Mark[i];
	}
}
