// DOS files through int 21h handles. Most arguments arrive in the registers
// that DOS takes (inline.h).
#include "../platform.h"
#include "dos.h"

int FOpen(const char *name, FMode mode)
{
	// 3D00h opens for reading; 3Ch creates or truncates; 5Bh creates only a new file.
	static const uint16_t Fn[] = {0x3D00, 0x3C00, 0x5B00};
	return DosAx(Fn[mode], 0, 0, (uint16_t)name);
}

int FRead(int fd, char *buf, unsigned n)
{
	return DosAx(0x3F00, (uint16_t)fd, (uint16_t)n, (uint16_t)buf);
}

unsigned FWrite(int fd, const char *buf, unsigned n)
{
	// AX is the count DOS gives, or 0FFFFh (FError) when it sets the carry flag.
	return (uint16_t)DosAx(0x4000, (uint16_t)fd, (uint16_t)n, (uint16_t)buf);
}

int FClose(int fd)
{
	return DosOkBx(0x3E00, (uint16_t)fd);
}

int FDelete(const char *name)
{
	return DosOkDx(0x4100, (uint16_t)name);
}

int FRename(const char *from, const char *to)
{
	return DosRename(from, to);
}
