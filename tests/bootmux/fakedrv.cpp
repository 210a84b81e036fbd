/*
 * Stands in for the platform calls the core makes, with Fake as the whole machine: memory, file,
 * keys, ticks and console. FakeDrvReset has to run first, since ram has no bytes until then; a
 * test next sets the inputs in Fake, runs the core and reads back what was recorded. The core's
 * memory reads go through Get and its writes through MemPutB, which keep the traces, while KeyPoll
 * is what moves time on.
 */
#include "fakedrv.h"

#include <algorithm>
#include <cstring>

#include "../../platform/platform.h"

FakeDrv Fake;

namespace {
size_t ReadPos;
size_t OutSeen, Col;   // output seen at the last poll; the cursor's column
bool Open;
int Reads;
const long MaxPolls = 5000000;

uint32_t Linear(uint16_t seg, uint16_t off) { return ((uint32_t)seg * 16 + off) & 0xFFFFF; }

uint8_t Get(uint32_t a)
{
	// Addresses below 90000h leave no trace, so readLo and readHi span only reads at or above
	// DOS's buffer.
	if (a < BufSegOf() * 16u)   // the tick count, the vectors
		return Fake.ram[a];
	if (a < Fake.readLo)
		Fake.readLo = a;
	if (a > Fake.readHi)
		Fake.readHi = a;
	return Fake.ram[a];
}

int Row()
{
	int r = 0;
	for (char c : Fake.out)
		r += c == '\n';
	return r;
}
}  // namespace

void FakeDrvReset()
{
	std::vector<uint8_t> ram = std::move(Fake.ram);   // kept: a fuzz run resets it twice an input
	Fake = FakeDrv();
	ram.assign(1 << 20, 0);
	Fake.ram = std::move(ram);
	// The BIOS leaves the slots at F000:FF53.
	const uint8_t iret[] = {0x53, 0xFF, 0x00, 0xF0};
	memcpy(&Fake.ram[0x2C0], iret, 4);
	memcpy(&Fake.ram[0x2C4], iret, 4);
	ReadPos = OutSeen = Col = 0;
	Open = false;
	Reads = 0;
}

void FakeSetTick(uint32_t t)
{
	Fake.tick = t;
	memcpy(&Fake.ram[0x46C], &t, 4);
}

uint16_t BufSegOf() { return 0x9000; }

uint16_t InitSegOf() { return 0x1000; }

void FakePutBuf(const std::string &buf, const std::string &behind)
{
	uint32_t a = BufSegOf() * 16u;
	// The cut to 64 KiB keeps the memset length below from going under zero; a full segment leaves
	// it 0.
	std::string all = (buf + behind).substr(0, 0x10000);
	memcpy(&Fake.ram[a], all.data(), all.size());
	memset(&Fake.ram[a + all.size()], 0, 0x10000 - all.size());
}

std::string FakeGetBuf(size_t n) { return std::string((const char *)&Fake.ram[BufSegOf() * 16u], n); }

uint32_t FakeSlotSel()
{
	uint32_t v;
	memcpy(&v, &Fake.ram[0x2C0], 4);
	return v;
}

uint32_t FakeSlotList()
{
	uint16_t off, seg;
	memcpy(&off, &Fake.ram[0x2C4], 2);
	memcpy(&seg, &Fake.ram[0x2C6], 2);
	return (uint32_t)seg << 16 | off;
}

std::string FakeScreen()
{
	std::string s, line;
	size_t col = 0;
	for (char c : Fake.out) {
		// Only the column goes back, so a shorter text leaves the old tail: "abc\rX" shows as
		// "Xbc".
		if (c == '\r') {
			col = 0;
		} else if (c == '\n') {
			s += line + "\n";
			line.clear();
			col = 0;
		} else {
			if (col < line.size())
				line[col] = c;
			else
				line += c;
			col++;
		}
	}
	return s + line;
}

// The platform, as the core calls it.
int FOpen(const char *name, FMode mode)
{
	std::string want = std::string(1, (char)('A' - 1 + Fake.bootDrv)) + ":\\CONFIG.SYS";
	if (mode != FmRead || Fake.noCfg || want != name || Open)
		return -1;
	Fake.opens++;
	Open = true;
	ReadPos = 0;
	return 5;
}

int FRead(int fd, char *buf, unsigned n)
{
	if (fd != 5 || !Open)
		return -1;
	Fake.reads++;
	// Reads runs on across opens until FakeDrvReset and is at least 1 here, so a failReadAt of 0
	// never matches.
	if (++Reads == Fake.failReadAt)
		return -1;
	if (Fake.readChunk && n > Fake.readChunk)
		n = Fake.readChunk;
	size_t k = std::min<size_t>(n, Fake.cfg.size() - ReadPos);
	memcpy(buf, Fake.cfg.data() + ReadPos, k);
	ReadPos += k;
	return (int)k;
}

