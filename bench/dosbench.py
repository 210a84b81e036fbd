#!/usr/bin/python3
"""RASK.COM, ENVLIFT.COM and BOOTMUX.SYS themselves, on an emulated 8088 PC,
against floors.

    /usr/bin/python3 bench/dosbench.py BUILD_DIR      (bench/bench.py runs it)

Each .COM runs in real mode under Unicorn (Debian's python3-unicorn), with the
INT 21h functions it calls served here over an in-memory drive C:. Unicorn
runs the program's own code and nothing else: no DOS, no BIOS, so every
instruction counted is the program's. Each run is checked against the host
build on the same input (status, console output, the files on C:, or the
memory image for ENVLIFT), so that a broken run cannot pass for a fast one.

Counted: the instructions executed (a REP instruction once), the repetitions
of REP instructions, and an 8088 clock estimate, kept simple and written down:
  - each instruction: its clocks in Intel's 8088 timing table (the 8086's with
    4 more per word moved over the 8-bit bus), for its form (register or
    memory operand, jump taken or not), plus the clocks of its addressing mode
    (5 to 12; 2 more for a segment prefix);
  - plus 4 clocks for every byte of the instruction, which the 8088 must fetch
    over its bus (its 4-byte queue rarely keeps ahead of such code);
  - a REP instruction: its setup once, then the table's clocks per repetition.
DOS's own work (the INT 21h services) is outside the figures; how often the
programs call DOS is counted too, for RASK also with the least memory it
works with (its stack pointer just above its table), where it must reach the
same result, and with a word less, where it must stop with its memory
message and status 3 before it opens a file. The floors are
nasm programs run the same way (bench/floors/): SCAN reads a file, touches each
byte once with a plain loop and writes it out (what RASK must at least do),
ENVSCAN finds the master environment and walks it once (what one look-up in
it costs ENVLIFT), LINES reads CONFIG.SYS once counting its lines and walks
DOS's buffer of it once (what BOOTMUX.SYS's INIT must at least do).
BOOTMUX.SYS is loaded and called as SYSINIT loads a driver and calls its INIT
(class Driver), and checked against the host build of its core
(bench/bootcore.cpp). The per-function tables take the functions from the
map.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR
    from unicorn import x86_const as X
except ImportError:
    sys.exit("dosbench: needs Unicorn for /usr/bin/python3 (Debian package python3-unicorn)")

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "bench"))
import bench  # noqa: E402  (the worst case and the sample, as the host bench makes them)
sys.path.insert(0, os.path.join(TOP, "tests", "dos"))
from rask_inputs import table_end  # noqa: E402  (where RASK.COM's memory must reach)

MHZ = 4.77
PSP = 0x1000          # where RASK and the floors are loaded
ENV_PSP = 0x2000      # where ENVLIFT is loaded, clear of the image's interpreter and list
TBL = 0x3000          # what function 48h hands out

# ---------------------------------------------------------------- 8088 clocks

# addressing-mode clocks by r/m, for mod 0 (no displacement) and mod 1/2
EA0 = [7, 8, 8, 7, 5, 5, 6, 5]      # [bx+si] [bx+di] [bp+si] [bp+di] [si] [di] disp16 [bx]
EA1 = [11, 12, 12, 11, 9, 9, 9, 9]
ALU_RM = {0: "alu", 1: "alu", 2: "alu", 3: "alu", 4: "alu", 5: "alu", 6: "alu", 7: "cmp"}


class Insn:
    """One decoded instruction: its clocks (register/memory, taken/not taken)
    and, for string instructions under REP, the clocks of a repetition."""
    __slots__ = ("size", "clocks", "taken", "rep", "per_rep", "by_cl", "fn")

    def __init__(self):
        self.size = 0
        self.clocks = 0
        self.taken = None     # extra clocks when a conditional jump is taken
        self.rep = False
        self.per_rep = 0
        self.by_cl = False    # a shift by CL: 4 clocks a bit
        self.fn = ""          # the function it belongs to


def decode(mem, at):
    """Decodes the instruction at linear address at (8086 set)."""
    ins = Insn()
    p = at
    seg = 0
    rep = False
    while True:
        b = mem[p]
        if b in (0x26, 0x2E, 0x36, 0x3E):
            seg = 2
        elif b in (0xF2, 0xF3):
            rep = True
        elif b == 0xF0:
            pass
        else:
            break
        p += 1
    op = mem[p]
    p += 1
    w = op & 1
    W = 4 * w          # the 8088's extra clocks for a word moved to or from memory

    def modrm():
        nonlocal p
        m = mem[p]
        p += 1
        mod, reg, rm = m >> 6, (m >> 3) & 7, m & 7
        if mod == 3:
            return reg, None
        if mod == 0:
            ea = EA0[rm]
            if rm == 6:
                p += 2
        else:
            ea = EA1[rm]
            p += 1 if mod == 1 else 2
        return reg, ea + seg

    def imm(n):
        nonlocal p
        p += n

    c = None
    if op < 0x40 and (op & 7) < 6:                      # ALU r/m forms and acc,imm
        kind = (op >> 3) & 7
        f = op & 7
        if f < 4:
            reg, ea = modrm()
            if ea is None:
                c = 3
            elif f >= 2 or kind == 7:                 # into a register, or CMP
                c = 9 + ea + W
            else:
                c = 16 + ea + 2 * W
        else:
            imm(1 + (op & 1))
            c = 4
    elif op < 0x40 and (op & 7) >= 6:                   # push/pop seg, daa...
        c = {6: 14, 7: 12}[op & 7] if op not in (0x27, 0x2F, 0x37, 0x3F) else 4
    elif 0x40 <= op <= 0x4F:
        c = 2
    elif 0x50 <= op <= 0x57:
        c = 15
    elif 0x58 <= op <= 0x5F:
        c = 12
    elif 0x70 <= op <= 0x7F:
        imm(1)
        c, ins.taken = 4, 12
    elif 0x80 <= op <= 0x83:
        reg, ea = modrm()
        imm(2 if op == 0x81 else 1)
        wbit = op & 1
        if ea is None:
            c = 4
        elif reg == 7:
            c = 10 + ea + 4 * wbit
        else:
            c = 17 + ea + 8 * wbit
    elif op in (0x84, 0x85):
        reg, ea = modrm()
        c = 3 if ea is None else 9 + ea + W
    elif op in (0x86, 0x87):
        reg, ea = modrm()
        c = 4 if ea is None else 17 + ea + 2 * W
    elif 0x88 <= op <= 0x8B:
        reg, ea = modrm()
        if ea is None:
            c = 2
        elif op <= 0x89:
            c = 9 + ea + W
        else:
            c = 8 + ea + W
    elif op in (0x8C, 0x8E):
        reg, ea = modrm()
        c = 2 if ea is None else (9 if op == 0x8C else 8) + ea + 4
    elif op == 0x8D:
        reg, ea = modrm()
        c = 2 + (ea or 0)
    elif op == 0x8F:
        reg, ea = modrm()
        c = 25 + (ea or 0)
    elif op == 0x90:
        c = 3
    elif 0x91 <= op <= 0x97:
        c = 3
    elif op == 0x98:
        c = 2
    elif op == 0x99:
        c = 5
    elif op == 0x9C:
        c = 14
    elif op == 0x9D:
        c = 12
    elif op in (0x9E, 0x9F):
        c = 4
    elif 0xA0 <= op <= 0xA3:
        imm(2)
        c = 10 + W + seg
    elif 0xA4 <= op <= 0xAF:                            # string instructions
        # (once, per repetition under REP)
        table = {0xA4: (18, 17), 0xA5: (26, 25), 0xA6: (22, 22), 0xA7: (30, 30),
                 0xAA: (11, 10), 0xAB: (15, 14), 0xAC: (12, 13), 0xAD: (16, 17),
                 0xAE: (15, 15), 0xAF: (19, 19)}
        if op in (0xA8, 0xA9):
            imm(1 + w)
            c = 4
        elif rep:
            ins.rep = True
            c = 9
            ins.per_rep = table[op][1]
        else:
            c = table[op][0]
    elif 0xB0 <= op <= 0xBF:
        imm(2 if op >= 0xB8 else 1)
        c = 4
    elif op in (0xC2, 0xC3):
        if op == 0xC2:
            imm(2)
        c = 24 if op == 0xC2 else 20
    elif op in (0xC4, 0xC5):
        reg, ea = modrm()
        c = 24 + ea
    elif op in (0xC6, 0xC7):
        reg, ea = modrm()
        imm(1 + w)
        c = 4 if ea is None else 10 + ea + W
    elif op in (0xCA, 0xCB):
        if op == 0xCA:
            imm(2)
        c = 33 if op == 0xCA else 34
    elif op == 0xCD:
        imm(1)
        c = 71
    elif 0xD0 <= op <= 0xD3:
        reg, ea = modrm()
        if op <= 0xD1:
            c = 2 if ea is None else 15 + ea + 2 * W
        else:
            c = 8 if ea is None else 20 + ea + 2 * W
            ins.by_cl = True
    elif op == 0xD7:
        c = 11
    elif 0xE0 <= op <= 0xE3:
        imm(1)
        c, ins.taken = {0xE0: (5, 14), 0xE1: (6, 12), 0xE2: (5, 12), 0xE3: (6, 12)}[op]
    elif op == 0xE8:
        imm(2)
        c = 23
    elif op == 0xE9:
        imm(2)
        c = 15
    elif op == 0xEA:
        imm(4)
        c = 15
    elif op == 0xEB:
        imm(1)
        c = 15
    elif op in (0xF5, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD):
        c = 2
    elif op in (0xF6, 0xF7):
        reg, ea = modrm()
        m = 0 if ea is None else ea + W
        if reg == 0:
            imm(1 + w)
            c = 5 if ea is None else 11 + m
        elif reg in (2, 3):
            c = 3 if ea is None else 16 + ea + 2 * W
        else:
            base = {4: (70, 118), 5: (80, 128), 6: (80, 144), 7: (101, 165)}[reg][w]
            c = base + 6 + m   # the middle of Intel's range
    elif op in (0xFE, 0xFF):
        reg, ea = modrm()
        if reg in (0, 1):
            c = 3 if ea is None else 15 + ea + 2 * W
        elif reg == 2:
            c = 20 if ea is None else 29 + ea
        elif reg == 4:
            c = 11 if ea is None else 18 + ea + 4
        elif reg == 6:
            c = 24 + (ea or 0)
    if c is None:
        raise ValueError("dosbench: no clocks for opcode %02X at %05X" % (op, at))
    ins.size = p - at
    ins.clocks = c + 4 * ins.size
    return ins


# ---------------------------------------------------------------- the PC

class Window:
    """The bytes of one instruction, indexed by linear address."""

    def __init__(self, data, at):
        self.data, self.at = data, at

    def __getitem__(self, i):
        return self.data[i - self.at]


class Machine:
    """A real-mode PC with one .COM loaded at psp, INT 21h served here."""

    def __init__(self, image, psp, tail=b"", files=None, ram=None, code_range=None, symbols=None, sp=0xFFFE):
        self.mu = Uc(UC_ARCH_X86, UC_MODE_16)
        self.mu.mem_map(0, 1 << 20)
        self.ram = bytearray(ram) if ram is not None else bytearray(1 << 20)
        self.psp = psp
        base = psp * 16
        p = bytearray(256)
        p[0:2] = b"\xCD\x20"
        p[2:4] = (0xA000).to_bytes(2, "little")
        p[0x80] = len(tail)
        p[0x81:0x81 + len(tail) + 1] = tail + b"\r"
        self.ram[base:base + 256] = p
        self.ram[base + 0x100:base + 0x100 + len(image)] = image
        self.mu.mem_write(0, bytes(self.ram))
        for r in (X.UC_X86_REG_CS, X.UC_X86_REG_DS, X.UC_X86_REG_ES, X.UC_X86_REG_SS):
            self.mu.reg_write(r, psp)
        self.mu.reg_write(X.UC_X86_REG_SP, sp)   # DOS leaves a 0 word there; lower in less memory
        self.files = dict(files or {})
        self.handles = {}
        self.next_handle = 5
        self.out = bytearray()
        self.status = None
        self.next_seg = TBL
        lo, hi = code_range or (0x100, 0x100 + len(image))
        self.lo, self.hi = base + lo, base + hi
        self.symbols = symbols or [(self.lo, "(all)")]
        self.cache = {}
        self.insns = self.reps = self.clocks = 0
        self.per_fn = {}
        self.dos_calls = {}    # INT 21h calls by function (AH)
        self.prev = None       # (address, Insn) of the last instruction
        self.mu.hook_add(UC_HOOK_CODE, self.on_code)
        self.mu.hook_add(UC_HOOK_INTR, self.on_int)

    def function(self, addr):
        name = self.symbols[0][1]
        for a, n in self.symbols:
            if a > addr:
                break
            name = n
        return name

    def on_code(self, uc, addr, size, _):
        if not (self.lo <= addr < self.hi):
            raise RuntimeError("dosbench: ran outside the program's code, at %05X" % addr)
        ins = self.cache.get(addr)
        if ins is None:
            ins = decode(Window(uc.mem_read(addr, 16), addr), addr)
            ins.fn = self.function(addr)
            self.cache[addr] = ins
            self.per_fn.setdefault(ins.fn, [0, 0, 0])
        prev = self.prev
        if prev is not None:
            pa, pi = prev
            if pi.taken is not None and addr != pa + pi.size:   # the jump was taken
                self.clocks += pi.taken
                self.per_fn[pi.fn][2] += pi.taken
        fn = self.per_fn[ins.fn]
        c = 0
        if not (ins.rep and prev is not None and prev[0] == addr):   # not the next repetition
            self.insns += 1
            fn[0] += 1
            c = ins.clocks
            if ins.by_cl:
                c += 4 * (uc.reg_read(X.UC_X86_REG_CX) & 0xFF)
        if ins.rep and uc.reg_read(X.UC_X86_REG_CX):   # one repetition runs now
            self.reps += 1
            fn[1] += 1
            c += ins.per_rep
        self.clocks += c
        fn[2] += c
        self.prev = (addr, ins)

    # --- INT 21h over drive C:
    def reg(self, r):
        return self.mu.reg_read(r)

    def asciz(self, seg, off):
        lin = seg * 16 + off
        data = self.mu.mem_read(lin, 128)
        return bytes(data[:data.index(0)])

    def key(self, name):
        n = name.decode("latin-1").upper()
        if not n.startswith("C:\\"):
            return None
        return n[3:]

    def ok(self, ax=None):
        if ax is not None:
            self.mu.reg_write(X.UC_X86_REG_AX, ax)
        self.mu.reg_write(X.UC_X86_REG_EFLAGS, self.reg(X.UC_X86_REG_EFLAGS) & ~1)

    def err(self, code):
        self.mu.reg_write(X.UC_X86_REG_AX, code)
        self.mu.reg_write(X.UC_X86_REG_EFLAGS, self.reg(X.UC_X86_REG_EFLAGS) | 1)

    def on_int(self, uc, intno, _):
        if intno != 0x21:
            raise RuntimeError("dosbench: INT %02Xh" % intno)
        ax = self.reg(X.UC_X86_REG_AX)
        ah, al = ax >> 8, ax & 0xFF
        self.dos_calls[ah] = self.dos_calls.get(ah, 0) + 1
        bx, cx, dx = self.reg(X.UC_X86_REG_BX), self.reg(X.UC_X86_REG_CX), self.reg(X.UC_X86_REG_DX)
        ds, es, di = self.reg(X.UC_X86_REG_DS), self.reg(X.UC_X86_REG_ES), self.reg(X.UC_X86_REG_DI)
        if ah == 0x4C:
            self.status = al
            uc.emu_stop()
        elif ah in (0x3D, 0x3C, 0x5B):
            k = self.key(self.asciz(ds, dx))
            if k is None:
                return self.err(3)
            if ah == 0x3D:
                if k not in self.files:
                    return self.err(2)
            else:
                if ah == 0x5B and k in self.files:
                    return self.err(0x50)
                self.files[k] = b""
            h = self.next_handle
            self.next_handle += 1
            self.handles[h] = [k, 0]
            self.ok(h)
        elif ah == 0x3F:
            if bx not in self.handles:
                return self.err(6)
            k, pos = self.handles[bx]
            data = self.files[k][pos:pos + cx]
            self.mu.mem_write(ds * 16 + dx, data)
            self.handles[bx][1] += len(data)
            self.ok(len(data))
        elif ah == 0x40:
            data = bytes(self.mu.mem_read(ds * 16 + dx, cx))
            if bx == 1:
                self.out += data
            elif bx in self.handles:
                k, pos = self.handles[bx]
                f = self.files[k]
                self.files[k] = f[:pos] + data + f[pos + len(data):]
                self.handles[bx][1] += len(data)
            else:
                return self.err(6)
            self.ok(cx)
        elif ah == 0x3E:
            if self.handles.pop(bx, None) is None:
                return self.err(6)
            self.ok()
        elif ah == 0x41:
            k = self.key(self.asciz(ds, dx))
            if k not in self.files:
                return self.err(2)
            del self.files[k]
            self.ok()
        elif ah == 0x56:
            a, b = self.key(self.asciz(ds, dx)), self.key(self.asciz(es, di))
            if a not in self.files:
                return self.err(2)
            if b is None or b in self.files:
                return self.err(5)
            self.files[b] = self.files.pop(a)
            self.ok()
        elif ah == 0x4A:
            self.ok()
        elif ah == 0x48:
            seg = self.next_seg
            self.next_seg += bx
            self.ok(seg)
        elif ax == 0x4400:
            self.mu.reg_write(X.UC_X86_REG_DX, 0x81)
            self.ok()
        elif ah == 0x07:
            self.ok((ax & 0xFF00) | 0x0D)
        else:
            raise RuntimeError("dosbench: INT 21h function %04Xh" % ax)

    def run(self):
        try:
            self.mu.emu_start(self.psp * 16 + 0x100, 0, count=50_000_000)
        except UcError as e:
            raise RuntimeError("dosbench: the program crashed at %05X: %s"
                               % (self.prev[0] if self.prev else 0, e))
        if self.status is None:
            raise RuntimeError("dosbench: the program did not exit")
        self.ram = bytearray(self.mu.mem_read(0, 1 << 20))
        return self


# ---------------------------------------------------------------- the driver

DRV = 0x1000          # where SYSINIT loads BOOTMUX.SYS (its MEMHI)
CONFBOT = 0x8000      # DOS's buffer of CONFIG.SYS, below SYSINIT at the top of memory
SYSINIT = 0x9000      # SYSINIT's segment: the request, its stack, the list of lists
REQ = 0x0100          # the INIT request, SYSINIT's PACKET
LOL = 0x0200          # what function 52h points at: its NUL device at +22h
BACK = 0x0000         # where the driver's entries return to (a retf lands here)


class Driver(Machine):
    """BOOTMUX.SYS loaded as SYSINIT loads a driver, its INIT called through
    the strategy and interrupt entries with the request pointing into DOS's
    buffer (its segment as the host core had it: what lies behind the
    buffer too); INT 21h as MS-DOS 4.00 on drive C: serves it at INIT, INT
    29h is the console, INT 16h has no key typed ahead."""

    def __init__(self, image, segment, ptr, files, mem_size, symbols):
        ram = bytearray(1 << 20)
        ram[DRV * 16:DRV * 16 + len(image)] = image
        ram[CONFBOT * 16:CONFBOT * 16 + 0x10000] = segment   # the buffer, and what lies behind it
        req = SYSINIT * 16 + REQ
        ram[req] = 24
        ram[req + 0x12:req + 0x16] = ptr.to_bytes(2, "little") + CONFBOT.to_bytes(2, "little")
        nul = SYSINIT * 16 + LOL + 0x22
        ram[nul:nul + 18] = b"\xff\xff\xff\xff\x04\x80\x00\x00\x00\x00NUL     "
        self.image_len = len(image)
        Machine.__init__(self, b"", DRV, files=files, ram=ram, code_range=(0, mem_size), symbols=symbols)
        # Machine loads a .COM at psp:0100; here the image is at DRV:0000 and stays.
        self.lo, self.hi = DRV * 16, DRV * 16 + mem_size
        self.mu.mem_write(0, bytes(ram))

    def call(self, entry):
        """A far call of the entry at offset entry, ES:BX at the request."""
        for r, v in ((X.UC_X86_REG_CS, DRV), (X.UC_X86_REG_SS, SYSINIT), (X.UC_X86_REG_ES, SYSINIT),
                     (X.UC_X86_REG_DS, SYSINIT)):
            self.mu.reg_write(r, v)
        self.mu.reg_write(X.UC_X86_REG_SP, 0x0FFC)
        self.mu.mem_write(SYSINIT * 16 + 0x0FFC, BACK.to_bytes(2, "little") + SYSINIT.to_bytes(2, "little"))
        self.mu.reg_write(X.UC_X86_REG_BX, REQ)
        self.prev = None
        try:
            self.mu.emu_start(DRV * 16 + entry, SYSINIT * 16 + BACK, count=200_000_000)
        except UcError as e:
            raise RuntimeError("dosbench: the driver crashed at %05X: %s" % (self.prev[0] if self.prev else 0, e))
        if self.mu.reg_read(X.UC_X86_REG_CS) != SYSINIT or self.mu.reg_read(X.UC_X86_REG_IP) != BACK:
            raise RuntimeError("dosbench: the driver's entry did not return")

    def run(self):
        header = self.mu.mem_read(DRV * 16, 10)
        self.call(int.from_bytes(header[6:8], "little"))
        self.call(int.from_bytes(header[8:10], "little"))
        self.ram = bytearray(self.mu.mem_read(0, 1 << 20))
        return self

    def on_int(self, uc, intno, _):
        ax = self.reg(X.UC_X86_REG_AX)
        if intno == 0x29:
            self.out.append(ax & 0xFF)
        elif intno == 0x16 and ax >> 8 == 0x01:   # no key typed ahead
            self.mu.reg_write(X.UC_X86_REG_EFLAGS, self.reg(X.UC_X86_REG_EFLAGS) | 0x40)
        elif intno != 0x21:
            raise RuntimeError("dosbench: INT %02Xh" % intno)
        elif ax >> 8 == 0x30:
            self.mu.reg_write(X.UC_X86_REG_AX, 0x0004)     # 4.00
            self.mu.reg_write(X.UC_X86_REG_BX, 0xFF00)     # OEM FFh
        elif ax == 0x3305:
            self.mu.reg_write(X.UC_X86_REG_DX, 3)          # booted from C:
        elif ax >> 8 == 0x52:
            self.mu.reg_write(X.UC_X86_REG_ES, SYSINIT)
            self.mu.reg_write(X.UC_X86_REG_BX, LOL)
        else:
            Machine.on_int(self, uc, intno, _)


# ---------------------------------------------------------------- the programs

def symbols(map_path, base):
    """(linear address, name) of every function in a wlink map, statics too."""
    out = []
    with open(map_path) as f:
        text = f.read()
    for m in re.finditer(r"^0000:([0-9a-f]{4})[+*s ]*\s+(.*)$", text, re.M):
        name = m.group(2).strip()
        if "(" in name or re.match(r"^[A-Za-z_]\w*_$|^__\w+$", name):
            short = re.sub(r"^.*?(\w+)\(.*$", r"\1", name)
            out.append((base + int(m.group(1), 16), short.rstrip("_")))
    m = re.search(r"^_TEXT\s+CODE\s+\S+\s+[0-9a-f]{4}:[0-9a-f]{4}\s+([0-9a-f]{8})", text, re.M | re.I)
    out.append((base + 0x100, "start-up"))
    return sorted(out), int(m.group(1), 16)


def raw_symbols(map_path, base):
    """(linear address, name) of every function in the map of a raw image
    (offsets from 0), and the image's memory size."""
    with open(map_path) as f:
        text = f.read()
    out = [(base, "start-up")]
    for m in re.finditer(r"^([0-9a-f]{8})[+*s ]*\s+(.*)$", text, re.M):
        name = m.group(2).strip()
        if "(" in name or re.match(r"^[A-Za-z]\w*_$", name):
            short = re.sub(r"^.*?(\w+)\(.*$", r"\1", name)
            out.append((base + int(m.group(1), 16), short.rstrip("_")))
    size = int(re.search(r"^Memory size:\s+([0-9a-f]+)", text, re.M).group(1), 16)
    return sorted(out), size


