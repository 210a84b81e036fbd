; MARK.SYS: a marker device driver. At INIT it writes its own CONFIG.SYS
; line, as DOS hands it over (from its file name to the end of the line),
; to port E9h between the bytes 02h and 03h, and unloads itself: a test
; sees which DEVICE= lines ran, and in which order.
%include "device.inc"
	device	'MARKDRV$'

init:	jmp	mark_line

%include "markline.inc"
