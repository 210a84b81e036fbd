; LOL.COM: writes the address of DOS's list of lists (INT 21h AH=52h) to
; port E9h as "LOL ssss:oooo" (hex) between the bytes 02h and 03h, so that a
; test can find DOS's tables (files, buffers, devices, memory) in a memory
; image taken afterwards.
	cpu	8086
	org	100h
	mov	ah, 52h
	int	21h
	mov	al, 2
	out	0E9h, al
	mov	si, tag
	mov	cx, 4
.tag:	lodsb
	out	0E9h, al
	loop	.tag
	mov	dx, es
	call	hex
	mov	al, ':'
	out	0E9h, al
	mov	dx, bx
	call	hex
	mov	al, 3
	out	0E9h, al
	mov	ax, 4C00h
	int	21h
hex:	mov	cx, 4
.digit:	push	cx
	mov	cl, 4
	rol	dx, cl
	pop	cx
	mov	al, dl
	and	al, 0Fh
	add	al, '0'
	cmp	al, '9'
	jbe	.out
	add	al, 'A' - '0' - 10
.out:	out	0E9h, al
	loop	.digit
	ret
tag	db	'LOL '