def program(build, name, psp):
    path = os.path.join(build, "dos", name + ".COM")
    with open(path, "rb") as f:
        image = f.read()
    syms, text_end = symbols(os.path.join(build, "dos", name + ".map"), psp * 16)
    return image, (0x100, text_end), syms


def nasm(src, work):
    out = os.path.join(work, os.path.basename(src).replace(".asm", ".COM"))
    subprocess.run(["nasm", "-f", "bin", "-o", out, src], check=True)
    with open(out, "rb") as f:
        return f.read()


def dos_text(out):
    return out.replace(b"\r\n", b"\n").replace(b"\xC4", "\u2500".encode())


class Runs:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.work = tempfile.mkdtemp(prefix="dosbench-")
        self.rask = program(self.build, "RASK", PSP)
        self.envlift = program(self.build, "ENVLIFT", ENV_PSP)
        floors = os.path.join(TOP, "bench", "floors")
        self.scan = nasm(os.path.join(floors, "SCAN.asm"), self.work)
        self.envscan = nasm(os.path.join(floors, "ENVSCAN.asm"), self.work)
        self.lines = nasm(os.path.join(floors, "LINES.asm"), self.work)
        self.bootmux = os.path.join(self.build, "dos", "BOOTMUX.SYS")
        with open(self.bootmux, "rb") as f:
            self.sys = f.read()
        self.sys_syms, self.sys_size = raw_symbols(os.path.join(self.build, "dos", "BOOTMUX.map"), DRV * 16)
        self.bootcore = os.path.join(self.work, "bootcore")
        core = ["bench/bootcore.cpp", "tests/bootmux/fakedrv.cpp", "tests/bootmux/dos4.cpp",
                "tests/bootmux/run.cpp", "bootmux/bootmux.cpp", "bootmux/step.cpp", "bootmux/walk.cpp",
                "bootmux/lists.cpp", "rask/linekind.cpp", "platform/host/lineup.cpp"]
        subprocess.run(["c++", "-std=c++20", "-O1", "-o", self.bootcore] + [os.path.join(TOP, c) for c in core],
                       check=True)

    def host(self, argv, files, env=None):
        d = os.path.join(self.work, "c")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for k, v in files.items():
            with open(os.path.join(d, k), "wb") as f:
                f.write(v)
        e = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "DOS_DRIVE_C": d, **(env or {})}
        r = subprocess.run(argv, cwd=d, env=e, capture_output=True, stdin=subprocess.DEVNULL)
        out = {}
        for k in os.listdir(d):
            with open(os.path.join(d, k), "rb") as f:
                out[k.upper()] = f.read()
        return r.returncode, r.stdout, out

    def rask_run(self, arg, data, sp=0xFFFE):
        image, rng, syms = self.rask
        m = Machine(image, PSP, b" " + arg.encode(), {"CONFIG.SYS": data}, code_range=rng,
                    symbols=syms, sp=sp).run()
        st, out, files = self.host([os.path.join(self.build, "rask"), arg], {"CONFIG.SYS": data})
        if (m.status, dos_text(bytes(m.out)), m.files) != (st, out, files):
            sys.exit("dosbench: RASK.COM %s differs from the host build:\n status %s/%s\n out %r\n %r\n files %s %s"
                     % (arg, m.status, st, bytes(m.out), out, sorted(m.files), sorted(files)))
        if st != 0:
            sys.exit("dosbench: RASK %s ended with status %d" % (arg, st))
        return m

    def rask_try(self, arg, data, sp):
        image, rng, syms = self.rask
        return Machine(image, PSP, b" " + arg.encode(), {"CONFIG.SYS": data}, code_range=rng,
                       symbols=syms, sp=sp).run().status

    def rask_short(self, arg, data, sp):
        """RASK.COM with too little memory: its message, status 3, nothing changed."""
        image, rng, syms = self.rask
        m = Machine(image, PSP, b" " + arg.encode(), {"CONFIG.SYS": data}, code_range=rng,
                    symbols=syms, sp=sp).run()
        if (m.status, bytes(m.out), m.files) != \
                (3, b"\r\nRASK: not enough memory for your CONFIG.SYS file...\r\n", {"CONFIG.SYS": data}):
            sys.exit("dosbench: RASK.COM %s with too little memory: status %s, %r" % (arg, m.status, bytes(m.out)))
        return m

    def scan_run(self, data):
        m = Machine(self.scan, PSP, b"", {"CONFIG.SYS": data}).run()
        if m.status != 0 or m.files.get("X.SYS") != data:
            sys.exit("dosbench: the SCAN floor did not copy the file")
        return m

    def image(self, args):
        path = os.path.join(self.work, "MEM.IMG")
        subprocess.run([os.path.join(self.build, "dosmem"), "make", path] + args, check=True,
                       capture_output=True)
        with open(path, "rb") as f:
            return f.read(), path

    def envlift_run(self, args):
        ram, path = self.image(args)
        image, rng, syms = self.envlift
        m = Machine(image, ENV_PSP, b"", ram=ram, code_range=rng, symbols=syms).run()
        r = subprocess.run([os.path.join(self.build, "envlift")], capture_output=True,
                           env={"PATH": "/usr/bin:/bin", "DOS_MEMORY": path})
        with open(path, "rb") as f:
            after = f.read()
        lo, hi = ENV_PSP * 16, ENV_PSP * 16 + 0x10000
        if (m.status, bytes(m.out)) != (r.returncode, r.stdout) or \
                m.ram[:lo] != after[:lo] or m.ram[hi:] != after[hi:]:
            sys.exit("dosbench: ENVLIFT.COM differs from the host build (status %s/%s)"
                     % (m.status, r.returncode))
        return m

    def envscan_run(self, args):
        """The ENVSCAN floor; its status is the number of entries it walked."""
        ram, _ = self.image(args)
        return Machine(self.envscan, PSP, b"", ram=ram).run()


    def captured(self, data):
        """DOS's buffer and INIT pointer captured from a real boot of this
        very file, when tests/bootmux/fixtures/ has one."""
        fixtures = os.path.join(TOP, "tests", "bootmux", "fixtures")
        with open(os.path.join(fixtures, "POINTERS.TXT")) as f:
            for name, ptr in (l.split() for l in f if l.strip()):
                with open(os.path.join(fixtures, name + ".SYS"), "rb") as g:
                    if g.read() == data:
                        return os.path.join(fixtures, name + ".BUF"), ptr, os.path.join(fixtures, name + ".BEH")
        return None

    def driver_run(self, data):
        """BOOTMUX.SYS's INIT on CONFIG.SYS data, checked against the host
        core on the same buffer: DOS's buffer after it, both slots, the
        list, the console output and the resident size."""
        d = os.path.join(self.work, "core")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        cfg = os.path.join(d, "CONFIG.SYS")
        with open(cfg, "wb") as f:
            f.write(data)
        cap = self.captured(data)
        r = subprocess.run([self.bootcore, cfg, d] + (list(cap) if cap else []), check=True,
                           capture_output=True, text=True)
        result, sel, slot, ptr = (int(v) for v in r.stdout.split())
        got = {}
        for k in ("before.buf", "segment.bin", "after.buf", "out.txt", "list.bin"):
            with open(os.path.join(d, k), "rb") as f:
                got[k] = f.read()
        m = Driver(self.sys, got["segment.bin"], ptr, {"CONFIG.SYS": data}, self.sys_size, self.sys_syms).run()
        buf = CONFBOT * 16
        after = bytes(m.ram[buf:buf + len(got["before.buf"])])
        req = SYSINIT * 16 + REQ
        brk = (int.from_bytes(m.ram[req + 0x0E:req + 0x10], "little"),
               int.from_bytes(m.ram[req + 0x10:req + 0x12], "little"))
        slots = m.ram[0x2C0:0x2C8]
        lseg, loff = int.from_bytes(slots[6:8], "little"), int.from_bytes(slots[4:6], "little")
        lst = bytes(m.ram[lseg * 16 + loff:lseg * 16 + loff + len(got["list.bin"])])
        want_brk = (0, DRV) if result < 0 else (RESIDENT + result, DRV)
        want_slot = (DRV << 16 | RESIDENT) if result > 0 else 0
        problems = [what for what, bad in (
            ("DOS's buffer", after != got["after.buf"]),
            ("the selection slot", int.from_bytes(slots[0:4], "little") != sel),
            ("the list slot", (lseg << 16 | loff) != want_slot or (slot != 0) != (want_slot != 0)),
            ("the list", result > 0 and lst != got["list.bin"]),
            ("the console output", dos_text(bytes(m.out)) != got["out.txt"]),
            ("the status", int.from_bytes(m.ram[req + 3:req + 5], "little") != 0x0100),
            ("the break address (resident size)", brk != want_brk)) if bad]
        if problems:
            sys.exit("dosbench: BOOTMUX.SYS differs from the host core in %s\n out %r\n host %r"
                     % (", ".join(problems), bytes(m.out), got["out.txt"]))
        if result < 0:
            sys.exit("dosbench: BOOTMUX.SYS refused the file:\n%s" % got["out.txt"].decode("latin-1"))
        return m, got["before.buf"]

    def lines_run(self, data, buf):
        """The LINES floor over the same file and DOS's buffer."""
        ram = bytearray(1 << 20)
        ram[CONFBOT * 16:CONFBOT * 16 + len(buf)] = buf
        m = Machine(self.lines, PSP, b"", {"CONFIG.SYS": data}, ram=ram).run()
        if m.status != data.count(b"\n") & 0xFF or m.mu.reg_read(X.UC_X86_REG_DI) != len(buf) or \
                m.ram[CONFBOT * 16:CONFBOT * 16 + len(buf)] != buf:
            sys.exit("dosbench: the LINES floor did not walk the file and the buffer")
        return m


