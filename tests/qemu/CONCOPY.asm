; CONCOPY.SYS: a device driver, loaded first, that copies every character
; written through INT 10h's teletype call (AH=0Eh, which DOS's console and
; this project's drivers end in) to port E9h (QEMU's isa-debugcon), so a
; test keeps every line printed at boot, also those that scroll away.
; Stays resident: the header, the hook, and the entries.
	cpu	8086
	org	0

	dd	-1
	dw	8000h			; a character device
	dw	strat
	dw	intr
	db	'CONCOPY$'

req	dd	0
old10	dd	0

strat:	mov	[cs:req], bx
	mov	[cs:req + 2], es
	retf

new10:	cmp	ah, 0Eh
	jne	.bios
	out	0E9h, al
.bios:	jmp	far [cs:old10]

intr:	push	ax
	push	bx
	push	ds
	lds	bx, [cs:req]
	mov	word [bx + 3], 0100h	; done
	cmp	byte [bx + 2], 0
	jne	.out
	mov	word [bx + 0Eh], resend
	mov	[bx + 10h], cs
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
.out:	pop	ds
	pop	bx
	pop	ax
	retf
resend:
