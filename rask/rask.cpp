// RASK command line, run sequence, usage screen and messages.
#include "rask.h"
#include "../platform/platform.h"

int16_t SelBlock;

int StrLen(const char *s)
{
	int n = 0;
	while (s[n])
		n++;
	return n;
}

bool HasPrefix(const char *s, const char *prefix)
{
	while (*prefix)
		if (*s++ != *prefix++)
			return false;
	return true;
}

// Prints a message between two line breaks; %d takes d.
void Say(const char *msg, int d)
{
	char out[160];
	int n = 0;
	out[n++] = '\n';
	for (const char *p = msg; *p; p++) {
		if (p[0] != '%' || p[1] != 'd') {
			out[n++] = *p;
			continue;
		}
		char dig[6];
		int k = 0;
		unsigned v = d < 0 ? 0u - (unsigned)d : (unsigned)d;
		if (d < 0)
			out[n++] = '-';
		do
			dig[k++] = (char)('0' + v % 10);
		while ((v /= 10) != 0);
		while (k)
			out[n++] = dig[--k];
		p++;
	}
	out[n++] = '\n';
	ConOut(out, (unsigned)n);
}

void Fail(int status, const char *msg, int d)
{
	Say(msg, d);
	Exit(status);
}

#define RULE \
	"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
	"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
	"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
	"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
	"\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\n"
#define IN9 "         "
#define IN31 "                               "

static const char Page1[] =
	"\n"
	RULE
	"        BOOTMUX CONFIG.SYS Remarker v1.00  Free software, no warranty\n"
	IN31 "Report problems to your supplier\n"
	RULE
	"\n"
	"Syntax:  RASK block_number OR \"remove\"\n"
	"\n"
	" Usage:  This program is used to easily \"comment out\" all of the references\n"
	IN9 "to BOOTMUX in your CONFIG.SYS file.  This makes it much easier to set\n"
	IN9 "up your system for QEMM's OPTIMIZE or 386^MAX's MAXIMIZE programs.\n"
	IN9 "For example, a command line like this:\n"
	"\n"
	IN31 "RASK 2\n"
	"\n"
	IN9 "would modify your CONFIG.SYS file so that the only thing left\n"
	IN9 "un-commented would be the second BOOTMUX selection block.  You could\n"
	IN9 "then run OPTIMIZE or MAXIMIZE on this second configuration, and\n"
	IN9 "then execute:\n"
	"\n"
	IN31 "RASK remove\n"
	"\n"
	IN9 "to place the BOOTMUX references back into your CONFIG.SYS file.\n"
	"\n"
	"-More-\r";

static const char Page2[] =
	"NOTE: This program is provided as is, without warranty of any kind.  You\n"
	"      may use, copy and share it freely.  Always keep a copy of your\n"
	"      CONFIG.SYS file before you change it; RASK keeps the previous one\n"
	"      as CONFIG.BAK, but only the previous one.  You use this program\n"
	"      at your own risk.\n";

void ShowUsage()
{
	ConOut(Page1, sizeof Page1 - 1);
	ConKey();
	ConOut(Page2, sizeof Page2 - 1);
	Exit(1);
}

static bool IsRemove(const char *arg)
{
	const char *word = "remove";
	for (; *word; arg++, word++)
		if ((*arg | 0x20) != *word)
			return false;
	return *arg == 0;
}

// The argument as a decimal number, taken modulo 65536 however long it is.
static int16_t ArgNumber(const char *s)
{
	while (*s == ' ' || (*s >= 9 && *s <= 13))
		s++;
	bool neg = *s == '-';
	if (*s == '-' || *s == '+')
		s++;
	uint16_t v = 0;
	for (; *s >= '0' && *s <= '9'; s++)
		v = (uint16_t)(v * 10u + (uint16_t)(*s - '0'));
	if (neg)
		v = (uint16_t)(0u - v);
	return (int16_t)v;
}

int ProgMain(int argc, char **argv)
{
	if (argc < 2)
		ShowUsage();
	if (IsRemove(argv[1])) {
		SelBlock = RemoveMode;
	} else {
		SelBlock = ArgNumber(argv[1]);
		if (SelBlock < 1 || SelBlock > 14)
			Fail(1, "RASK: invalid selection block number specified!");
	}
	ReadCfg();
	UnremAll();
	if (SelBlock != RemoveMode)
		RemBlock();
	return WriteCfg();
}
