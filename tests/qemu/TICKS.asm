; TICKS.SYS: a device driver that sets the BIOS tick count (INT 1Ah AH=01h)
; to three seconds before midnight and unloads itself, so that a countdown
; begun right after it runs across midnight. (The RTC's time does not come
; through MS-DOS 4.00's start-up that close to midnight.)
	cpu	8086
	org	0

DAY	equ	1800B0h			; ticks from midnight to midnight

	dd	-1
	dw	8000h
	dw	strat
	dw	intr
	db	'TICKSET$'

req	dd	0

strat:	mov	[cs:req], bx
	mov	[cs:req + 2], es
	retf

intr:	push	ax
	push	bx
	push	cx
	push	dx
	push	ds
	lds	bx, [cs:req]
	mov	word [bx + 3], 0100h
	cmp	byte [bx + 2], 0
	jne	.out
	mov	word [bx + 0Eh], 0
	mov	[bx + 10h], cs
	mov	cx, (DAY - 3 * 18) >> 16
	mov	dx, (DAY - 3 * 18) & 0FFFFh
	mov	ah, 1
	int	1Ah
.out:	pop	ds
	pop	dx
	pop	cx
	pop	bx
	pop	ax
	retf
