; A stand-in for a driver that CONFIG.SYS names: a silent character device
; that stays resident, so that DOS's device chain shows that its line ran.
; The device's name comes from the assembler: nasm -DNAME='"NET$    "'.
	cpu	8086
	org	0

header	dd	-1
	dw	8000h			; a character device
	dw	strategy
	dw	interrupt
	db	NAME

request	dd	0

strategy:
	mov	[cs:request], bx
	mov	[cs:request + 2], es
	retf

interrupt:
	push	bx
	push	ds
	lds	bx, [cs:request]
	cmp	byte [bx + 2], 0	; INIT: keep the code up to here
	jne	.done
	mov	word [bx + 0Eh], theend
	mov	[bx + 10h], cs
.done:	mov	word [bx + 3], 0100h	; done
	pop	ds
	pop	bx
	retf

theend:
