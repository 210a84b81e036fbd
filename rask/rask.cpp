// RASK command line, run sequence, usage screen and messages.
#include "rask.h"
#include "../platform/platform.h"

int16_t SelBlock;

bool HasPrefix(const char *s, const char *prefix)
{
	while (*prefix)
		if (*s++ != *prefix++)
			return false;
	return true;
}

// What goes to the console is put together here and printed in one piece.
static char Out[1040];   // the longest text, page 1, takes 1,026 bytes
static int OutLen;

static void PutNum(unsigned v)
{
	if (v >= 10)
		PutNum(v / 10);
	Out[OutLen++] = (char)('0' + v % 10);
}

// Adds text; %d takes d (never negative) and CFGFILE its words. The usage
// pages keep their long runs of one character short: a byte below 20h other
// than a line break stands for that many blanks, and a C4h (the single
// horizontal line of code page 437) for a whole rule of 79 of them.
static void Put(const char *text, int d = 0)
{
	for (; *text; text++) {
		char c = *text;
		int n = 1;
		if (c == '%' && text[1] == 'd') {
			PutNum((unsigned)d);
			text++;
			continue;
		}
		if (c == *CFGFILE) {
			Put("CONFIG.SYS file");
			continue;
		}
		if ((uint8_t)c == 0xC4) {
			n = 79;
		} else if ((uint8_t)c < ' ' && c != '\n' && c != '\r') {
			n = c;
			c = ' ';
		}
		while (n-- > 0)
			Out[OutLen++] = c;
	}
}

// Adds text and prints all that was put together.
static void Print(const char *text, int d = 0)
{
	Put(text, d);
	ConOut(Out, (unsigned)OutLen);
	OutLen = 0;
}

// Prints "RASK: " and the message between two line breaks.
void Say(const char *msg, int d)
{
	Put("\nRASK: ");
	Put(msg, d);
	Print("\n");
}

void Fail(int status, const char *msg, int d)
{
	Say(msg, d);
	Exit(status);
}

// The short forms of the usage pages' rules and indents (see Put).
#define RULE "\xC4\n"
#define IN6 "\x06"
#define IN8 "\x08"
#define IN9 "\x09"
#define IN31 "\x1F"

static const char Page1[] =
	"\n"
	RULE
	IN8 "BOOTMUX CONFIG.SYS Remarker v1.00  Free software, no warranty\n"
	IN31 "Report problems to your supplier\n"
	RULE
	"\n"
	"Syntax:  RASK block_number OR \"remove\"\n"
	"\n"
	" Usage:  This program is used to easily \"comment out\" all of the references\n"
	IN9 "to BOOTMUX in your " CFGFILE ".  This makes it much easier to set\n"
	IN9 "up your system for QEMM's OPTIMIZE or 386^MAX's MAXIMIZE programs.\n"
	IN9 "For example, a command line like this:\n"
	"\n"
	IN31 "RASK 2\n"
	"\n"
	IN9 "would modify your " CFGFILE " so that the only thing left\n"
	IN9 "un-commented would be the second BOOTMUX selection block.  You could\n"
	IN9 "then run OPTIMIZE or MAXIMIZE on this second configuration, and\n"
	IN9 "then execute:\n"
	"\n"
	IN31 "RASK remove\n"
	"\n"
	IN9 "to place the BOOTMUX references back into your " CFGFILE ".\n"
	"\n"
	"-More-\r";

static const char Page2[] =
	"NOTE: This program is provided as is, without warranty of any kind.  You\n"
	IN6 "may use, copy and share it freely.  Always keep a copy of your\n"
	IN6 CFGFILE " before you change it; RASK keeps the previous one\n"
	IN6 "as CONFIG.BAK, but only the previous one.  You use this program\n"
	IN6 "at your own risk.\n";

void ShowUsage()
{
	Print(Page1);
	ConKey();
	Print(Page2);
	Exit(1);
}

// True when arg is word (in lower case) in any letter case.
static bool IsWord(const char *arg, const char *word)
{
	for (; *word; arg++, word++)
		if ((*arg | 0x20) != *word)
			return false;
	return *arg == 0;
}

// The argument as a decimal number, taken modulo 65536 however long it is.
static int16_t ArgNumber(const char *s)
{
	while (*s == ' ' || (uint8_t)(*s - '\t') <= '\r' - '\t')   // 09h to 0Dh
		s++;
	char sign = *s;
	if (sign == '-' || sign == '+')
		s++;
	uint16_t v = 0;
	uint8_t digit;
	while ((digit = (uint8_t)(*s++ - '0')) <= 9)
		v = (uint16_t)(v * 10u + digit);
	return (int16_t)(sign == '-' ? 0u - v : v);
}

int ProgMain(int argc, char **argv)
{
	const char *arg = argv[1];
	if (argc < 2 || IsWord(arg, "/?"))   // the help switch of DOS
		ShowUsage();
	if (IsWord(arg, "remove")) {
		SelBlock = RemoveMode;
	} else {
		SelBlock = ArgNumber(arg);
		if (SelBlock < 1 || SelBlock > 14)
			Fail(1, "invalid selection block number specified!");
	}
	ReadCfg();
	UnremAll();
	if (SelBlock != RemoveMode)
		RemBlock();
	WriteCfg();
	return 0;
}
