; HANG.SYS: a device driver whose INIT never returns, as a driver does that
; hangs the PC at start-up. It writes its line to port E9h as MARK.SYS
; does, so that a test sees it ran, then waits for ever, interrupts on.
%include "device.inc"
	device	'HANGDRV$'

init:	call	mark_line
	sti
.wait:	hlt
	jmp	.wait

%include "markline.inc"
