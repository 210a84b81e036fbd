// Images of the first MiB of real-mode memory, laid out as a DOS system
// with a resident command interpreter: for the tests and for dosmem.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t ImageSize = 1u << 20;

struct Layout {
	uint16_t psp = 0x0800;          // the interpreter's program segment prefix
	uint16_t pspParas = 0x0100;     // paragraphs of the interpreter's block
	bool envField = true;           // environment segment recorded at PSP:2Ch
	uint16_t envParas = 0x0010;     // paragraphs of the environment block
	std::vector<std::string> env = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
	int32_t sel = 0;                // vector B0h slot
	bool list = false;              // vector B1h slot set
	std::vector<std::string> strings;
	uint16_t listSeg = 0x9000, listOff = 0x0010;
	// A program's PSP, a child of the interpreter (0: none); with it,
	// vector 2Eh keeps a handler outside the interpreter, as under an
	// interpreter that never sets the vector.
	uint16_t prog = 0;
};

constexpr uint16_t PspMark = 0x20CD;   // INT 20h: the first bytes of every PSP

uint32_t Linear(uint16_t seg, uint16_t off);
uint16_t GetW(const uint8_t *ram, uint16_t seg, uint16_t off);
void PutW(uint8_t *ram, uint16_t seg, uint16_t off, uint16_t v);

// Lays out ram (ImageSize bytes); the rest of memory is zero.
void BuildImage(uint8_t *ram, const Layout &l);

// Where the layout puts the environment: its segment and size in bytes.
uint16_t EnvSeg(const Layout &l);

// The entries at seg:off within size bytes, up to their terminating empty string.
std::vector<std::string> EnvEntries(const uint8_t *ram, uint16_t seg, uint16_t off, uint32_t size);

// The interpreter's PSP as ENVLIFT finds it: the segment of vector 2Eh
// when a PSP is there (segment 0 never is one), or else the root of the parent chain from own, the
// program's PSP (0: unknown), within 32 steps. 0 when there is none.
uint16_t InterpPsp(const uint8_t *ram, uint16_t own);

// The environment found from the interpreter's PSP, its slots and its
// list, as text; own as for InterpPsp.
std::string DescribeImage(const uint8_t *ram, uint16_t own);

bool LoadImage(const std::string &path, std::vector<uint8_t> *ram, std::string *err);
bool SaveImage(const std::string &path, const std::vector<uint8_t> &ram, std::string *err);
