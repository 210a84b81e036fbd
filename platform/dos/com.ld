/* A .COM file: one segment, loaded at offset 100h, start-up code first. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
	. = 0x100;
	.text : { *(.startup) *(.text .text.*) }
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) }
	__bss_start = .;
	.bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
	__bss_end = .;
	/DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
