; Where the driver's start-up stops clearing _BSS: linked after every
; object whose data must start as zeros, before the core's two tables that
; are written before they are read (bootmux/lists.cpp).
.8086
DGROUP	group	_BSS
_BSS	segment word public 'BSS'
	public	BssEnd
BssEnd	label	byte
_BSS	ends
	end
