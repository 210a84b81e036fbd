// How the programs call the platform on DOS; the compiler includes this
// ahead of every source file of the DOS build. Access to real-mode memory
// and the exit are inline code at each call; the other calls take their
// arguments in the registers that their DOS service wants, and keep only
// the registers their callers need kept.
#pragma once
#include <stdint.h>

// AX, BX, CX, DX and ES are free for the called function, SI, DI and BP
// kept (as in C's usual 16-bit conventions, but arguments in registers):
// fewer saves in the callees than the compiler's default of keeping all.
#pragma aux default __modify [__ax __bx __cx __dx __es]

// As platform.h declares them (which cannot be included here: its #pragma
// once would not know it under the programs' spelling of its path).
uint8_t MemGetB(uint16_t seg, uint16_t off);
void MemPutB(uint16_t seg, uint16_t off, uint8_t v);
uint16_t MemGetW(uint16_t seg, uint16_t off);
uint32_t MemGetL(uint16_t seg, uint16_t off);
void MemZeroN(uint16_t seg, uint16_t off, uint16_t n);
void MemPutN(uint16_t seg, uint16_t off, const char *src, uint16_t n);
void MemMove(uint16_t seg, uint16_t dst, uint16_t src, uint16_t n);
uint16_t OwnPsp();
void Exit(int status);
void ConLine(const char *text, unsigned n);
void ConPart(const char *text, unsigned n);
uint16_t MemFind(uint16_t seg, uint16_t off, uint16_t n, uint8_t v);
bool MemSame(uint16_t seg, uint16_t off, const char *s, uint16_t n);
void MemGetN(char *dst, uint16_t seg, uint16_t off, uint16_t n);
uint16_t MemLineUp(uint16_t sa, uint16_t oa, uint16_t la, uint16_t sb, uint16_t ob, uint16_t lb, bool blank);
void CopyN(char *dst, const char *src, uint16_t n);
const char *SkipText(const char *p);
int FRead(int fd, char *buf, unsigned n);
unsigned FWrite(int fd, const char *buf, unsigned n);
int FClose(int fd);
int FDelete(const char *name);
int FRename(const char *from, const char *to);
char *TblAlloc(uint16_t least, uint16_t *bytes);

// The segment goes straight into ES, so that the compiler can keep it
// there for the next access to the same segment.
#pragma aux MemGetB = \
	"mov al,es:[bx]" \
	__parm [__es] [__bx] __value [__al] __modify exact [__al]

#pragma aux MemPutB = \
	"mov es:[bx],dl" \
	__parm [__es] [__bx] [__dl] __modify exact []

#pragma aux MemGetW = \
	"mov ax,es:[bx]" \
	__parm [__es] [__bx] __value [__ax] __modify exact [__ax]

#pragma aux MemGetL = \
	"mov ax,es:[bx]" \
	"mov dx,es:2[bx]" \
	__parm [__es] [__bx] __value [__dx __ax] __modify exact [__ax __dx]

#pragma aux MemZeroN = \
	"xor al,al" \
	"rep stosb" \
	__parm [__es] [__di] [__cx] __modify exact [__al __di __cx]

// rep movsb out of our segment (DS = ours).
#pragma aux MemPutN = \
	"rep movsb" \
	__parm [__es] [__di] [__si] [__cx] __modify exact [__si __di __cx]

// rep movsb within the one segment, DS = ES = seg.
#pragma aux MemMove = \
	"push ds" \
	"push es" \
	"pop ds" \
	"rep movsb" \
	"pop ds" \
	__parm [__es] [__di] [__si] [__cx] __modify exact [__si __di __cx]

// A .COM program's segment is its PSP.
#pragma aux OwnPsp = "mov ax,cs" __value [__ax] __modify exact [__ax]

// Function 4Ch ends the program with the status in AL.
#pragma aux Exit = \
	"mov ah,4Ch" \
	"int 21h" \
	__parm [__ax] __aborts

// Function 40h on handle 1 (so it can be redirected), with no '\n' loop:
// the text as it is; ConLine (conline.cpp) then adds CR LF.
#pragma aux ConLine __parm [__dx] [__cx] __modify [__ax __bx __cx __dx]
#pragma aux ConPart = \
	"mov bx,1" \
	"mov ah,40h" \
	"int 21h" \
	__parm [__dx] [__cx] __modify exact [__ax __bx]

// repne scasb, with its first byte apart, so that n 0 takes all 65,536:
// DI ends on the byte found, or n bytes on.
#pragma aux MemFind = \
	"scasb" \
	"je L1" \
	"dec cx" \
	"jz L2" \
	"repne scasb" \
	"jne L2" \
	"L1: dec di" \
	"L2:" \
	__parm [__es] [__di] [__cx] [__al] __value [__di] __modify exact [__di __cx]

