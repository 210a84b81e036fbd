; Prints what CONFIG.SYS left in DOS's tables, one item a line:
;   FILES=n     the entries of every system file table (FILES=)
;   BUFFERS=n   DOS 4's buffer count (List of Lists + 3Fh)
;   BREAK=ON or BREAK=OFF
;   DEVICE=name for each character device in the chain, NUL first
	cpu	8086
	org	100h

	mov	ah, 52h			; ES:BX = List of Lists
	int	21h
	mov	[lol], bx
	mov	[lol + 2], es

	xor	ax, ax			; FILES: walk the tables
	les	di, [es:bx + 4]
.sft:	add	ax, [es:di + 4]
	cmp	word [es:di], 0FFFFh
	je	.files
	les	di, [es:di]
	jmp	.sft
.files:	mov	dx, files
	call	putnum

	les	bx, [lol]
	mov	ax, [es:bx + 3Fh]
	mov	dx, buffers
	call	putnum

	mov	ax, 3300h
	int	21h
	mov	dx, brkon
	test	dl, dl
	jnz	.brk
	mov	dx, brkoff
.brk:	mov	ah, 9
	int	21h

	les	bx, [lol]
	lea	di, [bx + 22h]		; the NUL device's header
.dev:	test	byte [es:di + 5], 80h	; character devices only
	jz	.next
	mov	dx, device
	mov	ah, 9
	int	21h
	mov	cx, 8
	lea	si, [di + 10]
.name:	mov	dl, [es:si]
	mov	ah, 2
	int	21h
	inc	si
	loop	.name
	mov	dx, crlf
	mov	ah, 9
	int	21h
.next:	cmp	word [es:di], 0FFFFh
	je	.end
	les	di, [es:di]
	jmp	.dev
.end:	mov	ax, 4C00h
	int	21h

; Prints the $-text at DX, then AX in decimal and a line break.
putnum:	push	ax
	mov	ah, 9
	int	21h
	pop	ax
	mov	bx, 10
	xor	cx, cx
.div:	xor	dx, dx
	div	bx
	push	dx
	inc	cx
	test	ax, ax
	jnz	.div
.out:	pop	dx
	add	dl, '0'
	mov	ah, 2
	int	21h
	loop	.out
	mov	dx, crlf
	mov	ah, 9
	int	21h
	ret

lol	dd	0
files	db	'FILES=$'
buffers	db	'BUFFERS=$'
brkon	db	'BREAK=ON', 13, 10, '$'
brkoff	db	'BREAK=OFF', 13, 10, '$'
device	db	'DEVICE=$'
crlf	db	13, 10, '$'
