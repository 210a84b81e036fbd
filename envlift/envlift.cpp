// ENVLIFT: puts the driver's boot selection into the master environment as
// BOOTMUX=n, adds the strings the driver listed, clears the driver's slots
// and exits with the selection number. A variable left out for lack of room
// gets one line that names it and the remedy; otherwise it prints nothing.
// Its one argument, /?, shows what it does and changes nothing.
#include "mstrenv.h"
#include "../platform/platform.h"

static const uint16_t SelSlot = 0x02C0;    // vector B0h: signed 32-bit selection
static const uint16_t ListSlot = 0x02C4;   // vector B1h: far pointer to the string list
static const int EntryMax = 79;
static const char Help[] = "ENVLIFT v1.00: sets BOOTMUX=n from BOOTMUX.SYS; exit status n";
static const char Full[] = "ENVLIFT: enlarge the environment (SHELL=... /E:n) to set ";
// The variable's name ends the line, cut to what fits in 79 columns.
static const uint16_t NameShown = 79 - (sizeof Full - 1);

// The entry being put, a listed string from the start, BOOTMUX=n up to
// the last byte: that is never written, so it stays the NUL it is at the
// start.
static char Entry[EntryMax + 2];

// Puts the entry; one that does not fit is named, with the remedy.
static void Put(const char *e)
{
	if (PutMstrEnv(e) != 0) {
		uint16_t k = PutName;
		if (k > NameShown)
			k = NameShown;
		ConPart(Full, sizeof Full - 1);
		ConLine(e, k);
	}
}

int ProgMain(int argc, char **argv)
{
	// Any argument but /? is ignored.
	if (argc > 1 && argv[1][0] == '/' && argv[1][1] == '?' && argv[1][2] == 0) {
		ConLine(Help, sizeof Help - 1);
		Exit(0);
	}
	uint32_t v = MemGetL(0, SelSlot);
	uint16_t off = MemGetW(0, ListSlot), seg = MemGetW(0, ListSlot + 2);
	// Without the driver both slots hold the BIOS's one dummy handler: no
	// selection, no list, and the slots stay as they are. The driver's are
	// cleared at once: what they held is in our hands now.
	if (v == ((uint32_t)seg << 16 | off))
		v = seg = off = 0;
	else
		MemZeroN(0, SelSlot, 8);

	// "BOOTMUX=" and the number in decimal, built from its last digit
	// (19 characters at the most: "BOOTMUX=-2147483648").
	char *e = Entry + EntryMax + 1;
	uint32_t mag = v;
	if ((int32_t)v < 0)
		mag = 0u - mag;
	do {
		// One division a digit: the digit is mag - q * 10, which is below
		// 10, so its low 16 bits are enough.
		uint32_t q = mag / 10;
		*--e = (char)('0' + ((uint16_t)mag - (uint16_t)q * 10));
		mag = q;
	} while (mag != 0);
	if ((int32_t)v < 0)
		*--e = '-';
	for (int i = 7; i >= 0; i--)
		*--e = Help[20 + i];   // "BOOTMUX=", in the help

	FndMstrEnv();
	Put(e);
	if ((seg | off) != 0) {
		// The walk ends at the end of the list's segment: a string that
		// reaches it without its NUL is not put. A string too long for the
		// entry buffer is skipped whole (n counts on past EntryMax).
		uint16_t n = 0;
		do {
			uint8_t c = MemGetB(seg, off);
			if (n <= EntryMax)
				Entry[n] = (char)c;
			if (c != 0) {
				n++;
			} else if (n == 0) {
				break;   // the empty string that ends the list
			} else {
				if (n <= EntryMax)
					Put(Entry);
				n = 0;
			}
		} while (++off != 0);
	}
	Exit((int)v);   // its low byte
}
