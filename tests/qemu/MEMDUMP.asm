; MEMDUMP file [program [arguments]]
; Writes the first MiB of memory to the file, behind a 16-byte header:
; "MEMDUMP1", the segment of this program's PSP, the segment of the first
; memory arena header. With a program (full path, with its extension) it
; then runs it and appends a second MiB taken when the program has ended,
; so the two images differ only by what the program did, and ends with the
; program's exit status. On a failure it prints a line and ends with 255.
	cpu	8086
	org	100h

start:	mov	sp, stacktop
	mov	bx, (progend - start + 100h + 15) / 16
	mov	ah, 4Ah			; give the rest of memory back for the program
	int	21h
	jc	fail

	mov	si, 81h
	call	skipbl
	cmp	byte [si], 0Dh
	je	fail
	mov	[fname], si
	call	wordend
	mov	byte [si], 0
	inc	si
	cmp	al, 0Dh
	je	.noprog
	call	skipbl
	cmp	byte [si], 0Dh
	je	.noprog
	call	getprog
.noprog:
	mov	[header + 8], cs
	mov	ah, 52h
	int	21h
	mov	ax, [es:bx - 2]
	mov	[header + 10], ax
	push	cs
	pop	es

	mov	ah, 3Ch
	xor	cx, cx
	mov	dx, [fname]
	int	21h
	jc	fail
	mov	[handle], ax
	mov	bx, ax
	mov	ah, 40h
	mov	cx, 16
	mov	dx, header
	int	21h
	jc	fail
	call	dump

	xor	al, al
	cmp	word [prog], 0
	je	.close
	call	runprog
	jc	fail
	mov	[status], al
	call	dump
	mov	al, [status]
.close:	push	ax
	mov	ah, 3Eh
	mov	bx, [handle]
	int	21h
	pop	ax
	jc	fail
	mov	ah, 4Ch
	int	21h

; Writes 0000:0000 to FFFF:000F (one MiB) in 32 KiB pieces.
dump:	xor	bp, bp
.piece:	mov	bx, [handle]
	mov	cx, 8000h
	xor	dx, dx
	mov	ds, bp
	mov	ah, 40h
	int	21h
	push	cs
	pop	ds
	jc	fail
	cmp	ax, cx
	jne	fail
	add	bp, 800h
	jnz	.piece
	ret

%include "exec.inc"

failed	db	'MEMDUMP: failed', 13, 10, '$'
header	db	'MEMDUMP1', 0, 0, 0, 0, 0, 0, 0, 0
fname	dw	0
handle	dw	0
status	db	0
	execdata
	times	256 db 0
stacktop:
progend:
