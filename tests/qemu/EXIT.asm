; Ends the emulator run: QEMU's isa-debug-exit device at port F4h makes
; QEMU exit with status (AL << 1) | 1. Without that device the write does
; nothing and the program simply ends.
	cpu	8086
	org	100h
	xor	al, al
	out	0F4h, al
	mov	ax, 4C00h
	int	21h
