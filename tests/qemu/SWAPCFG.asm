; SWAPCFG.SYS: a device driver that, at INIT, copies A:\CONFIG.ALT over
; A:\CONFIG.SYS (at most 8 KiB) and unloads itself. DOS has already read
; the old file into its buffer, so a driver loaded after it finds its
; buffer and the file on disk different.
	cpu	8086
	org	0

	dd	-1
	dw	8000h
	dw	strat
	dw	intr
	db	'SWAPCFG$'

req	dd	0

strat:	mov	[cs:req], bx
	mov	[cs:req + 2], es
	retf

intr:	push	ax
	push	bx
	push	cx
	push	dx
	push	ds
	lds	bx, [cs:req]
	mov	word [bx + 3], 0100h
	cmp	byte [bx + 2], 0
	jne	.out
	mov	word [bx + 0Eh], 0
	mov	[bx + 10h], cs
	push	cs
	pop	ds
	mov	ax, 3D00h
	mov	dx, alt
	int	21h
	jc	.out
	mov	bx, ax
	mov	ah, 3Fh
	mov	cx, 8192
	mov	dx, buf
	int	21h
	jc	.close
	push	ax
	mov	ah, 3Eh
	int	21h
	mov	ah, 3Ch
	xor	cx, cx
	mov	dx, cfg
	int	21h
	pop	cx
	jc	.out
	mov	bx, ax
	mov	ah, 40h
	mov	dx, buf
	int	21h
.close:	mov	ah, 3Eh
	int	21h
.out:	pop	ds
	pop	dx
	pop	cx
	pop	bx
	pop	ax
	retf

alt	db	'A:\CONFIG.ALT', 0
cfg	db	'A:\CONFIG.SYS', 0
buf:
