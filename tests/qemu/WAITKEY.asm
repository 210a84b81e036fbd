; WAITKEY.SYS: a device driver that writes a line "WAITKEY" to port E9h, then waits
; until a key is in the BIOS's keyboard buffer, leaves it there and unloads
; itself: a test sends keys once it sees the word, and the next driver
; finds them typed ahead, however fast it reads.
%include "device.inc"
	device	'WAITKEY$'

init:	mov	si, word_
.say:	mov	al, [cs:si]
	test	al, al
	jz	.wait
	out	0E9h, al
	inc	si
	jmp	.say
.wait:	sti
	mov	ah, 1
	int	16h
	jz	.wait
	ret

word_:	db	'WAITKEY', 13, 10, 0