int FReadAt(int fd, uint16_t seg, uint16_t off, unsigned n)
{
	std::vector<char> b(n);
	int k = FRead(fd, b.data(), n);
	for (int i = 0; i < k; i++)   // the driver's own memory: not counted as a write
		Fake.ram[Linear(seg, (uint16_t)(off + i))] = (uint8_t)b[i];
	return k;
}

uint16_t InitMem(uint16_t conf, uint16_t want, uint16_t *bytes)
{
	// With InitSegOf() at 1000h, a conf of 2000h still fails and 2001h passes; on failure *bytes
	// is left alone.
	if (Fake.initBytes == 0 || conf <= InitSegOf() + 0x1000)
		return 0;
	*bytes = std::min(want, Fake.initBytes);
	return InitSegOf();
}

int FClose(int fd)
{
	if (fd != 5 || !Open)
		return -1;
	Open = false;
	Fake.closes++;
	return 0;
}

void ConOut(const char *text, unsigned n)
{
	Fake.out.append(text, n);
	for (unsigned i = 0; i < n; i++)
		Col = text[i] == '\r' || text[i] == '\n' ? 0 : Col + 1;
}

uint8_t MemGetB(uint16_t seg, uint16_t off) { return Get(Linear(seg, off)); }

void MemPutB(uint16_t seg, uint16_t off, uint8_t v)
{
	Fake.writes.push_back(Linear(seg, off));
	Fake.ram[Linear(seg, off)] = v;
}

uint16_t MemGetW(uint16_t seg, uint16_t off)
{
	// The offset wraps at 64 KiB: at FFFFh the high byte comes from offset 0 of the same segment.
	return (uint16_t)(Get(Linear(seg, off)) | Get(Linear(seg, (uint16_t)(off + 1))) << 8);
}

void MemGetN(char *dst, uint16_t seg, uint16_t off, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		dst[i] = (char)Get(Linear(seg, (uint16_t)(off + i)));
}

bool MemSame(uint16_t seg, uint16_t off, const char *s, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		if (Get(Linear(seg, (uint16_t)(off + i))) != (uint8_t)s[i])
			return false;
	return true;
}

uint16_t MemFind(uint16_t seg, uint16_t off, uint16_t n, uint8_t v)
{
	// An n of 0 means a full 64 KiB; a miss returns the offset just past the range, wrapped to 16
	// bits.
	uint32_t count = n ? n : 0x10000;
	for (uint32_t i = 0; i < count; i++, off++)
		if (Get(Linear(seg, off)) == v)
			return off;
	return off;
}

void MemPutN(uint16_t seg, uint16_t off, const char *src, uint16_t n)
{
	for (uint16_t i = 0; i < n; i++)
		MemPutB(seg, (uint16_t)(off + i), (uint8_t)src[i]);
}

uint16_t KeyPeek()
{
	// Only the front key counts: one behind it waits its turn, even when its own tick has come.
	if (!Fake.keys.empty() && Fake.tick >= Fake.keys.front().at)
		return Fake.keys.front().word;
	return 0;
}

uint16_t KeyPoll()
{
	if (++Fake.polls > MaxPolls)
		throw FakeHung();
	if (!Fake.held)
		Fake.pollsUnheld++;
	if (Fake.out.size() != OutSeen) {
		OutSeen = Fake.out.size();
		std::string screen = FakeScreen();
		// With no '\n' yet, rfind gives npos and the + 1 wraps to 0, the start of the screen.
		std::string line = screen.substr(screen.rfind('\n') + 1, Col);
		if (Fake.cursorAt.empty() || Fake.cursorAt.back() != line)
			Fake.cursorAt.push_back(line);
	}
	// Time moves before the key is looked up: from tick 0, a key at 10 comes with the tenth poll.
	// After 1800AFh the count starts again at 0.
	FakeSetTick(Fake.tick + 1 == 0x1800B0 ? 0 : Fake.tick + 1);
	uint16_t k = KeyPeek();
	if (k)
		Fake.keys.erase(Fake.keys.begin());
	return k;
}

void BreakHold(bool on) { Fake.held = on; }

uint16_t DosVer(uint8_t *oem)
{
	*oem = Fake.oem;
	return Fake.major;
}

uint8_t BootDrv() { return Fake.bootDrv; }

bool DrvLoaded() { return Fake.loaded; }

void RowFlip(uint8_t up)
{
	// A second flip of the same row takes it out of flipped again, while flips keeps both; a row
	// above the first is ignored.
	int r = Row() - up;
	if (r < 0)
		return;
	Fake.flips.push_back(r);
	if (!Fake.flipped.erase(r))
		Fake.flipped.insert(r);
}
