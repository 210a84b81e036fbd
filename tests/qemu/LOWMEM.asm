; LOWMEM paras program [arguments]
; Runs the program (full path, with its extension) with no free block of
; memory larger than paras paragraphs (a decimal number): it takes all but
; that many from every larger block, so that a .COM program gets a segment
; of at most that size, with its stack at the top. Ends with the program's
; exit status; on a failure it prints a line and ends with 255.
	cpu	8086
	org	100h

start:	mov	sp, stacktop
	mov	bx, (progend - start + 100h + 15) / 16
	mov	ah, 4Ah			; give the rest of memory back
	int	21h
	jc	fail

	mov	si, 81h
	call	skipbl
	xor	di, di			; the number of paragraphs
.num:	mov	al, [si]
	sub	al, '0'
	jb	.numend
	cmp	al, 9
	ja	.numend
	inc	si
	mov	cx, di
	shl	di, 1
	shl	di, 1
	add	di, cx
	shl	di, 1
	xor	ah, ah
	add	di, ax
	jmp	.num
.numend: test	di, di
	jz	fail
	mov	[paras], di
	call	skipbl
	cmp	byte [si], 0Dh
	je	fail
	mov	[prog], si
	call	wordend
	mov	byte [si], 0
	mov	di, tail + 1		; the rest of the line is the program's tail
	cmp	al, 0Dh
	je	.tend
	inc	si
	mov	byte [di], ' '
	inc	di
.tcopy:	lodsb
	cmp	al, 0Dh
	je	.tend
	stosb
	jmp	.tcopy
.tend:	mov	byte [di], 0Dh
	mov	ax, di
	sub	ax, tail + 1
	mov	[tail], al

	; DOS gives the first block that fits, so a block larger than paras may
	; be carved only on a later turn; each turn takes memory, and the loop
	; ends when the largest free block has paras paragraphs or fewer.
.fill:	mov	bx, 0FFFFh
	mov	ah, 48h			; fails, and says how large the largest block is
	int	21h
	jnc	fail
	cmp	bx, [paras]
	jbe	.run
	sub	bx, [paras]
	dec	bx			; the arena header of what stays free
	jz	.run
	mov	ah, 48h
	int	21h
	jc	fail
	jmp	.fill

.run:	mov	[pblock + 4], cs
	mov	[pblock + 8], cs
	mov	[pblock + 12], cs
	mov	[savesp], sp
	mov	bx, pblock
	mov	dx, [prog]
	mov	ax, 4B00h
	int	21h
	mov	bx, cs			; old DOS versions lose every register
	cli
	mov	ss, bx
	mov	sp, [cs:savesp]
	sti
	mov	ds, bx
	mov	es, bx
	jc	fail
	mov	ah, 4Dh
	int	21h
	mov	ah, 4Ch			; the memory taken goes back with this process
	int	21h

fail:	push	cs
	pop	ds
	mov	dx, failed
	mov	ah, 9
	int	21h
	mov	ax, 4CFFh
	int	21h

skipbl:	cmp	byte [si], ' '
	je	.more
	cmp	byte [si], 9
	jne	.done
.more:	inc	si
	jmp	skipbl
.done:	ret

; Moves SI to the blank, tab or CR that ends the word; AL is that byte.
wordend: mov	al, [si]
	cmp	al, ' '
	je	.done
	cmp	al, 9
	je	.done
	cmp	al, 0Dh
	je	.done
	inc	si
	jmp	wordend
.done:	ret

failed	db	'LOWMEM: failed', 13, 10, '$'
paras	dw	0
prog	dw	0
savesp	dw	0
pblock	dw	0, tail, 0, 5Ch, 0, 6Ch, 0
tail	db	0, 0Dh
	times	127 db 0
	times	256 db 0
stacktop:
progend:
