; Unsigned 32-bit division for the code the compiler emits for long / and %:
; DX:AX by CX:BX gives the quotient in DX:AX and the remainder in CX:BX.
; One bit per step: slow, but a tenth of the size of the library's.
.8086
_TEXT	segment word public 'CODE'
	assume	cs:_TEXT
	public	__U4D
__U4D	proc	near
	push	si
	push	di
	push	bp
	xor	si, si			; DI:SI is the running remainder
	xor	di, di
	mov	bp, 32
Step:
	shl	ax, 1			; the next dividend bit into the remainder,
	rcl	dx, 1			; and room for a quotient bit in AX
	rcl	si, 1
	rcl	di, 1
	jc	Take			; a 33-bit remainder exceeds any divisor
	cmp	di, cx
	jb	Next
	ja	Take
	cmp	si, bx
	jb	Next
Take:
	sub	si, bx
	sbb	di, cx
	inc	ax
Next:
	dec	bp
	jnz	Step
	mov	bx, si
	mov	cx, di
	pop	bp
	pop	di
	pop	si
	ret
__U4D	endp
_TEXT	ends
	end
