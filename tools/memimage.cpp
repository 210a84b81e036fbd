/*
 * Builds and reads back a 1 MiB array that stands for real-mode memory. BuildImage writes vectors,
 * PSPs, arena headers and string lists; DescribeImage finds them again through InterpPsp and
 * EnvEntries, from the bytes and the caller's PSP segment alone. The two share no record of the
 * layout, so a change to one side must be matched in the other. LoadImage and SaveImage move the
 * array from and to a file unchanged.
 */
#include "memimage.h"

#include <cstdio>
#include <cstring>

uint32_t Linear(uint16_t seg, uint16_t off)
{
	// Wraps at 1 MiB as an 8086 does: FFFF:0010 gives 0x100000, masked to 0. The mask needs
	// ImageSize to be a power of two.
	return ((uint32_t)seg * 16 + off) & (ImageSize - 1);
}

uint16_t GetW(const uint8_t *ram, uint16_t seg, uint16_t off)
{
	// The second offset wraps within the segment, so a word at offset FFFF takes its high byte
	// from offset 0.
	return (uint16_t)(ram[Linear(seg, off)] | ram[Linear(seg, (uint16_t)(off + 1))] << 8);
}

void PutW(uint8_t *ram, uint16_t seg, uint16_t off, uint16_t v)
{
	ram[Linear(seg, off)] = (uint8_t)v;
	ram[Linear(seg, (uint16_t)(off + 1))] = (uint8_t)(v >> 8);
}

static void Arena(uint8_t *ram, uint16_t hdr, char sig, uint16_t owner, uint16_t paras)
{
	ram[Linear(hdr, 0)] = (uint8_t)sig;
	PutW(ram, hdr, 1, owner);
	PutW(ram, hdr, 3, paras);
}

static uint16_t PutStrings(uint8_t *ram, uint16_t seg, uint16_t off, const std::vector<std::string> &s)
{
	for (const std::string &e : s) {
		for (char c : e)
			ram[Linear(seg, off++)] = (uint8_t)c;
		ram[Linear(seg, off++)] = 0;
	}
	ram[Linear(seg, off++)] = 0;
	return off;
}

uint16_t EnvSeg(const Layout &l)
{
	// The extra paragraph is the arena header: by default 0800 + 0100 + 1 = 0901, with the header
	// at 0900.
	return (uint16_t)(l.psp + l.pspParas + 1);
}

void BuildImage(uint8_t *ram, const Layout &l)
{
	memset(ram, 0, ImageSize);
	if (l.prog) {                            // a handler in the DOS kernel
		// Segment 00D9 holds no PSP mark in the default layout, so InterpPsp has to climb from
		// prog to its parent.
		PutW(ram, 0, 0x2E * 4, 0x12D3);
		PutW(ram, 0, 0x2E * 4 + 2, 0x00D9);
		PutW(ram, l.prog, 0, PspMark);
		PutW(ram, l.prog, 0x16, l.psp);
	} else {                                 // int 2Eh handler inside the interpreter
		PutW(ram, 0, 0x2E * 4, 0x0100);
		PutW(ram, 0, 0x2E * 4 + 2, l.psp);
	}
	Arena(ram, (uint16_t)(l.psp - 1), 'M', l.psp, l.pspParas);
	PutW(ram, l.psp, 0, PspMark);
	PutW(ram, l.psp, 0x16, l.psp);           // the first interpreter is its own parent
	PutW(ram, l.psp, 0x2C, l.envField ? EnvSeg(l) : 0);
	uint16_t envHdr = (uint16_t)(EnvSeg(l) - 1);
	Arena(ram, envHdr, 'M', l.psp, l.envParas);
	PutStrings(ram, EnvSeg(l), 0, l.env);
	Arena(ram, (uint16_t)(EnvSeg(l) + l.envParas), 'Z', 0, 0x1000);

	PutW(ram, 0, 0x2C0, (uint16_t)l.sel);
	PutW(ram, 0, 0x2C2, (uint16_t)((uint32_t)l.sel >> 16));
	if (l.list) {
		PutW(ram, 0, 0x2C4, l.listOff);
		PutW(ram, 0, 0x2C6, l.listSeg);
		PutStrings(ram, l.listSeg, l.listOff, l.strings);
	}
}

