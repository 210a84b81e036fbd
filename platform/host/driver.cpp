// The driver's calls on a Linux host, where no DOS is running: keys come
// from standard input without waiting, the DOS is an MS-DOS 4.00 booted
// from A:, and there is no screen to colour.
#include "../platform.h"

#include <fcntl.h>
#include <unistd.h>

static int Peeked = -1;   // a key read for KeyPeek, not yet taken

uint16_t KeyPeek()
{
	if (Peeked < 0) {
		int fl = fcntl(0, F_GETFL);
		fcntl(0, F_SETFL, fl | O_NONBLOCK);
		unsigned char c = 0;
		ssize_t r = read(0, &c, 1);
		fcntl(0, F_SETFL, fl);
		if (r != 1)
			return 0;
		Peeked = c == '\n' ? 0x1C0D : c;
	}
	return (uint16_t)Peeked;
}

uint16_t KeyPoll()
{
	uint16_t k = KeyPeek();
	Peeked = -1;
	return k;
}

// No BIOS break to hold.
void BreakHold(bool) {}

uint16_t DosVer(uint8_t *oem)
{
	*oem = 0xFF;
	return 4;
}

uint8_t BootDrv()
{
	return 1;
}

bool DrvLoaded()
{
	return false;
}

void RowFlip(uint8_t) {}

// The host's first MiB has no driver in it: the 64 KiB at 1000:0000 stand
// for the memory behind the driver's image.
uint16_t InitMem(uint16_t conf, uint16_t want, uint16_t *bytes)
{
	if (conf < 0x2000)
		return 0;
	*bytes = want;
	return 0x1000;
}
