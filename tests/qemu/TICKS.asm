; TICKS.SYS: a device driver that sets the BIOS tick count (INT 1Ah AH=01h)
; to three seconds before midnight and unloads itself, so that a countdown
; begun right after it runs across midnight. (The RTC's time does not come
; through MS-DOS 4.00's start-up that close to midnight.)
%include "device.inc"
	device	'TICKSET$'

DAY	equ	1800B0h			; ticks from midnight to midnight

init:	mov	cx, (DAY - 3 * 18) >> 16
	mov	dx, (DAY - 3 * 18) & 0FFFFh
	mov	ah, 1
	int	1Ah
	ret
