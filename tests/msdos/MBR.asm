; The master boot record of the tests' hard disk: moves itself out of the
; way, reads the boot sector of the active partition to 0000:7C00 through
; the CHS fields of its table entry, and runs it with DL = the boot drive
; and DS:SI = the entry, as a partition boot sector expects. Any failure
; prints one line and hands back to the BIOS (INT 18h).
	cpu	8086
	org	600h

TABLE	equ	600h + 446

start:	cli
	xor	ax, ax
	mov	ss, ax
	mov	sp, 7C00h
	mov	ds, ax
	mov	es, ax
	sti
	cld
	mov	si, 7C00h
	mov	di, 600h
	mov	cx, 256
	rep	movsw
	jmp	0:moved

moved:	mov	[drive], dl
	mov	si, TABLE
	mov	cx, 4
.find:	cmp	byte [si], 80h
	je	.found
	add	si, 16
	loop	.find
	mov	si, noact
	jmp	fail

.found:	mov	di, 3			; tries
.read:	mov	ax, 0201h
	mov	bx, 7C00h
	mov	dh, [si + 1]		; head
	mov	cx, [si + 2]		; sector and cylinder
	mov	dl, [drive]
	push	di
	int	13h
	pop	di
	jnc	.check
	xor	ax, ax			; reset, then try again
	mov	dl, [drive]
	int	13h
	dec	di
	jnz	.read
	mov	si, ioerr
	jmp	fail
.check:	cmp	word [7DFEh], 0AA55h
	mov	bx, si
	mov	si, nosys
	jne	fail
	mov	si, bx
	mov	dl, [drive]
	jmp	0:7C00h

fail:	lodsb
	test	al, al
	jz	.done
	mov	ah, 0Eh
	mov	bx, 7
	int	10h
	jmp	fail
.done:	int	18h
	jmp	$

drive	db	80h
noact	db	'No active partition', 13, 10, 0
ioerr	db	'Error reading the boot sector', 13, 10, 0
nosys	db	'No boot sector in the active partition', 13, 10, 0

	times	446 - ($ - $$) db 0
