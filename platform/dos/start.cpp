// Start-up of a .COM program: DOS loads it at offset 100h with all
// segment registers at the program segment prefix and SP at the top.
#include "../platform.h"
#include "int21.h"

extern "C" char __bss_start[], __bss_end[];
extern "C" [[noreturn]] void DosMain();

asm(".section .startup, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "\tcld\n"
    "\tmovzwl %sp, %esp\n"      // the compiler's code uses ESP
    "\tmov $__bss_start, %di\n"
    "\tmov $__bss_end, %cx\n"
    "\tsub %di, %cx\n"
    "\txor %al, %al\n"
    "\trep stosb\n"
    "\tcalll DosMain\n"
    ".text\n");

void Exit(int status)
{
	asm volatile("mov $0x4C, %%ah\n\tint $0x21" : : "a"(status));
	__builtin_unreachable();
}