std::vector<std::string> EnvEntries(const uint8_t *ram, uint16_t seg, uint16_t off, uint32_t size)
{
	std::vector<std::string> out;
	auto at = [&](uint32_t i) { return ram[Linear(seg, (uint16_t)(off + i))]; };
	uint32_t i = 0;
	while (i < size && at(i) != 0) {
		std::string e;
		while (i < size && at(i) != 0)
			e += (char)at(i++);
		out.push_back(e);
		i++;
	}
	return out;
}

uint16_t InterpPsp(const uint8_t *ram, uint16_t own)
{
	uint16_t s = GetW(ram, 0, 0xBA);
	if (s != 0 && GetW(ram, s, 0) == PspMark)   // segment 0 is the vector table, never a PSP
		return s;
	// A root is a PSP that names itself as parent; the count ends a chain that loops without one,
	// such as two PSPs naming each other.
	for (int i = 0; i <= 32 && own && GetW(ram, own, 0) == PspMark; i++) {
		if (GetW(ram, own, 0x16) == own)
			return own;
		own = GetW(ram, own, 0x16);
	}
	return 0;
}

std::string DescribeImage(const uint8_t *ram, uint16_t own)
{
	char line[200];
	std::string s;
	uint16_t psp = InterpPsp(ram, own), env = GetW(ram, psp, 0x2C);
	// With no recorded segment, the block after the interpreter's is taken: owner 0800 plus size
	// 0100 gives header 0900.
	uint16_t hdr = env ? (uint16_t)(env - 1)
			   : (uint16_t)(GetW(ram, (uint16_t)(psp - 1), 1) + GetW(ram, (uint16_t)(psp - 1), 3));
	// 0x1000 paragraphs are 65536 bytes, which would turn to 0 in 16 bits, hence the cap.
	uint16_t paras = GetW(ram, hdr, 3), size = paras >= 0x1000 ? 0xFFF0 : (uint16_t)(paras * 16u);
	if (psp) {
		snprintf(line, sizeof line, "interpreter PSP %04X, environment %04X:0000, %u bytes%s\n", psp,
			 (uint16_t)(hdr + 1), size, env ? "" : " (found after the interpreter's block)");
		s += line;
		for (const std::string &e : EnvEntries(ram, (uint16_t)(hdr + 1), 0, size))
			s += "  " + e + "\n";
	} else {
		snprintf(line, sizeof line, "no interpreter: vector 2Eh (segment %04X) leads to no PSP%s\n",
			 GetW(ram, 0, 0xBA), own ? ", nor does the parent chain" : "; set DOS_PSP");
		s += line;
	}
	uint32_t sel = GetW(ram, 0, 0x2C0) | (uint32_t)GetW(ram, 0, 0x2C2) << 16;
	uint16_t lo = GetW(ram, 0, 0x2C4), ls = GetW(ram, 0, 0x2C6);
	bool alike = sel && sel == ((uint32_t)ls << 16 | lo);
	snprintf(line, sizeof line, "slot B0h (selection) %ld\nslot B1h (list) %04X:%04X%s\n",
		 (long)(int32_t)sel, ls, lo, alike ? " (both slots alike: not filled by the driver)" : "");
	s += line;
	// The size stops the reading at the segment's end: offset 0010 leaves FFF0 bytes.
	if ((lo || ls) && !alike)
		for (const std::string &e : EnvEntries(ram, ls, lo, 0x10000u - lo))
			s += "  " + e + "\n";
	return s;
}

bool LoadImage(const std::string &path, std::vector<uint8_t> *ram, std::string *err)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (!f) {
		*err = path + ": cannot be opened";
		return false;
	}
	// The spare byte exposes a longer file: fread then returns ImageSize + 1.
	ram->assign(ImageSize + 1, 0);
	size_t n = fread(ram->data(), 1, ImageSize + 1, f);
	fclose(f);
	if (n != ImageSize) {
		*err = path + ": not a memory image of exactly 1048576 bytes";
		return false;
	}
	ram->resize(ImageSize);
	return true;
}

bool SaveImage(const std::string &path, const std::vector<uint8_t> &ram, std::string *err)
{
	FILE *f = fopen(path.c_str(), "wb");
	bool ok = f && fwrite(ram.data(), 1, ram.size(), f) == ram.size();
	// Closing flushes buffered bytes, so a failed write may show up only here.
	if (f && fclose(f) != 0)
		ok = false;
	if (!ok) {
		*err = path + ": cannot be written";
		return false;
	}
	return true;
}
