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
		"                        [-z paragraphs] [-0]\n"
		"       dosmem show FILE\n");
	exit(2);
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
		if (!LoadImage(path, &ram, &err)) {
			fprintf(stderr, "dosmem: %s\n", err.c_str());
			return 1;
		}
		fputs(DescribeImage(ram.data()).c_str(), stdout);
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
			l.sel = (int32_t)strtoll(val, nullptr, 0);
		} else if (opt == "-l") {
			l.list = true;
			l.strings.push_back(val);
		} else if (opt == "-e") {
			if (!ownEnv)
				l.env.clear();
			ownEnv = true;
			l.env.push_back(val);
		} else if (opt == "-z") {
			l.envParas = (uint16_t)strtoul(val, nullptr, 0);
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
