; Start-up of a .COM program. DOS loads it at offset 100h with CS, DS, ES
; and SS at the program segment prefix and SP at the top of the segment,
; but does not clear the memory behind the image: _BSS is cleared here.
; The segments are declared first so that the linker keeps this order.
.8086
_TEXT	segment word public 'CODE'
_TEXT	ends
CONST	segment word public 'DATA'
CONST	ends
CONST2	segment word public 'DATA'
CONST2	ends
_DATA	segment word public 'DATA'
_DATA	ends
_BSS	segment word public 'BSS'
_BSS	ends
; Behind everything: where the heap starts.
HEAP	segment word public 'BSS'
	public	_HeapBase
_HeapBase:
HEAP	ends
DGROUP	group _TEXT, CONST, CONST2, _DATA, _BSS, HEAP

_TEXT	segment
	assume	cs:DGROUP, ds:DGROUP
	extrn	DosMain_ : near
	org	100h
Start:
	cld				; the compiler's string instructions count upwards
	mov	di, offset DGROUP:_BSS
	mov	cx, offset DGROUP:_HeapBase
	sub	cx, di
	xor	al, al
	rep	stosb
	jmp	DosMain_
_TEXT	ends
	end	Start
