; MARK.SYS: a marker device driver. At INIT it writes its own CONFIG.SYS
; line, as DOS hands it over (from its file name to the end of the line),
; to port E9h between the bytes 02h and 03h, and unloads itself: a test
; sees which DEVICE= lines ran, and in which order.
	cpu	8086
	org	0

	dd	-1
	dw	8000h
	dw	strat
	dw	intr
	db	'MARKDRV$'

req	dd	0

strat:	mov	[cs:req], bx
	mov	[cs:req + 2], es
	retf

intr:	push	ax
	push	bx
	push	si
	push	ds
	lds	bx, [cs:req]
	mov	word [bx + 3], 0100h	; done
	cmp	byte [bx + 2], 0
	jne	.out
	mov	word [bx + 0Eh], 0	; break address CS:0000: unload
	mov	[bx + 10h], cs
	lds	si, [bx + 12h]
	mov	al, 2
	out	0E9h, al
.copy:	lodsb
	cmp	al, 0Dh
	je	.end
	cmp	al, 0Ah
	je	.end
	out	0E9h, al
	jmp	.copy
.end:	mov	al, 3
	out	0E9h, al
.out:	pop	ds
	pop	si
	pop	bx
	pop	ax
	retf