// repe cmpsb, ZF set beforehand for n 0.
#pragma aux MemSame = \
	"xor ax,ax" \
	"repe cmpsb" \
	"jne L1" \
	"inc ax" \
	"L1:" \
	__parm [__es] [__di] [__si] [__cx] __value [__al] __modify exact [__ax __si __di __cx]

// The copy takes its arguments where rep movsw wants them.
#pragma aux CopyN __parm [__di] [__si] [__cx] __modify [__si __di __cx __es]

// Four bytes a turn of the loop; SI ends on the byte found.
#pragma aux SkipText = \
	"L1: lodsb" \
	"cmp al,1Bh" \
	"jb L2" \
	"lodsb" \
	"cmp al,1Bh" \
	"jb L2" \
	"lodsb" \
	"cmp al,1Bh" \
	"jb L2" \
	"lodsb" \
	"cmp al,1Bh" \
	"jae L1" \
	"L2: dec si" \
	__parm [__si] __value [__si] __modify exact [__si __ax]

// The file calls take their arguments where int 21h wants them.
#pragma aux FRead __parm [__bx] [__dx] [__cx] __value [__ax] __modify [__ax __dx]
#pragma aux FWrite __parm [__bx] [__dx] [__cx] __value [__ax] __modify [__ax __dx]
#pragma aux FClose __parm [__bx] __value [__ax] __modify [__ax]
#pragma aux FDelete __parm [__dx] __value [__ax] __modify [__ax]
#pragma aux FRename __parm [__dx] [__di] __value [__ax] __modify [__ax __es]

// Called rarely: the callers keep what they need.
#pragma aux TblAlloc __modify [__ax __bx __dx]

// rep movsb into our segment (ES = DS = ours) from seg.
#pragma aux MemGetN = \
	"push ds" \
	"push ds" \
	"pop es" \
	"mov ds,ax" \
	"rep movsb" \
	"pop ds" \
	__parm [__di] [__ax] [__si] [__cx] __modify exact [__si __di __cx __es]

// repe cmpsb runs, DS = sa and ES = sb, BX and DX the ends, BP the flag;
// where a run stops on a pair, it is looked at and, when alike, the run
// goes on; otherwise SI and DI go back to it.
// After a lower case letter of sb's the next ones are taken a byte at a
// time, as they seldom come alone.
#pragma aux MemLineUp = \
	"push ds" \
	"push bp" \
	"mov ds,ax" \
	"xor ch,ch" \
	"mov bp,cx" \
	"L0: cmp si,dx" \
	"jbe L16" \
	"jmp L9" \
	"L16: mov cx,bx" \
	"sub cx,di" \
	"mov ax,dx" \
	"sub ax,si" \
	"cmp cx,ax" \
	"jbe L1" \
	"mov cx,ax" \
	"L1: jcxz L3" \
	"L2: repe cmpsb" \
	"je L3" \
	"mov al,[si-1]" \
	"mov ah,es:[di-1]" \
	"test al,al" \
	"jnz L4" \
	"cmp ah,20h" \
	"je L5" \
	"cmp ah,9" \
	"je L5" \
	"jmp L6" \
	"L4: sub ah,61h" \
	"cmp ah,1Ah" \
	"jae L6" \
	"add ah,41h" \
	"cmp ah,al" \
	"jne L6" \
	"jmp L12" \
	"L5: jcxz L3" \
	"jmp L2" \
	"L6: dec si" \
	"dec di" \
	"L3: mov al,[si]" \
	"cmp al,0Ah" \
	"je L10" \
	"cmp di,bx" \
	"jae L9" \
	"test al,al" \
	"je L7" \
	"cmp al,0Dh" \
	"je L7" \
	"cmp al,20h" \
	"jne L9" \
	"test bp,bp" \
	"jz L9" \
	"L7: inc si" \
	"mov al,es:[di]" \
	"cmp al,20h" \
	"jbe L8" \
	"cmp al,2Fh" \
	"je L8" \
	"cmp al,3Dh" \
	"je L8" \
	"cmp al,2Ch" \
	"je L8" \
	"cmp al,3Bh" \
	"jne L0" \
	"L8: inc di" \
	"jmp L0" \
	"L12: jcxz L13" \
	"mov al,es:[di]" \
	"sub al,61h" \
	"cmp al,1Ah" \
	"jae L14" \
	"add al,41h" \
	"cmp al,[si]" \
	"jne L14" \
	"inc si" \
	"inc di" \
	"dec cx" \
	"jmp L12" \
	"L13: jmp L3" \
	"L14: jmp L2" \
	"L10: cmp di,bx" \
	"jae L11" \
	"cmp byte ptr es:[di],0Dh" \
	"jne L9" \
	"inc di" \
	"jmp L10" \
	"L9: mov si,0FFFFh" \
	"L11: mov ax,si" \
	"pop bp" \
	"pop ds" \
	__parm [__ax] [__si] [__dx] [__es] [__di] [__bx] [__cx] __value [__ax] \
	__modify exact [__ax __bx __cx __dx __si __di]
