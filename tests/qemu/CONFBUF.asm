; CONFBUF.SYS: a device driver that, at INIT, writes DOS's CONFIG.SYS buffer
; as it is at that moment to port E9h (QEMU's isa-debugcon) and unloads
; itself. MS-DOS 4.00 keeps the whole file, rewritten in its own form, at
; CONFBOT:0000; the INIT request's pointer at 12h points at this driver's
; own file name inside it. One record per INIT:
;   "CONFBUF1", the pointer's offset and segment (words), a byte count N
;   (word), then N bytes from the pointer's segment, offset 0.
; N runs to 16 KiB past the pointer (less at the segment's end); the reader
; cuts the buffer at the last line SYSINIT reads.
%include "device.inc"
	device	'CONFBUF$'

init:	mov	si, [bx + 12h]
	mov	dx, [bx + 14h]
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
	ret

send:	lodsb
	out	0E9h, al
	loop	send
	ret

hdr	db	'CONFBUF1', 0, 0, 0, 0, 0, 0
