// Memory on a Linux host. Real-mode memory is the file named by DOS_MEMORY,
// exactly 1 MiB, mapped and edited in place: the byte at offset L is linear
// address L, and addresses wrap at 1 MiB as on an 8086. DOS_PSP names the
// program's own PSP segment in that memory, in hex.
#include "../platform.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static constexpr off_t RealSize = 1 << 20;
static uint8_t *Real;
static uint16_t Psp;

[[noreturn]] static void Refuse(const char *var, const char *what, const char *val)
{
	fprintf(stderr, "%s: %s%s%s\n", var, val, *val ? ": " : "", what);
	_exit(125);
}

[[noreturn]] static void NoMemory(const char *what, const char *path)
{
	Refuse("DOS_MEMORY", what, path);
}

// Unset or empty: unknown (0). Anything but 1 to 4 hex digits is refused
// before the image is touched.
static uint16_t PspFromEnv()
{
	const char *s = getenv("DOS_PSP");
	if (!s || !*s)
		return 0;
	size_t n = strspn(s, "0123456789abcdefABCDEF");
	if (n > 4 || s[n] != 0)
		Refuse("DOS_PSP", "not a segment of 1 to 4 hex digits", s);
	return (uint16_t)strtoul(s, nullptr, 16);
}

// Mapped on first use, so that a program that never touches it needs no file.
static uint8_t *RealMem()
{
	if (Real)
		return Real;
	const char *path = getenv("DOS_MEMORY");
	Psp = PspFromEnv();
	if (!path || !*path)
		NoMemory("not set: name a 1 MiB memory image", "");
	struct stat st;
	if (stat(path, &st) != 0)
		NoMemory("no such file", path);
	if (!S_ISREG(st.st_mode) || st.st_size != RealSize)
		NoMemory("not a memory image of exactly 1048576 bytes", path);
	if ((st.st_mode & S_IRUSR) == 0)
		NoMemory("not readable", path);
	if ((st.st_mode & S_IWUSR) == 0)
		NoMemory("not writable", path);
	int fd = open(path, O_RDWR);
	if (fd < 0)
		NoMemory("cannot be opened for reading and writing", path);
	void *p = mmap(nullptr, RealSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	close(fd);
	if (p == MAP_FAILED)
		NoMemory("cannot be mapped", path);
	Real = (uint8_t *)p;
	return Real;
}

static uint32_t Linear(uint16_t seg, uint16_t off)
{
	return ((uint32_t)seg * 16 + off) & (RealSize - 1);
}

uint8_t MemGetB(uint16_t seg, uint16_t off)
{
	return RealMem()[Linear(seg, off)];
}

void MemPutB(uint16_t seg, uint16_t off, uint8_t v)
{
	RealMem()[Linear(seg, off)] = v;
}

uint16_t MemGetW(uint16_t seg, uint16_t off)
{
	return (uint16_t)(MemGetB(seg, off) | MemGetB(seg, (uint16_t)(off + 1)) << 8);
}

uint32_t MemGetL(uint16_t seg, uint16_t off)
{
	return MemGetW(seg, off) | (uint32_t)MemGetW(seg, (uint16_t)(off + 2)) << 16;
}

void MemZeroN(uint16_t seg, uint16_t off, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), 0);
}


void MemPutN(uint16_t seg, uint16_t off, const char *src, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), (uint8_t)src[i]);
}

void MemMove(uint16_t seg, uint16_t dst, uint16_t src, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(dst + i), MemGetB(seg, (uint16_t)(src + i)));
}

uint16_t MemFind(uint16_t seg, uint16_t off, uint16_t n, uint8_t v)
{
	do {
		if (MemGetB(seg, off) == v)
			return off;
		off++;
	} while (--n != 0);
	return off;
}

bool MemSame(uint16_t seg, uint16_t off, const char *s, uint16_t n)
{
	for (; n != 0; n--, off++, s++)
		if (MemGetB(seg, off) != (uint8_t)*s)
			return false;
	return true;
}

void MemGetN(char *dst, uint16_t seg, uint16_t off, uint16_t n)
{
	for (; n != 0; n--, off++)
		*dst++ = (char)MemGetB(seg, off);
}

uint16_t OwnPsp()
{
	RealMem();
	return Psp;
}
