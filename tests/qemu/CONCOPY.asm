; CONCOPY.SYS: a device driver, loaded first, that copies every character
; written through INT 10h's teletype call (AH=0Eh, which DOS's console and
; this project's drivers end in) to port E9h (QEMU's isa-debugcon), so a
; test keeps every line printed at boot, also those that scroll away.
; Stays resident: the header, the entries and the hook.
%include "device.inc"
	device	'CONCOPY$'

old10	dd	0

new10:	cmp	ah, 0Eh
	jne	.bios
	out	0E9h, al
.bios:	jmp	far [cs:old10]

resend:
init:	mov	word [bx + 0Eh], resend
	xor	ax, ax
	mov	ds, ax
	cli
	mov	ax, [10h * 4]
	mov	[cs:old10], ax
	mov	ax, [10h * 4 + 2]
	mov	[cs:old10 + 2], ax
	mov	word [10h * 4], new10
	mov	[10h * 4 + 2], cs
	sti
	ret
