// ENVLIFT: puts the driver's boot selection into the master environment as
// BOOTMUX=n, adds the strings the driver listed, clears the driver's slots
// and exits with the selection number. It prints nothing; its one argument,
// /?, shows what it does and changes nothing.
#include "mstrenv.h"
#include "../platform/platform.h"

static const uint16_t SelSlot = 0x02C0;    // vector B0h: signed 32-bit selection
static const uint16_t ListSlot = 0x02C4;   // vector B1h: far pointer to the string list
static const int EntryMax = 79;
static const char Name[] = "BOOTMUX=";
static const char Help[] = "ENVLIFT v1.00: sets BOOTMUX=n, the boot selection of BOOTMUX.SYS; exit status n";

int ProgMain(int argc, char **argv)
{
	// Any argument but /? is ignored.
	if (argc > 1 && argv[1][0] == '/' && argv[1][1] == '?' && argv[1][2] == 0) {
		ConLine(Help, sizeof Help - 1);
		Exit(0);
	}
	uint32_t v = MemGetL(0, SelSlot), list = MemGetL(0, ListSlot);
	// Without the driver both slots hold the BIOS's one dummy handler: no
	// selection, no list, and the slots stay as they are.
	if (v == list)
		v = list = 0;
	char entry[EntryMax + 1];

	// "BOOTMUX=" and the number in decimal, built from its last digit
	// (19 characters at the most: "BOOTMUX=-2147483648").
	char *e = entry + 20;
	*e = 0;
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
	for (int i = sizeof Name - 2; i >= 0; i--)
		*--e = Name[i];

	FndMstrEnv();
	PutMstrEnv(e);
	if (list != 0) {
		// The walk ends at the end of the list's segment: a string that
		// reaches it without its NUL is not put. A string too long for the
		// entry buffer is skipped whole (n stays past EntryMax).
		uint16_t seg = (uint16_t)(list >> 16), off = (uint16_t)list, n = 0;
		do {
			uint8_t c = MemGetB(seg, off);
			if (c != 0) {
				if (n <= EntryMax)
					entry[n++] = (char)c;
			} else if (n == 0) {
				break;   // the empty string that ends the list
			} else {
				if (n <= EntryMax) {
					entry[n] = 0;
					PutMstrEnv(entry);
				}
				n = 0;
			}
		} while (++off != 0);
	}
	// Both slots cleared once the list is read. Where a slot held 0
	// already, that writes nothing new.
	if (v != 0 || list != 0)
		MemZeroN(0, SelSlot, 8);
	Exit((int)v);   // its low byte
}
