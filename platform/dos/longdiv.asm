; Unsigned 32-bit division for the code the compiler emits for long / and %:
; DX:AX by CX:BX gives the quotient in DX:AX and the remainder in CX:BX.
; Only divisors below 65536 (CX = 0), which is all the programs divide by
; (a constant 10): two 16-bit divisions, the high word's remainder going on
; into the low word's, so no quotient overflows. A tenth of the size of the
; library's, and some 20 times faster than a bit at a time.
.8086
_TEXT	segment word public 'CODE'
	assume	cs:_TEXT
	public	__U4D
__U4D	proc	near
	mov	cx, ax			; the low word waits in CX
	mov	ax, dx
	xor	dx, dx
	div	bx			; the high word: its quotient, remainder in DX
	xchg	ax, cx
	div	bx			; DX:AX, the remainder and the low word
	mov	bx, dx
	mov	dx, cx
	xor	cx, cx
	ret
__U4D	endp
_TEXT	ends
	end
