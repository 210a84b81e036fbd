#!/usr/bin/env python3
"""Writes the seed corpora fuzz/corpus/rask, fuzz/corpus/envlift and
fuzz/corpus/bootmux (input formats: see the comments at the top of
rask_fuzz.cpp, envlift_fuzz.cpp and bootmux_fuzz.cpp)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = open(os.path.join(HERE, "..", "examples", "drive_c", "CONFIG.SYS"), "rb").read()
MARK = b"REM {!!}"


def write(kind, name, data):
    d = os.path.join(HERE, "corpus", kind)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# RASK: argument, obstacles, two failing operations, free disk or memory, CONFIG.SYS.
NO_SYS, RO_SYS, BAK, RO_BAK, STALE, MEMORY, DISK, WHOLE = 1, 2, 4, 8, 16, 32, 64, 128
LEAST = 55669 - 55400   # under MEMORY: the least memory RASK works with


def rask(name, arg, data, obst=0, f1=0, f2=0, free=0):
    write("rask", name, bytes([arg, obst, f1, f2]) + struct.pack("<H", free) + data)


small = b"FILES=30\r\nDEVICE=C:\\BOOTMUX.SYS\r\nDEVICE=BOOTMUX \"A\"\r\nSET A=1\r\n" \
        b"DEVICE=BOOTMUX \"B\"\r\nSET B=2\r\nDEVICE=BOOTMUX END\r\nSHELL=C:\\COMMAND.COM\r\n"
rask("sample-block-2", 2, SAMPLE)
rask("sample-remove", 0, SAMPLE.replace(b"\r\n", b"\n"))
# A small file is read at once, so the run's operations are: open, read,
# close, delete CONFIG.BAK (refused when it is read-only), create CONFIG.$$$,
# write, close, rename CONFIG.SYS (8; refused: read-only CONFIG.BAK), then
# delete CONFIG.SYS, rename CONFIG.$$$ (10), create CONFIG.SYS (11), write
# (12); or, with the backup made, rename CONFIG.$$$ (9), rename CONFIG.BAK
# back (10), create CONFIG.SYS (11).
rask("only-in-tmp", 0, small, BAK | RO_BAK, 10, 11)
rask("move-and-write-fail", 1, small, BAK | RO_BAK, 10, 12)
rask("move-fails-old-back", 2, small, 0, 9)
rask("move-and-way-back-fail", 2, small, 0, 9, 10)
# The argument's forms (the high four bits of its byte).
rask("usage", 0x10, small)
rask("help-switch", 0x22, small)
rask("remove-any-case", 0x35, small)
rask("plus-and-letter", 0x42, small)
rask("modulo-65536", 0x52, small)
rask("minus-refused", 0x62, small)
rask("help-as-second-argument", 0x72, small)
rask("read-only-both", 1, small, RO_SYS | BAK | RO_BAK)
rask("stale-tmp", 2, small, BAK | RO_BAK | STALE)
rask("read-only-sys", 2, small, RO_SYS | BAK)
rask("full-disk", 2, SAMPLE * 3, DISK, free=700)
rask("full-disk-last-part", 2, SAMPLE * 3, DISK, free=1536)
rask("full-disk-whole-writes", 2, SAMPLE * 3, DISK | WHOLE, free=1536)
# More than one read takes (32,767 bytes), in lines with long tails after a NUL.
tails = b"".join(b"SET X=%d\0" % i + b"t" * 400 + b"\r\n" for i in range(90)) + small
rask("read-fault", 1, tails, 0, 3)
rask("no-config", 1, b"", NO_SYS | BAK)
rask("no-memory", 0, small, MEMORY)
rask("least-memory", 2, tails, MEMORY, free=LEAST)
rask("least-memory-long-lines", 0, b"".join(MARK + b"%03d" % i + b"m" * 146 + b"\r\n" for i in range(349)),
     MEMORY, free=LEAST)
rask("invalid-argument", 15, small)
rask("text-bytes", 0, b"A\rB\r\r\nLF only\nFILES=30\0 keep me\r\n\tTab \x82\xff\r\nlast\x1aafter\r\n")
rask("line-limits", 0, b"x" * 149 + b"\n" + MARK + b"y" * 149 + b"\n" + b"REM{!!}" + b"z" * 142 + b"\n")
rask("too-long", 0, b"A\n" + b"x" * 150 + b"\n")
rask("marked-twice", 1, b"DEVICE=BOOTMUX.SYS\n" + MARK + MARK + b"X\nDEVICE=BOOTMUX END\n")
rask("hand-marks", 1, small.replace(b"SET A=1", b"  REM{!!}SET A=1").replace(b"FILES", b"rem {!!}FILES"))
rask("349-lines", 1, small + b"\n" * 341)
rask("after-end", 1, small + b"DEVICE=BOOTMUX SET AFTER=END\r\ndevice = bootmux \"Late\"\r\n" +
     MARK + MARK + b"DEVICE=BOOTMUX X\r\n")


# ENVLIFT: the header, then n bytes of environment, m bytes of list, patches.
OWN_ENV, LIST, FILL_LIST, FILL_ENV, OWN_PARENT, CHILD, NO_PSP = 1, 2, 4, 8, 16, 32, 64


def envlift(name, env, lst=b"\0", flags=OWN_ENV | LIST, sel=2, psp=0x0800, psp_paras=0x100,
            env_paras=0x10, list_at=(0x9000, 0x0010), own=0, fill=0, patches=b""):
    head = struct.pack("<HHBBIHHHB", psp, psp_paras, flags, env_paras, sel & 0xFFFFFFFF, list_at[0], list_at[1],
                       own, fill)
    write("envlift", name, head + struct.pack("<HH", len(env), len(lst)) + env + lst + patches)


ENV = b"COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0PROMPT=$P$G\0\0"
envlift("plain", ENV, b"TEMP=C:\\TMP\0BOOTMUX=7\0\0")
envlift("no-list", ENV, flags=OWN_ENV, sel=258)
envlift("empty-list", ENV, b"\0", sel=-1)
envlift("arena-after-interpreter", ENV, b"A=1\0\0", flags=LIST)
envlift("full", b"PATH=C:\\DOS\\BIN;C:\\UTIL\0\0", b"TEMP=C:\\TMP\0PATH=X\0\0", env_paras=2)
envlift("replace", b"BOOTMUX=1\0A=1\0B=2\0\0", b"A=9\0B\0=\0\0")
# Full: each string is named, a long name cut to 79 columns.
envlift("full-long-name", b"PATH=C:\\DOS\\BIN;C:\\UTIL\0\0", b"N" * 40 + b"=1\0S=1\0\0", env_paras=2)
envlift("long-string", ENV, b"X=" + b"y" * 90 + b"\0" + b"Z=" + b"w" * 77 + b"\0\0")
envlift("no-terminator", b"", b"A=1\0\0", flags=OWN_ENV | LIST | FILL_ENV, fill=ord("X"))
envlift("list-without-end", ENV, b"", flags=OWN_ENV | LIST | FILL_LIST, fill=ord("A"))
envlift("list-of-a1-without-end", ENV, b"A=1\0", flags=OWN_ENV | LIST | FILL_LIST)
envlift("list-at-segment-end", ENV, b"LAST=1", list_at=(0x9000, 0xFFFA))
envlift("parent-chain", ENV, b"T=1\0\0", flags=OWN_ENV | LIST | OWN_PARENT | CHILD | NO_PSP, own=0x2000)
envlift("same-slots", ENV, b"\0", sel=0x90000010)
envlift("wrapping-block", b"A=1\0\0", b"B=2\0\0", psp=0xFFE0, psp_paras=0x10)
# A patch: an arena header with a bad signature in front of the environment.
envlift("bad-signature", ENV, patches=struct.pack("<HBB", 0x9000, 0, 1) + b"Q")


# BOOTMUX.SYS: damage, driver line, damage place and value, three keys, the DOS,
# the file grown; CONFIG.SYS. Every captured fixture, chosen with keys, and damaged.
NONE, CHANGE, DROP, ADD, MOVE = 0, 4, 5, 6, 7
KEY1, KEY2, KEY3, KEYA, ENTER, UP, DOWN, NOKEY = 0, 1, 2, 4, 6, 7, 8, 15
LOADED, FREEDOS, SHORT_READS, READ_FAILS, DRIVE_C, F8_FIRST, F5_FIRST = 1, 2, 4, 8, 16, 32, 64
DOS5, DOS3, DOS6, NO_DRIVE, DR_DOS, DISK_CHANGED, GROWN = 1, 2, 3, 4, 5, 8, 0xF0   # byte 9
FILES_LINES, LF_ALONE, NO_LAST_END, TO_12000 = 16, 32, 64, 128    # grown: the value's, to 65,512 + its low 4 bits
FIXTURES = os.path.join(HERE, "..", "tests", "bootmux", "fixtures")


def bootmux(name, data, damage=NONE, line=0, at=0, value=0, keys=(NOKEY, NOKEY, NOKEY), dos=0, more=0):
    write("bootmux", name, bytes([damage, line]) + struct.pack("<H", at) + bytes([value]) + bytes(keys) +
          bytes([dos, more]) + data)


for f in sorted(os.listdir(FIXTURES)):
    if f.endswith(".SYS"):
        data = open(os.path.join(FIXTURES, f), "rb").read()
        stem = f[:-4].lower()
        bootmux(stem, data, keys=(KEY2, NOKEY, NOKEY))
        bootmux(stem + "-moved", data, keys=(DOWN, UP, ENTER), damage=CHANGE, at=40, value=ord("0"))
bootmux("sample", SAMPLE, keys=(UP, UP, KEY1), dos=SHORT_READS)
bootmux("sample-lf-dropped", SAMPLE, damage=DROP, at=120, keys=(KEY3, NOKEY, NOKEY))
bootmux("sample-lf-added", SAMPLE, damage=ADD, at=77, value=10)
bootmux("sample-pointer-moved", SAMPLE, damage=MOVE, value=130)
bootmux("second-instance", SAMPLE, dos=LOADED)
bootmux("freedos", SAMPLE, dos=FREEDOS)
bootmux("dr-dos", SAMPLE, more=DR_DOS)
bootmux("read-fails", SAMPLE * 3, dos=SHORT_READS | READ_FAILS)
bootmux("comments", b"COMMENT=;\r\nDEVICE=C:\\BOOTMUX.SYS /T:0\r\nDEVICE=BOOTMUX \"A\"\r\n;X\r\n"
        b"DEVICE=BOOTMUX \"B\"\r\nFILES=3 ;x\r\nDEVICE=BOOTMUX END\r\n", dos=DRIVE_C)
# Findings kept: a file of one read whose second reading fails after the menu; two lines run
# together in DOS's copy after a COMMENT= line.
bootmux("second-reading-fails", small.replace(b"C:\\BOOTMUX.SYS", b"C:\\BOOTMUX.SYS /T:0"), dos=READ_FAILS)
bootmux("comment-lines-joined", b"COMMENT=;\r\nDEVICE=C:\\BOOTMUX.SYS /T:0\r\nDx\r\nDEVICE=BOOTMUX REND\r\n",
        damage=CHANGE, line=0xF7, at=0x4F03, value=0x57, keys=(0x44, 0x0D, 0x0F), dos=DRIVE_C)
bootmux("no-driver-line", b"FILES=3\r\nDEVICE=X.SYS\r\n", at=14)
# MS-DOS 5 (its own letters for DEVICEHIGH= and DOS=), other versions, no boot drive.
dos5 = b"DEVICE=C:\\BOOTMUX.SYS\r\nDOS=HIGH,UMB\r\nDEVICE=BOOTMUX \"A\"\r\nDEVICEHIGH=C:\\A.SYS\r\n" \
       b"DEVICE=BOOTMUX \"B\"\r\nDEVICEHIGH SIZE=100 C:\\B.SYS\r\nDEVICE=BOOTMUX END\r\n"
bootmux("dos5", dos5, keys=(KEY2, NOKEY, NOKEY), more=DOS5)
bootmux("dos3", dos5, more=DOS3)
bootmux("no-boot-drive", dos5, more=NO_DRIVE)
# SWITCHES= lines: one with its text, one that a bare LF runs into the next.
bootmux("switches", b"SWITCHES=/K\r\nDEVICE=C:\\BOOTMUX.SYS /T:0\r\nDEVICE=BOOTMUX \"A\"\r\nSWITCHES= /W\r\n"
        b"DEVICE=BOOTMUX \"B\"\r\nSWITCHES=\nFILES=9\r\nDEVICE=BOOTMUX END\r\n")
# The file changed after DOS read it: a byte changed in a title, a line end taken out, a byte
# put in a Z line DOS keeps nothing of.
bootmux("disk-title-changed", SAMPLE, damage=CHANGE, at=SAMPLE.index(b"Games"), value=ord("X"), more=DISK_CHANGED)
bootmux("disk-lf-dropped", SAMPLE, damage=DROP, at=SAMPLE.index(b"\n", 200), more=DISK_CHANGED)
bootmux("disk-bogus-grown", b"DEVICE=C:\\BOOTMUX.SYS /T:0\r\nBOGUS=1\r\nDEVICE=BOOTMUX \"A\"\r\nDEVICE=BOOTMUX END\r\n",
        damage=ADD, at=32, value=ord("2"), more=DISK_CHANGED)
# SET strings past the list's room.
bootmux("list-full", b"DEVICE=C:\\BOOTMUX.SYS /T:0\r\n" + b"".join(
    b"DEVICE=BOOTMUX SET N%d=%s\r\n" % (i, b"v" * 75) for i in range(14)))
# At the size limit (65,520 and 65,521 bytes), and more than 1024 lines to take out: FILES= lines put
# into block 1 (at byte 45) while block 2 is chosen.
bootmux("size-65520", SAMPLE, value=8, more=GROWN)
bootmux("size-65521-lf", SAMPLE, value=9 | LF_ALONE, more=GROWN)
bootmux("size-65520-no-end", small, value=8 | NO_LAST_END | FILES_LINES, more=GROWN)
bootmux("more-than-1024", b"DEVICE=C:\\BOOTMUX.SYS /T:0 /D:2\r\nDEVICE=BOOTMUX \"A\"\r\nFILES=2\r\n"
        b"DEVICE=BOOTMUX \"B\"\r\nDEVICE=BOOTMUX END\r\n", at=45, value=FILES_LINES | TO_12000, more=GROWN)
# Step mode with the answers that bytes 2-4 draw, and F5: at the menu, with /T:0, with /N.
bootmux("step", SAMPLE, keys=(KEY2, NOKEY, NOKEY), at=0x1234, value=0x56, dos=F8_FIRST)
bootmux("step-t0", SAMPLE.replace(b"BOOTMUX.SYS", b"BOOTMUX.SYS /T:0", 1), at=0x0BAD, dos=F8_FIRST)
bootmux("skip", SAMPLE, dos=F5_FIRST)
bootmux("skip-locked", SAMPLE.replace(b"BOOTMUX.SYS", b"BOOTMUX.SYS /N", 1), keys=(KEY3, NOKEY, NOKEY), dos=F5_FIRST)
