// The driver's calls on DOS, while DOS runs the driver's INIT: the BIOS for
// keys, the screen and the console, INT 21h for what DOS tells (functions
// that MS-DOS 4.00 serves at INIT). The start-up (drvstart.asm) calls
// DrvInit with DS = ES = SS = CS.
// bootmux.h brings platform.h (included once: wpp's #pragma once goes by
// the path as spelt).
#include "../../bootmux/bootmux.h"
#include "dos.h"

static uint16_t CodeSeg();
#pragma aux CodeSeg = "mov ax,cs" __value [__ax] __modify exact [__ax]

// INT 29h, DOS's fast console output: no Ctrl-C check, which at INIT
// would have nowhere safe to go.
// Each byte through INT 29h, a CR before each LF.
static void Out29(const char *text, unsigned n);
#pragma aux Out29 = \
	"jcxz L3" \
	"L1: lodsb" \
	"cmp al,0Ah" \
	"jne L2" \
	"mov al,0Dh" \
	"int 29h" \
	"mov al,0Ah" \
	"L2: int 29h" \
	"loop L1" \
	"L3:" \
	__parm [__si] [__cx] __modify [__ax __bx __cx __si]

void ConOut(const char *text, unsigned n)
{
	Out29(text, n);
}

static uint16_t BiosKey();
#pragma aux BiosKey = \
	"mov ah,1" \
	"int 16h" \
	"mov ax,0" \
	"jz L1" \
	"int 16h" \
	"L1:" \
	__value [__ax] __modify exact [__ax]

static uint16_t BiosPeek();
#pragma aux BiosPeek = \
	"mov ah,1" \
	"int 16h" \
	"jnz L1" \
	"xor ax,ax" \
	"L1:" \
	__value [__ax] __modify exact [__ax]

// drvstart.asm: INT 1Bh, the BIOS's call on Ctrl+Break, held by the driver.
extern "C" void BrkHold(uint16_t on);
extern "C" uint8_t BrkTaken();
#pragma aux BrkHold __parm [__ax] __modify exact [__ax]
#pragma aux BrkTaken __value [__al] __modify exact [__al]

// The BIOS puts the word 0 into its buffer for Ctrl+Break, which reads as
// no key: the handler's note tells it.
uint16_t KeyPoll()
{
	uint16_t k = BiosKey();
	return k == 0 && BrkTaken() ? (uint16_t)KeyBreak : k;
}

uint16_t KeyPeek()
{
	return BiosPeek();
}

void BreakHold(bool on)
{
	BrkHold(on);
}

static uint16_t Dos30(uint8_t *oem);
#pragma aux Dos30 = \
	"mov ax,3000h" \
	"int 21h" \
	"mov [si],bh" \
	__parm [__si] __value [__ax] __modify [__ax __bx __cx]

uint16_t DosVer(uint8_t *oem)
{
	return Dos30(oem);
}

// Function 3305h is new in DOS 4.00; older ones leave DL as it was.
static uint8_t Dos3305();
#pragma aux Dos3305 = \
	"mov ax,3305h" \
	"xor dl,dl" \
	"int 21h" \
	__value [__dl] __modify [__ax __dx]

uint8_t BootDrv()
{
	return Dos3305();
}

// Function 52h gives DOS's list of lists, whose NUL device heads the chain;
// each header's name (at 10) is compared with this driver's own. At most
// 512 headers: a damaged chain ends too.
static bool ChainHasOwn();
#pragma aux ChainHasOwn = \
	"mov ah,52h" \
	"int 21h" \
	"add bx,22h" \
	"mov dx,512" \
	"L1: lea di,10[bx]" \
	"mov si,10" \
	"mov cx,4" \
	"repe cmpsw" \
	"jne L2" \
	"mov ax,es" \
	"mov cx,cs" \
	"cmp ax,cx" \
	"jne L3" \
	"test bx,bx" \
	"jne L3" \
	"L2: les bx,es:[bx]" \
	"cmp bx,0FFFFh" \
	"je L4" \
	"dec dx" \
	"jnz L1" \
	"L4: xor al,al" \
	"jmp L5" \
	"L3: mov al,1" \
	"L5:" \
	__value [__al] __modify [__ax __bx __cx __dx __si __di __es]

