; The floor for ENVLIFT: one walk over the master environment, found as
; ENVLIFT finds it (the segment of vector 2Eh is the interpreter's PSP, whose
; word at 2Ch names the environment). Each byte is looked at once with a
; plain loop; the status is the number of entries walked.
	cpu	8086
	org	100h
	xor	ax, ax
	mov	es, ax
	mov	es, [es:0BAh]
	mov	es, [es:2Ch]
	xor	di, di
	xor	dx, dx
entry:	cmp	byte [es:di], 0
	je	done
	inc	dx
walk:	inc	di
	cmp	byte [es:di-1], 0
	jne	walk
	jmp	entry
done:	mov	al, dl
	mov	ah, 4Ch
	int	21h
