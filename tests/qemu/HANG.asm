; HANG.SYS: a device driver whose INIT never returns, as a driver does that
; hangs the PC at start-up. It writes its line to port E9h as MARK.SYS
; does, so that a test sees it ran, then waits for ever, interrupts on.
%include "device.inc"
	device	'HANGDRV$'

init:	lds	si, [bx + 12h]
	mov	al, 2
	out	0E9h, al
.copy:	lodsb
	cmp	al, 0Dh
	je	.end
	cmp	al, 0Ah
	je	.end
	out	0E9h, al
	jmp	.copy
.end:	mov	al, 3
	out	0E9h, al
	sti
.wait:	hlt
	jmp	.wait