def row(name, m, floor):
    return "| %s | %s | %s | %s | %.2f s | %.2fx |" % (
        name, format(m.insns, ","), format(m.reps, ","), format(m.clocks, ","), m.clocks / MHZ / 1e6,
        m.clocks / floor.clocks)


HEAD = ("| run | instructions | REP repetitions | est. 8088 clocks | at 4.77 MHz | vs floor |\n"
        "|---|--:|--:|--:|--:|--:|")


def functions(title, m):
    total = m.clocks
    lines = ["#### Where the clocks go: %s\n" % title,
             "| function | instructions | REP repetitions | est. clocks | share |", "|---|--:|--:|--:|--:|"]
    for name, (i, r, c) in sorted(m.per_fn.items(), key=lambda kv: -kv[1][2]):
        if c * 200 < total:
            continue
        lines.append("| `%s` | %s | %s | %s | %.1f%% |" % (name, format(i, ","), format(r, ","),
                                                           format(c, ","), 100.0 * c / total))
    return "\n".join(lines) + "\n"


# A large environment: 24 entries of 77 characters and the interpreter's own,
# 1,868 bytes in a block of 160 paragraphs, and six strings listed, all new.
BIG_ENV = ["COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\BIN", "PROMPT=$P$G"] + \
          ["VAR%02d=%s" % (i, ("C:\\SOME\\LONG\\PATH%02d;" % i) * 4)[:71] for i in range(24)]
