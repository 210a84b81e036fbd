; SWAPCFG.SYS: a device driver that, at INIT, copies A:\CONFIG.ALT over
; A:\CONFIG.SYS (at most 8 KiB) and unloads itself. DOS has already read
; the old file into its buffer, so a driver loaded after it finds its
; buffer and the file on disk different.
%include "device.inc"
	device	'SWAPCFG$'

init:	push	cs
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
.out:	ret

alt	db	'A:\CONFIG.ALT', 0
cfg	db	'A:\CONFIG.SYS', 0
buf:
