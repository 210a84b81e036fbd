; The floor for RASK: what any program that rewrites C:\CONFIG.SYS must do at
; least. It reads the file 512 bytes at a time (as RASK does), looks at each
; byte once with a plain loop (is it a line end or other control byte?) and
; writes the buffer to C:\X.SYS. Status 0, or 1 when a file call fails.
	cpu	8086
	org	100h
	mov	ax, 3D00h
	mov	dx, cfg
	int	21h
	jc	fail
	mov	[inh], ax
	mov	ah, 3Ch
	xor	cx, cx
	mov	dx, outname
	int	21h
	jc	fail
	mov	[outh], ax
next:	mov	ah, 3Fh
	mov	bx, [inh]
	mov	cx, 512
	mov	dx, buf
	int	21h
	jc	fail
	mov	cx, ax
	jcxz	done
	push	cx
	mov	si, buf
touch:	lodsb
	cmp	al, 1Ah
	jbe	control
back:	loop	touch
	pop	cx
	mov	ah, 40h
	mov	bx, [outh]
	mov	dx, buf
	int	21h
	jc	fail
	jmp	next
control:
	inc	bp			; counts them, as a line count would
	jmp	back
done:	mov	ah, 3Eh
	mov	bx, [outh]
	int	21h
	jc	fail
	mov	ah, 3Eh
	mov	bx, [inh]
	int	21h
	mov	ax, 4C00h
	int	21h
fail:	mov	ax, 4C01h
	int	21h

cfg	db	"C:\CONFIG.SYS", 0
outname	db	"C:\X.SYS", 0
inh	dw	0
outh	dw	0
buf:					; 512 bytes behind the image
