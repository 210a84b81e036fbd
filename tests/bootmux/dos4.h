// A model of how MS-DOS 4.00's SYSINIT turns CONFIG.SYS into the buffer a
// driver sees at INIT, line for line after its ORGANIZE routine and its
// pre-scan; checked byte for byte against buffers captured from real boots.
#pragma once
#include <string>

// The buffer after ORGANIZE and the pre-scan (XMAEM.SYS lines made 0FFh):
// the file's text up to its first 1Ah, CR LF after it, in DOS's form.
// *inStep, when given: Dos4InStep(file).
std::string Dos4Buffer(const std::string &file, bool *inStep = nullptr);

// What lies behind the buffer's first n bytes: ORGANIZE rewrites the file
// in place, so there the rest of what DOS read stays, upper case: the text
// up to its first 1Ah and the CR LF DOS put after it.
std::string Dos4Behind(const std::string &file, size_t n);

// False when DOS's lines part from the file's: a line ended by a lone LF
// right after DEVICE=, SWITCHES= or COMMENT= takes in the next line.
bool Dos4InStep(const std::string &file);

// The INIT pointer for the driver on line k (from 1): just after the line's
// command letter; -1 when line k has no D there.
long Dos4Pointer(const std::string &buf, int k);

// The buffer as that driver sees it during its INIT: the NUL after its
// name is a blank then.
std::string Dos4AtInit(std::string buf, long ptr);
