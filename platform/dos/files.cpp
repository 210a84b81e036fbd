// DOS files through int 21h handles.
#include "../platform.h"
#include "int21.h"

int FOpen(const char *name, FMode mode)
{
	// 3D00h opens for reading; 3Ch creates or truncates; 5Bh creates only a new file.
	Regs r = {mode == FmRead ? (uint16_t)0x3D00 : mode == FmCreate ? (uint16_t)0x3C00 : (uint16_t)0x5B00,
		  0, 0, Near(name), 0, 0};
	return Int21(r) ? r.ax : -1;
}

int FRead(int fd, char *buf, unsigned n)
{
	Regs r = {0x3F00, (uint16_t)fd, (uint16_t)n, Near(buf), 0, 0};
	return Int21(r) ? r.ax : -1;
}

int FWrite(int fd, const char *buf, unsigned n)
{
	Regs r = {0x4000, (uint16_t)fd, (uint16_t)n, Near(buf), 0, 0};
	return Int21(r) && r.ax == n ? (int)n : -1;   // a short write means a full disk
}

int FClose(int fd)
{
	Regs r = {0x3E00, (uint16_t)fd, 0, 0, 0, 0};
	return Int21(r) ? 0 : -1;
}

int FDelete(const char *name)
{
	Regs r = {0x4100, 0, 0, Near(name), 0, 0};
	return Int21(r) ? 0 : -1;
}

int FRename(const char *from, const char *to)
{
	Regs r = {0x5600, 0, 0, Near(from), 0, Near(to)};   // ES:DI is the new name
	return Int21(r) ? 0 : -1;
}
