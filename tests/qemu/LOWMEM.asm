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
	call	getprog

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

.run:	call	runprog
	jc	fail
	mov	ah, 4Ch			; the memory taken goes back with this process
	int	21h

%include "exec.inc"

failed	db	'LOWMEM: failed', 13, 10, '$'
paras	dw	0
	execdata
	times	256 db 0
stacktop:
progend:
