; TSC.SYS: a device driver for the boot-time benchmark only (QEMU's CPU has
; RDTSC; BOOTMUX.SYS itself is 8086 code). At INIT it writes the time stamp
; counter to port E9h as "\x02T", 16 hex digits "\x03", and unloads.
%include "device.inc"
	device	'TSCMARK$'
	cpu	586

init:	pushad
	rdtsc
	mov	esi, eax
	mov	al, 2
	out	0E9h, al
	mov	al, 'T'
	out	0E9h, al
	mov	ebx, edx
	call	hex
	mov	ebx, esi
	call	hex
	mov	al, 3
	out	0E9h, al
	popad
	ret

hex:	mov	cx, 8			; EBX as 8 hex digits
.d:	rol	ebx, 4
	mov	al, bl
	and	al, 0Fh
	add	al, '0'
	cmp	al, '9'
	jbe	.o
	add	al, 7
.o:	out	0E9h, al
	loop	.d
	ret
