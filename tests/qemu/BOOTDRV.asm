; A stand-in for the boot driver: BOOTDRV [/E] number [listfile]
; Puts the signed 32-bit number into the slot of vector B0h (0000:02C0) and
; a far pointer to the string list into the slot of vector B1h (0000:02C4),
; then stays resident so that the list outlives it. The list is the file's
; bytes as they are (NUL-terminated strings ended by an empty one), so a
; test can hand over any list, broken ones included. With /E the pointer is
; chosen so that the list's last byte is at offset FFFFh of its segment.
; Without a list file the B1h slot is set to null. On any failure nothing
; is changed: status 1.
	cpu	8086
	org	100h

LISTMAX	equ	8192

start:	mov	si, 81h
	call	skipbl
	cmp	word [si], '/E'
	jne	.sel
	mov	byte [atend], 1
	inc	si
	inc	si
	call	skipbl
.sel:	xor	bp, bp			; 1 when negative
	cmp	byte [si], '-'
	jne	.num
	inc	bp
	inc	si
.num:	xor	ax, ax			; dx:ax = the number so far
	xor	dx, dx
	mov	cl, [si]
	sub	cl, '0'
	cmp	cl, 9
	ja	fail			; no digits
.digit:	mov	cl, [si]
	sub	cl, '0'
	cmp	cl, 9
	ja	.sign
	inc	si
	shl	ax, 1			; dx:ax * 10 = dx:ax * 2 + dx:ax * 8
	rcl	dx, 1
	mov	bx, ax
	mov	di, dx
	shl	ax, 1
	rcl	dx, 1
	shl	ax, 1
	rcl	dx, 1
	add	ax, bx
	adc	dx, di
	xor	ch, ch
	add	ax, cx
	adc	dx, 0
	jmp	.digit
.sign:	test	bp, bp
	jz	.keep
	not	ax
	not	dx
	add	ax, 1
	adc	dx, 0
.keep:	mov	[number], ax
	mov	[number + 2], dx

	xor	cx, cx			; bytes of the list; none without a file
	call	skipbl
	cmp	byte [si], 0Dh
	je	.slots
	mov	dx, si			; the file name ends at a blank or CR
.name:	lodsb
	cmp	al, ' '
	je	.nend
	cmp	al, 9
	je	.nend
	cmp	al, 0Dh
	jne	.name
.nend:	mov	byte [si - 1], 0
	mov	ax, 3D00h
	int	21h
	jc	fail
	mov	bx, ax
	mov	ah, 3Fh
	mov	cx, LISTMAX
	mov	dx, list
	int	21h
	jc	fail
	push	ax
	mov	ah, 3Eh
	int	21h
	pop	cx
	mov	byte [havelist], 1
	mov	[listoff], word list
	mov	[listseg], cs
	cmp	byte [atend], 0
	je	.slots
	; offset = 10000h - n; the list moves up by (offset - list) mod 16 bytes
	; so that segment * 16 + offset is its address.
	mov	bx, cx
	neg	bx
	mov	[listoff], bx
	sub	bx, list
	and	bx, 15
	mov	si, list - 1
	add	si, cx
	lea	di, [si + bx]
	push	cx
	std
	rep	movsb
	cld
	pop	cx
	add	bx, list
	mov	dx, [listoff]
	sub	dx, bx			; offset - new start, a multiple of 16
	push	cx
	mov	cl, 4
	shr	dx, cl
	pop	cx
	mov	ax, cs
	sub	ax, dx
	jb	fail
	mov	[listseg], ax
	add	cx, bx			; what stays resident ends at the list's end
	sub	cx, list

.slots:	xor	ax, ax
	mov	es, ax
	mov	ax, [number]
	mov	[es:2C0h], ax
	mov	ax, [number + 2]
	mov	[es:2C2h], ax
	xor	ax, ax
	xor	dx, dx
	cmp	byte [havelist], 0
	je	.ptr
	mov	ax, [listoff]
	mov	dx, [listseg]
.ptr:	mov	[es:2C4h], ax
	mov	[es:2C6h], dx

	mov	es, [2Ch]		; the environment is not needed resident
	mov	ah, 49h
	int	21h
	mov	dx, list + 15		; keep the PSP, the code and the list
	add	dx, cx
	mov	cl, 4
	shr	dx, cl
	mov	ax, 3100h
	int	21h

fail:	mov	dx, usage
	mov	ah, 9
	int	21h
	mov	ax, 4C01h
	int	21h

skipbl:	cmp	byte [si], ' '
	je	.more
	cmp	byte [si], 9
	jne	.done
.more:	inc	si
	jmp	skipbl
.done:	ret

usage	db	'BOOTDRV: usage: BOOTDRV [/E] number [listfile]', 13, 10, '$'
havelist db	0
atend	db	0
number	dd	0
listoff	dw	0
listseg	dw	0
list:
