; MARK.COM: a marker program (INSTALL=, AUTOEXEC.BAT). Writes "COM" and its
; command tail to port E9h between the bytes 02h and 03h, and ends as a
; resident program keeping its PSP only: MS-DOS 4.00 reports a program run
; by INSTALL= that does not stay resident as an error in CONFIG.SYS.
	cpu	8086
	org	100h
	mov	al, 2
	out	0E9h, al
	mov	si, com
	mov	cx, 3
	call	send
	mov	si, 81h
	mov	cl, [80h]
	call	send
	mov	al, 3
	out	0E9h, al
	mov	ax, 3100h
	mov	dx, 10h
	int	21h
send:	jcxz	.done
.next:	lodsb
	out	0E9h, al
	loop	.next
.done:	ret
com	db	'COM'
