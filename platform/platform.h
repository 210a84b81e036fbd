// The one interface through which RASK, ENVLIFT and BOOTMUX.SYS reach the machine.
// Each target (host, dos) implements it; the programs call nothing else.
#pragma once
#include <stdint.h>

// A function that never returns; the two compilers spell it differently.
#ifdef __WATCOMC__
#define NORETURN __declspec(noreturn)
#else
#define NORETURN [[noreturn]]
#endif

// Each program defines this; the target's start-up code calls it and ends
// the process with its result.
int ProgMain(int argc, char **argv);

// Files, named as DOS names them ("C:\CONFIG.SYS").
enum FMode { FmRead, FmCreate, FmCreateNew };
int FOpen(const char *name, FMode mode);          // handle, or -1
int FRead(int fd, char *buf, unsigned n);         // bytes read, 0 at end, -1 on error
// The bytes the disk took: fewer than n when it is full (MS-DOS takes none
// of a write that does not fit whole), FError on an error; n below FError.
enum { FError = 0xFFFF };
unsigned FWrite(int fd, const char *buf, unsigned n);
int FClose(int fd);                               // 0, or -1
int FDelete(const char *name);                    // 0, or -1
int FRename(const char *from, const char *to);    // 0, or -1; never replaces a file

// Console. The text is the program's own: '\n' is a line break, '\r' a bare
// carriage return, bytes 80h and above are code page 437.
void ConOut(const char *text, unsigned n);
void ConLine(const char *text, unsigned n);       // a text without '\n', then a line break
void ConPart(const char *text, unsigned n);       // a text without '\n', the line going on after it
int ConKey();                                     // one key, no echo
NORETURN void Exit(int status);               // the low byte reaches the caller

// A table too large for the program's static data, in its own memory, so
// that the program works on it where it lies: all the room there is, its
// size in *bytes. nullptr when there are fewer than least bytes.
char *TblAlloc(uint16_t least, uint16_t *bytes);

// Work over a range of the program's own memory, done in one piece.
void CopyN(char *dst, const char *src, uint16_t n);   // ascending: dst may overlap src from below
const char *SkipText(const char *p);              // the first byte from p on that is 1Ah or below

// Real-mode memory of the running system, by segment and offset.
uint8_t MemGetB(uint16_t seg, uint16_t off);
void MemPutB(uint16_t seg, uint16_t off, uint8_t v);
uint16_t MemGetW(uint16_t seg, uint16_t off);           // low byte first
uint32_t MemGetL(uint16_t seg, uint16_t off);           // low word first
void MemZeroN(uint16_t seg, uint16_t off, uint16_t n); // n bytes of zero
void MemPutN(uint16_t seg, uint16_t off, const char *src, uint16_t n);  // n bytes, in ascending order
void MemMove(uint16_t seg, uint16_t dst, uint16_t src, uint16_t n);     // within seg, ascending: dst below src
// The offset of the first byte v of the n bytes from off (n 0: all 65,536),
// or off + n (wrapped) when there is none.
uint16_t MemFind(uint16_t seg, uint16_t off, uint16_t n, uint8_t v);
// True when the n bytes from off are those of s (n 0: always).
bool MemSame(uint16_t seg, uint16_t off, const char *s, uint16_t n);
void MemGetN(char *dst, uint16_t seg, uint16_t off, uint16_t n);       // n bytes into our memory
// DOS's copy of a line, from oa at sa up to its LF (at la at the most),
// against the file's bytes from ob at sb up to lb (its line end not among
// them): runs of bytes alike (equal, a lower case letter of sb's whose
// upper case is sa's, or a blank or tab of sb's for a NUL of sa's); where
// they part, a NUL or CR of sa's (or a blank, where `blank`) is passed
// over, and with it the byte of sb's when that is one DOS drops from a
// line (a blank, a control character, '/', '=', ',' or ';'). The offset of
// sa's LF when all is taken so and no byte of sb's but CRs is left, else
// 0FFFFh.
uint16_t MemLineUp(uint16_t sa, uint16_t oa, uint16_t la, uint16_t sb, uint16_t ob, uint16_t lb, bool blank);
uint16_t OwnPsp();                                // this program's PSP segment; 0 when unknown

// Device drivers (BOOTMUX.SYS, while DOS runs its INIT). Files, console and
// memory are the calls above; these give what only a driver asks for.
uint16_t KeyPoll();                // 0 when no key waits, else the BIOS key word (scan << 8 | char), taken out;
                                   // Ctrl+Break, while BreakHold holds it, as KeyBreak
uint16_t KeyPeek();                // the same, but the key stays in the BIOS's buffer
enum { KeyBreak = 0xFFFF };
void BreakHold(bool on);           // on: Ctrl+Break goes to KeyPoll, not to DOS (no ^C left pending);
                                   // off: DOS's handler back, before the driver's INIT returns
uint16_t DosVer(uint8_t *oem);     // INT 21h AH=30h: major in the low byte, minor in the high; *oem = BH
uint8_t BootDrv();                 // the boot drive, 1 = A:; 0 when DOS cannot tell
bool DrvLoaded();                  // another instance of this driver is in DOS's device chain
void RowFlip(uint8_t up);          // swaps fore- and background colour of the screen row that many rows
                                   // above the cursor's; nothing off the screen or in a graphics mode
// Memory the driver may use during its INIT, behind its own image and below
// DOS's buffer of CONFIG.SYS at segment conf: its segment (offset 0), with
// *bytes (at most `want`) set; 0 when there is none.
uint16_t InitMem(uint16_t conf, uint16_t want, uint16_t *bytes);
int FReadAt(int fd, uint16_t seg, uint16_t off, unsigned n);   // FRead into real-mode memory; n < 32,768