BIG_LIST = ["TEMP=C:\\TMP", "TMP=C:\\TMP", "BLASTER=A220 I5 D1", "MOUSE=C:\\MOUSE",
            "CONFIG=BLOCK2", "DIRCMD=/O/P"]


RESIDENT = 25   # the driver's resident part before its list

# A CONFIG.SYS of 14 blocks: the driver line, a common part of 8 lines, the
# blocks (a header, FILES=, STACKS=, a remark, drivers, two SET lines,
# INSTALL= and a blank line each), the END line and 4 lines after it.
def blocks_cfg(drivers, pad=0, size=None):
    lines = ["DEVICE=C:\\RASK\\BIN\\BOOTMUX.SYS /D:3 /T:0", "BUFFERS=20", "FILES=30", "BREAK=ON",
             "DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\SETVER.EXE", "DEVICE=BOOTMUX SET TEMP=C:\\TEMP",
             "REM drivers for every block", "LASTDRIVE=Z"]
    for b in range(1, 15):
        lines += ['DEVICE=BOOTMUX "Block %d: drivers and programs"' % b, "FILES=%d" % (20 + b),
                  "STACKS=9,256", "rem block %d drivers" % b]
        lines += [("DEVICE=C:\\DRIVER\\B%02dD%02d.SYS /P:%d " % (b, k, k) + "/X" * pad).rstrip()
                  for k in range(drivers)]
        lines += ["DEVICE=BOOTMUX SET BLK=%d" % b, "DEVICE=BOOTMUX SET APP=C:\\APPS\\B%02d" % b,
                  "INSTALL=C:\\DOS\\SHARE.EXE", ""]
    lines += ["DEVICE=BOOTMUX END", "DEVICE=BOOTMUX SET AFTER=END", "DEVICE=C:\\DOS\\ANSI.SYS",
              "COUNTRY=049,437,C:\\DOS\\COUNTRY.SYS", "SHELL=C:\\COMMAND.COM C:\\ /E:512 /P"]
    text = "".join(l + "\r\n" for l in lines).encode()
    if size is not None:   # the last line made longer to the size
        text = text[:-2] + b" " * (size - len(text)) + b"\r\n"
        assert len(text) == size
    return text


