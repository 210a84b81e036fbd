; CONFBUF.SYS: a device driver that, at INIT, writes DOS's CONFIG.SYS buffer
; as it is at that moment to port E9h (QEMU's isa-debugcon) and unloads
; itself. MS-DOS 4.00 keeps the whole file, rewritten in its own form, at
; CONFBOT:0000; the INIT request's pointer at 12h points at this driver's
; own file name inside it. One record per INIT:
;   "CONFBUF1", the pointer's offset and segment (words), a byte count N
;   (word), then N bytes from the pointer's segment, offset 0.
; N runs to 16 KiB past the pointer (less at the segment's end); the reader
; cuts the buffer at the last line SYSINIT reads.
	cpu	8086
	org	0

	dd	-1
	dw	8000h			; a character device
	dw	strat
	dw	intr
	db	'CONFBUF$'

req	dd	0

strat:	mov	[cs:req], bx
	mov	[cs:req + 2], es
	retf

intr:	push	ax
	push	bx
	push	cx
	push	dx
	push	si
	push	ds
	push	es
	les	bx, [cs:req]
	mov	word [es:bx + 3], 0100h		; done
	cmp	byte [es:bx + 2], 0
	jne	.out
	mov	word [es:bx + 0Eh], 0		; break address CS:0000: unload
	mov	[es:bx + 10h], cs
	mov	si, [es:bx + 12h]
	mov	dx, [es:bx + 14h]
	mov	cx, si			; N = pointer + 16 KiB, at most FFFFh
	add	cx, 4000h
	jnc	.n
	mov	cx, 0FFFFh
.n:	push	cs
	pop	ds
	mov	[hdr + 8], si
	mov	[hdr + 10], dx
	mov	[hdr + 12], cx
	push	cx
	mov	si, hdr
	mov	cx, 14
	call	send
	pop	cx
	mov	ds, dx
	xor	si, si
	call	send
.out:	pop	es
	pop	ds
	pop	si
	pop	dx
	pop	cx
	pop	bx
	pop	ax
	retf

send:	lodsb
	out	0E9h, al
	loop	send
	ret

hdr	db	'CONFBUF1', 0, 0, 0, 0, 0, 0
