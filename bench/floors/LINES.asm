; The floor for BOOTMUX.SYS's INIT: what any driver that takes lines out of
; DOS's copy of CONFIG.SYS must do at least. It reads C:\CONFIG.SYS once,
; 256 bytes at a time, looking at each byte once with a plain loop that
; counts the LFs (as the SCAN floor looks at RASK's input), then walks DOS's
; buffer (at 8000h:0000, as dosbench.py puts it) once, a line at a time with
; repne scasb, setting each line's command letter (to what it was: a floor
; chooses no block). DOS's buffer has one line more than the file: the CR LF
; that DOS puts after the text. Status: the file's lines, low byte; DI ends
; just past the buffer's last LF. Status 255 when a file call fails.
	cpu	8086
	org	100h
	mov	ax, 3D00h
	mov	dx, cfg
	int	21h
	jc	fail
	mov	bx, ax
	xor	bp, bp			; LFs
next:	mov	ah, 3Fh
	mov	cx, 256
	mov	dx, buf
	int	21h
	jc	fail
	mov	cx, ax
	jcxz	done
	mov	di, buf
	mov	al, 10
count:	scasb
	je	lf
back:	loop	count
	jmp	next
lf:	inc	bp
	jmp	back
done:	mov	ah, 3Eh
	int	21h
	mov	ax, 8000h
	mov	es, ax
	xor	di, di
	mov	dx, bp
	inc	dx
line:	mov	al, [es:di]		; the command letter
	mov	[es:di], al
	mov	al, 10
	mov	cx, -1
	repne	scasb
	dec	dx
	jnz	line
	mov	ax, bp
	mov	ah, 4Ch
	int	21h
fail:	mov	ax, 4CFFh
	int	21h

cfg	db	"C:\CONFIG.SYS", 0
buf:					; 256 bytes behind the image
