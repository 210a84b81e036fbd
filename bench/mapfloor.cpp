// The floor for ENVLIFT: what any program editing the memory image must do
// at least. It maps the image named by DOS_MEMORY, writes one byte (the
// first byte of the B0h slot, set to zero) and exits.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

int main()
{
	const char *path = getenv("DOS_MEMORY");
	int fd = path ? open(path, O_RDWR) : -1;
	if (fd < 0) {
		fprintf(stderr, "mapfloor: set DOS_MEMORY to a 1 MiB image\n");
		return 125;
	}
	void *p = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	close(fd);
	if (p == MAP_FAILED)
		return 125;
	static_cast<volatile unsigned char *>(p)[0x2C0] = 0;
	return 0;
}
