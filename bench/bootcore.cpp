// The host build of BOOTMUX.SYS's core on one CONFIG.SYS, for
// bench/dosbench.py to check the driver's run against:
//
//     bootcore CONFIG.SYS OUTDIR [BUFFER POINTER BEHIND]
//
// DOS's buffer is the captured BUFFER with its INIT POINTER and the bytes
// BEHIND it when given, else the model's for the first driver line; the
// boot drive is C:, no key is pressed. Writes OUTDIR/before.buf (and
// segment.bin, its whole segment as the driver finds it), after.buf,
// out.txt and list.bin
// and prints DrvMain's result, the selection slot, the list slot and the
// INIT pointer.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../bootmux/bootmux.h"
#include "../tests/bootmux/dos4.h"
#include "../tests/bootmux/fakedrv.h"
#include "../tests/bootmux/run.h"

static std::string Read(const char *name)
{
	std::ifstream f(name, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

static void Write(const std::string &dir, const char *name, const std::string &data)
{
	std::ofstream(dir + "/" + name, std::ios::binary) << data;
}

int main(int argc, char **argv)
{
	if (argc != 3 && argc != 6) {
		fprintf(stderr, "usage: bootcore CONFIG.SYS OUTDIR [BUFFER POINTER BEHIND]\n");
		return 2;
	}
	std::string cfg = Read(argv[1]);
	FakeDrvReset();
	Fake.bootDrv = 3;
	std::string buf, behind;
	long ptr;
	if (argc == 6) {
		buf = Read(argv[3]);
		ptr = std::stol(argv[4]);
		behind = Read(argv[5]);
	} else {
		buf = Dos4Buffer(cfg);
		ptr = Dos4Pointer(buf, DriverLine(cfg));
		if (ptr < 0) {
			fprintf(stderr, "bootcore: DOS has no driver line in %s\n", argv[1]);
			return 1;
		}
		behind = Dos4Behind(cfg, buf.size());
		buf = Dos4AtInit(buf, ptr);
	}
	FakePutBuf(buf, behind);
	std::string segment = FakeGetBuf(0x10000);
	Outcome o = RunAt(buf, cfg, ptr, behind);
	Write(argv[2], "before.buf", o.before);
	Write(argv[2], "segment.bin", segment);
	Write(argv[2], "after.buf", o.after);
	Write(argv[2], "out.txt", Fake.out);
	Write(argv[2], "list.bin", o.list);
	printf("%d %u %u %ld\n", o.result, (unsigned)FakeSlotSel(), (unsigned)FakeSlotList(), ptr);
	return 0;
}