def readme_cfg():
    """README.TXT's example CONFIG.SYS, with /T:0 for no menu."""
    with open(os.path.join(TOP, "package", "README.TXT"), "rb") as f:
        text = f.read().decode("latin-1").replace("\r\n", "\n")
    at = text.index("This C:\\CONFIG.SYS has three blocks")
    block = re.search(r"\n\n((?:    .*\n)+)", text[at:]).group(1)
    lines = [l[4:] for l in block.splitlines()]
    assert "/T:10" in lines[0]
    lines[0] = lines[0].replace("/T:10", "/T:0")
    return "".join(l + "\r\n" for l in lines).encode()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: dosbench.py BUILD_DIR")
    r = Runs(sys.argv[1])
    try:
        worst = bench.worst_case(349)
        w2 = r.rask_run("2", worst)
        marked = w2.files["CONFIG.SYS"]
        wrem = r.rask_run("remove", marked)
        f1, f2 = r.scan_run(worst), r.scan_run(marked)
        with open(bench.SAMPLE, "rb") as f:
            sample = f.read()
        s2 = r.rask_run("2", sample)
        srem = r.rask_run("remove", s2.files["CONFIG.SYS"])
        fs1, fs2 = r.scan_run(sample), r.scan_run(s2.files["CONFIG.SYS"])
        # The least memory that RASK.COM works with: the stack pointer at
        # start-up lies a few words above the end of its table (the calls
        # before it looks at the stack pointer). With one word less it must
        # stop before it opens a file.
        sp = table_end(r.build) & ~1
        while r.rask_try("remove", b"X\r\n", sp) == 3:
            sp += 2
        least = [r.rask_run("2", worst, sp), r.rask_run("remove", marked, sp)]
        for arg, data in (("2", worst), ("remove", marked)):
            r.rask_short(arg, data, sp - 2)

        args = ["-s", "2", "-z", "160"]
        for e in BIG_ENV:
            args += ["-e", e]
        for s in BIG_LIST:
            args += ["-l", s]
        env_bytes = sum(len(e) + 1 for e in BIG_ENV)
        big = r.envlift_run(args)
        envfloor = r.envscan_run(args)
        if envfloor.status != len(BIG_ENV):
            sys.exit("dosbench: the ENVSCAN floor walked %d entries, not %d" % (envfloor.status, len(BIG_ENV)))
        small_args = ["-s", "2", "-l", "TEMP=C:\\TMP"]
        small = r.envlift_run(small_args)
        smallfloor = r.envscan_run(small_args)
        if smallfloor.status != 3:
            sys.exit("dosbench: the ENVSCAN floor walked %d entries of the sample, not 3" % smallfloor.status)
        example, fourteen = readme_cfg(), blocks_cfg(12, 0)
        largest = blocks_cfg(41, 16, 65520)
        driver = []
        for name, data in (("README.TXT's example", example), ("14 blocks", fourteen),
                           ("the largest CONFIG.SYS", largest)):
            m, buf = r.driver_run(data)
            driver.append((name, data, m, r.lines_run(data, buf)))
    finally:
        shutil.rmtree(r.work, ignore_errors=True)

    print("### On DOS: RASK.COM and ENVLIFT.COM on an emulated 8088 (bench/dosbench.py)\n")
    print(HEAD)
    print(row("SCAN floor on the worst case (%s bytes)" % format(len(worst), ","), f1, f1))
    print(row("`RASK 2`, worst case", w2, f1))
    print(row("SCAN floor on the marked worst case (%s bytes)" % format(len(marked), ","), f2, f2))
    print(row("`RASK remove` on the marked worst case", wrem, f2))
    print(row("SCAN floor on the sample (%d bytes)" % len(sample), fs1, fs1))
    print(row("`RASK 2`, sample", s2, fs1))
    print(row("SCAN floor on the marked sample (%d bytes)" % len(s2.files["CONFIG.SYS"]), fs2, fs2))
    print(row("`RASK remove` on the marked sample", srem, fs2))
    print(row("ENVSCAN floor, large environment (%s bytes)" % format(env_bytes, ","), envfloor, envfloor))
    print(row("`ENVLIFT`, large environment, %d strings listed" % len(BIG_LIST), big, envfloor))
    print(row("ENVSCAN floor, the host bench's image", smallfloor, smallfloor))
    print(row("`ENVLIFT`, the host bench's image", small, smallfloor))
    print()
    print("#### INT 21h calls of RASK.COM\n")
    print("| run | calls | reads (3Fh) | writes (40h) | others |\n|---|--:|--:|--:|--:|")
    for name, m in (("`RASK 2`, worst case", w2), ("`RASK remove`, marked worst case", wrem),
                    ("`RASK 2`, worst case, the least memory", least[0]),
                    ("`RASK remove`, marked worst case, the least memory", least[1]),
                    ("`RASK 2`, sample", s2), ("`RASK remove`, marked sample", srem)):
        n, rd, wr = sum(m.dos_calls.values()), m.dos_calls.get(0x3F, 0), m.dos_calls.get(0x40, 0)
        print("| %s | %d | %d | %d | %d |" % (name, n, rd, wr, n - rd - wr))
    print()
    print(functions("`RASK 2`, worst case", w2))
    print(functions("`RASK remove`, marked worst case", wrem))
    print(functions("`ENVLIFT`, large environment", big))

    print("### On DOS: BOOTMUX.SYS's INIT with /T:0 on an emulated 8088\n")
    print(HEAD)
    for name, data, m, floor in driver:
        desc = "%s (%d lines, %s bytes)" % (name, data.count(b"\n"), format(len(data), ","))
        print(row("LINES floor, " + desc, floor, floor))
        print(row("`BOOTMUX.SYS`, " + desc, m, floor))
    print()
    for name, data, m, floor in driver:
        print(functions("`BOOTMUX.SYS`, %s" % name, m))


if __name__ == "__main__":
    main()