bool DrvLoaded()
{
	return ChainHasOwn();
}

// The row's attributes through INT 10h (any text mode, any adapter): the
// low three bits of the fore- and background swap, intensity and blink stay.
static void Flip(uint8_t up);
#pragma aux Flip = \
	"xor ch,ch" \
	"mov si,cx" \
	"mov ah,0Fh" \
	"int 10h" \
	"cmp al,3" \
	"jbe T" \
	"cmp al,7" \
	"jne X" \
	"T: mov al,ah" \
	"xor ah,ah" \
	"mov di,ax" \
	"mov ah,3" \
	"int 10h" \
	"push dx" \
	"mov ax,si" \
	"sub dh,al" \
	"jb R" \
	"xor dl,dl" \
	"L: mov ah,2" \
	"int 10h" \
	"mov ah,8" \
	"int 10h" \
	"mov bl,ah" \
	"and ah,88h" \
	"mov cl,4" \
	"mov ch,bl" \
	"and ch,7" \
	"shl ch,cl" \
	"or ah,ch" \
	"shr bl,cl" \
	"and bl,7" \
	"or bl,ah" \
	"mov ah,9" \
	"mov cx,1" \
	"int 10h" \
	"inc dl" \
	"mov ax,di" \
	"cmp dl,al" \
	"jb L" \
	"R: pop dx" \
	"mov ah,2" \
	"int 10h" \
	"X:" \
	__parm [__cl] __modify [__ax __bx __cx __dx __si __di]

void RowFlip(uint8_t up)
{
	Flip(up);
}

// DOS reads the next driver's file to where this one's break address ends,
// but until INIT returns, SYSINIT (SYSCONF.ASM, SYSINIT1.ASM) keeps nothing
// between the driver's image and its ALLOCLIM: the current directory
// structures just below CONFBOT, the segment of its buffer of CONFIG.SYS,
// 88 bytes for each of at most 26 drives (143 paragraphs). Above CONFBOT
// lie the buffer, SYSINIT's stack and SYSINIT itself.
static uint16_t ImageParas;   // the driver's image with its stack and RUNAREA
static const uint16_t CdsParas = 144;

uint16_t InitMem(uint16_t conf, uint16_t want, uint16_t *bytes)
{
	uint16_t seg = CodeSeg() + ImageParas;
	if (conf < CdsParas || conf - CdsParas <= seg)   // loaded above it (or no room)
		return 0;
	uint16_t paras = (uint16_t)(conf - CdsParas - seg);
	*bytes = paras >= 0x1000 || paras * 16u >= want ? want : (uint16_t)(paras * 16u);
	return seg;
}

// Function 3Fh with DS = seg.
static int Dos3F(uint16_t seg, uint16_t off, unsigned n, int fd);
#pragma aux Dos3F = \
	"push ds" \
	"mov ds,ax" \
	"mov ah,3Fh" \
	"int 21h" \
	"pop ds" \
	"jnc L1" \
	"mov ax,-1" \
	"L1:" \
	__parm [__ax] [__dx] [__cx] [__bx] __value [__ax] __modify [__ax]

int FReadAt(int fd, uint16_t seg, uint16_t off, unsigned n)
{
	return Dos3F(seg, off, n, fd);
}

// The start-up's call: the list's length (-1: unload the driver) in the
// low word, its offset in the high word; the start-up moves it.
extern "C" uint32_t DrvInit(uint16_t seg, uint16_t off, uint16_t resOff, uint16_t end);

extern "C" uint32_t DrvInit(uint16_t seg, uint16_t off, uint16_t resOff, uint16_t end)
{
	ImageParas = (uint16_t)((end + 15u) / 16);
	int n = DrvMain(seg, off, CodeSeg(), resOff);
	return (uint32_t)(uint16_t)MuxList << 16 | (uint16_t)n;
}
