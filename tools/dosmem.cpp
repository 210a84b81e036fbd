// dosmem: makes a sample image of DOS real-mode memory for ENVLIFT on a
// Linux host, and shows an image's master environment and driver slots.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "memimage.h"

static void Usage()
{
	fprintf(stderr,
		"usage: dosmem make FILE [-s selection] [-l NAME=value]... [-e NAME=value]...\n"
		"                        [-z paragraphs] [-0] [-p psp]\n"
		"       [DOS_PSP=psp] dosmem show FILE\n");
	// Ends the process, so callers need no return after it; status 2 keeps a bad command line
	// apart from the 1 that main returns.
	exit(2);
}

// A segment in hex, 1 to 4 digits, as DOS_PSP takes it.
static bool HexSeg(const char *s, uint16_t *seg)
{
	// strtoul alone would take a sign, leading spaces or 0x; here 0x80 stops at the x after one
	// digit and is refused.
	size_t n = strspn(s, "0123456789abcdefABCDEF");
	if (n == 0 || n > 4 || s[n] != 0)
		return false;
	*seg = (uint16_t)strtoul(s, nullptr, 16);
	return true;
}

int main(int argc, char **argv)
{
	if (argc < 3)
		Usage();
	std::string cmd = argv[1], path = argv[2], err;
	std::vector<uint8_t> ram;
	if (cmd == "show") {
		if (argc != 3)
			Usage();
		const char *p = getenv("DOS_PSP");
		uint16_t own = 0;
		// An unset or empty DOS_PSP leaves own at 0, which InterpPsp takes as unknown.
		if (p && *p && !HexSeg(p, &own)) {
			fprintf(stderr, "dosmem: DOS_PSP: %s: not a segment of 1 to 4 hex digits\n", p);
			return 1;
		}
		if (!LoadImage(path, &ram, &err)) {
			fprintf(stderr, "dosmem: %s\n", err.c_str());
			return 1;
		}
		fputs(DescribeImage(ram.data(), own).c_str(), stdout);
		return 0;
	}
	if (cmd != "make")
		Usage();
	Layout l;
	bool ownEnv = false;
	for (int i = 3; i < argc; i++) {
		std::string opt = argv[i];
		if (opt == "-0") {
			l.envField = false;
			continue;
		}
		if (i + 1 >= argc)
			Usage();
		const char *val = argv[++i];
		if (opt == "-s") {
			// Base 0 takes decimal, octal or 0x hex, and the 64-bit parse lets 0xFFFFFFFF narrow
			// to -1.
			l.sel = (int32_t)strtoll(val, nullptr, 0);
		} else if (opt == "-l") {
			l.list = true;
			l.strings.push_back(val);
		} else if (opt == "-e") {
			// The first -e drops the default strings of Layout; later ones add to the new list.
			if (!ownEnv)
				l.env.clear();
			ownEnv = true;
			l.env.push_back(val);
		} else if (opt == "-z") {
			l.envParas = (uint16_t)strtoul(val, nullptr, 0);
		} else if (opt == "-p") {
			// Segment 0 is refused because a prog of 0 means no program.
			if (!HexSeg(val, &l.prog) || l.prog == 0)
				Usage();
		} else {
			Usage();
		}
	}
	ram.assign(ImageSize, 0);
	BuildImage(ram.data(), l);
	if (!SaveImage(path, ram, &err)) {
		fprintf(stderr, "dosmem: %s\n", err.c_str());
		return 1;
	}
	return 0;
}
