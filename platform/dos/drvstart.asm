; Start-up of a DOS device driver (BOOTMUX.SYS). DOS loads the file at
; segment:0000 and reads the device header there; everything after the
; resident part (RESID) serves INIT only and is given back to DOS by the
; break address, which the core's result sets behind the resident list.
; The segments are declared first so that the linker keeps this order.
.8086
RESID	segment word public 'CODE'
RESID	ends
_TEXT	segment word public 'CODE'
_TEXT	ends
_INIT	segment word public 'CODE'
_INIT	ends
CONST	segment word public 'DATA'
CONST	ends
CONST2	segment word public 'DATA'
CONST2	ends
_DATA	segment word public 'DATA'
_DATA	ends
_BSS	segment word public 'BSS'
_BSS	ends
	extrn	BssEnd:byte		; bssmark.asm: what lies behind needs no clearing
; The core's own stack while INIT runs: DOS's may be small, and the small
; model wants SS = DS.
_STACK	segment word public 'STACK'
	db	2048 dup (?)
StackTop label	word
_STACK	ends
TAILMAX	equ	32			; bytes from Tail to TailEnd, at most
; Beyond all else: the end of INIT runs here (see Init), where the list's
; copy cannot reach it.
RUNAREA	segment word public 'STACK'
SaveSp	dw	?
SaveSs	dw	?
TailRun	db	TAILMAX dup (?)
ImageEnd label	byte
RUNAREA	ends
DGROUP	group RESID, _TEXT, _INIT, CONST, CONST2, _DATA, _BSS, _STACK, RUNAREA

; What stays resident: the header and one entry; the list follows it.
; After INIT the strategy entry answers every request at once, "done,
; unknown command" (DOS calls the interrupt entry right after it, with
; nothing left to do), so no request address needs keeping.
RESID	segment
	assume	cs:DGROUP, ds:DGROUP
	dd	-1			; the next driver: DOS links it in
	dw	8000h			; a character device
	dw	offset DGROUP:InitStrat	; INIT's entries first, then Done and Intr
	dw	offset DGROUP:Init
	db	'BOOTMUX$'		; not BOOTMUX: DOS would open it for the directive lines
Done:
	mov	word ptr es:[bx + 3], 8103h
Intr:
	retf
	public	ResEnd
ResEnd	label	byte
RESID	ends

_TEXT	segment
	extrn	DrvInit_ : near
ReqPtr	dd	0
InitStrat:
	mov	word ptr cs:ReqPtr, bx
	mov	word ptr cs:ReqPtr + 2, es
	retf
; The INIT request: the core runs on our own stack with DS = ES = SS = CS.
; Its result is the list's length (-1: unload) and where the list is; the
; list then moves down to the resident end, and the break address goes
; behind it (CS:0000 unloads). That copy may overwrite any code from
; ResEnd on, this one included, so its last steps are copied to RUNAREA
; first and run from there.
Init:
	push	ax
	push	bx
	push	cx
	push	dx
	push	si
	push	di
	push	bp
	push	ds
	push	es
	mov	ax, cs
	mov	ds, ax
	mov	es, ax
	mov	SaveSp, sp
	mov	SaveSs, ss
	cli
	mov	ss, ax
	mov	sp, offset DGROUP:StackTop
	sti
	cld				; the compiler's string instructions count upwards
	mov	di, offset DGROUP:_BSS	; DOS does not clear what lies behind the file
	mov	cx, offset DGROUP:BssEnd + 1
	sub	cx, di
	shr	cx, 1			; a word at a time (one byte more at most)
	xor	ax, ax
	rep	stosw
	mov	word ptr ds:[6], offset DGROUP:Done
	mov	word ptr ds:[8], offset DGROUP:Intr
	les	bx, ReqPtr
	mov	ax, es:[bx + 14h]	; DrvInit(segment, offset, resident end, image end)
	mov	dx, es:[bx + 12h]
	mov	bx, offset DGROUP:ResEnd
	mov	cx, offset DGROUP:ImageEnd
	call	DrvInit_		; AX = bytes of the list, or -1; DX = the list
	les	bx, ReqPtr
	mov	word ptr es:[bx + 3], 0100h	; done
	mov	es:[bx + 10h], cs
	mov	cx, ax
	xor	ax, ax			; unload: break address CS:0000, nothing copied
	inc	cx
	jz	Break
	dec	cx
	mov	ax, offset DGROUP:ResEnd
	add	ax, cx
Break:	mov	es:[bx + 0Eh], ax
	push	cs
	pop	es
	mov	bx, cx
	mov	si, offset DGROUP:Tail
	mov	di, offset DGROUP:TailRun
	mov	cx, offset DGROUP:TailEnd - offset DGROUP:Tail
	rep	movsb
	mov	cx, bx
	mov	si, dx
	mov	di, offset DGROUP:ResEnd
	mov	ax, offset DGROUP:TailRun
	jmp	ax
; Run from RUNAREA: no relative jumps, nothing read below it but the list.
Tail:	rep	movsb
	cli
	mov	ss, SaveSs
	mov	sp, SaveSp
	sti
	pop	es
	pop	ds
	pop	bp
	pop	di
	pop	si
	pop	dx
	pop	cx
	pop	bx
	pop	ax
	retf
TailEnd	label	byte
if	(TailEnd - Tail) gt TAILMAX
	.err	<the end of Init outgrew RUNAREA>
endif

; Ctrl+Break while the driver reads keys: the BIOS calls INT 1Bh, whose
; handler here only notes it, so that DOS has no break left to report
; later. DOS's handler is back before INIT returns (and this code is given
; back with the rest).
	public	BrkHold_, BrkTaken_
DosBrk	dd	0
BrkSeen	db	0
BrkHit:	mov	byte ptr cs:BrkSeen, 1
	iret
; AX not 0: this handler in; 0: DOS's back.
BrkHold_:
	push	dx
	push	es
	xor	dx, dx
	mov	es, dx
	test	ax, ax
	jz	BrkBack
	mov	byte ptr cs:BrkSeen, 0
	mov	ax, es:[6Ch]
	mov	dx, es:[6Eh]
	mov	word ptr cs:DosBrk, ax
	mov	word ptr cs:DosBrk + 2, dx
	mov	ax, offset DGROUP:BrkHit
	mov	dx, cs
	jmp	short BrkSet
BrkBack: mov	ax, word ptr cs:DosBrk
	mov	dx, word ptr cs:DosBrk + 2
BrkSet:	cli
	mov	es:[6Ch], ax
	mov	es:[6Eh], dx
	sti
	pop	es
	pop	dx
	ret
; AL: 1 when a break came since the last call, else 0.
BrkTaken_:
	xor	al, al
	xchg	al, cs:BrkSeen
	ret
_TEXT	ends
	end
