"""Captures DOS 4's CONFIG.SYS buffer, as a driver sees it at INIT, from real
MS-DOS 4.00 boots under QEMU, for the host tests of BOOTMUX.SYS's core.

For each case below, A:\\BOOTMUX.SYS is the CONFBUF.SYS stand-in
(tests/qemu/CONFBUF.asm), which writes the buffer to port E9h and unloads
itself. Stored in tests/bootmux/fixtures/:
  NAME.SYS      the CONFIG.SYS as written;
  NAME.BUF      DOS's buffer from CONFBOT:0000 through the LF that ends the
                last line SYSINIT reads (the file's lines up to the first
                1Ah, then the CR LF that SYSINIT adds after them, which for a
                file ending in CR LF is one more, empty, line);
  NAME.BEH      what lies behind that in the buffer, through the rest of
                what DOS read (its length in all: the text up to the first
                1Ah and the CR LF);
  POINTERS.TXT  "NAME OFFSET", the offset (decimal) of the INIT request's
                pointer at 12h, which points at the driver's own file name.
And, for the cases of AFTER, with the built driver (BUILD given):
  NAME.AFT      the buffer as the real BOOTMUX.SYS left it, with the block
                given there chosen (/T:0 /D:n): captured by CONFBUF.SYS on
                the line right after the driver's (the file has that line;
                NAME.BUF is taken from the same file). During that capture
                DOS has put the NUL after the driver's own name back, and
                the NUL after CONFBUF.SYS's name is a blank.

Run again after changing a case:
    python3 tests/msdos/fixtures.py [BUILD [MSDOS4_DIR]]
"""
import os
import shutil
import struct
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "qemu"))
import dosmachine as dm  # noqa: E402

FIXTURES = os.path.join(HERE, "..", "bootmux", "fixtures")
MSDOS4 = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "msdos4"))
DRIVER = "DEVICE=A:\\BOOTMUX.SYS"


def text(*lines):
    return dm.dos_text(lines)


LONG_VALUE = "x" * 76
CASES = {
    # Three blocks, a common part with a SET line, lines after END.
    "typical": text(
        "FILES=20",
        DRIVER + " /D:2 /T:5",
        "BREAK=ON",
        "DEVICE=BOOTMUX SET TEMP=A:\\",
        'DEVICE=BOOTMUX "Plain DOS"',
        "FILES=30",
        'DEVICE=BOOTMUX "Windows 3.1"',
        "FILES=40",
        "DEVICE=A:\\MARK.SYS two",
        "LASTDRIVE=M",
        'DEVICE=BOOTMUX "Network"',
        "LASTDRIVE=Z",
        "INSTALL=A:\\MARK.COM net",
        "DEVICE=BOOTMUX END",
        "SHELL=A:\\COMMAND.COM A:\\ /E:512 /P"),
    # Titles as people write them; DOS's copy upper-cases and splits them.
    "titles": text(
        DRIVER,
        'DEVICE=BOOTMUX "mIxEd Case"',
        'DEVICE=BOOTMUX   "  blanks  inside  "   ',
        'device = bootmux "a, b, c; d=e"',
        'DEVICE=BOOTMUX"two, no blank"',
        'DeViCe=BootMux\t"tab before"',
        'DEVICE=BOOTMUX ""',
        'DEVICE=BOOTMUX "no closing quote',
        'DEVICE=BOOTMUX "quote "inside" it"',
        b'DEVICE=BOOTMUX "\x83\x82 cp437 \x9c"',
        'DEVICE = BOOTMUX "/D:3 /T:1"',
        "FILES=21",
        "DEVICE=BOOTMUX END"),
    # BUFFERS= and XMAEM.SYS lines inside blocks: the pre-scan runs them in
    # every block and marks the XMAEM.SYS lines with 0FFh.
    "prescan": text(
        DRIVER + " /D:1",
        "BUFFERS=9",
        'DEVICE=BOOTMUX "One"',
        "BUFFERS=40",
        "DEVICE=A:\\XMAEM.SYS 1",
        'DEVICE=BOOTMUX "Two"',
        "buffers = 25",
        "device=a:\\dos\\xmaem.sys",
        "DEVICE=A:\\XMAEM.SYSX",
        "DEVICE=BOOTMUX END",
        "BUFFERS=10"),
    # Blank lines, blanks and tabs, unknown keywords, REM lines.
    "blanks": text(
        "  \tFILES=10",
        "",
        DRIVER,
        "\t",
        'DEVICE=BOOTMUX "A"',
        "REM a remark",
        "   rem indented remark",
        "REM",
        "BOGUS=1",
        "   ",
        "FILES = 12",
        "BREAK ON",
        ";not a comment here",
        'DEVICE=BOOTMUX "B"',
        "\tSTACKS=9,256",
        "DEVICE=A:\\MARK.SYS  b   two  ",
        "COUNTRY=001",
        "",
        "DEVICE=BOOTMUX END",
        ""),
    # SET directive lines in every part, good and bad ones; lines after END.
    "setlines": text(
        DRIVER,
        "DEVICE=BOOTMUX SET TEMP=C:\\TMP",
        "device=bootmux set Path=A:\\;C:\\DOS   ",
        'DEVICE=BOOTMUX "One"',
        "DEVICE=BOOTMUX SET BLK=One",
        "DEVICE=BOOTMUX    SeT   X = y  ",
        'DEVICE=BOOTMUX "Two"',
        "DEVICE=BOOTMUX SET BLK=Two",
        "DEVICE=BOOTMUX SETX=1",
        "DEVICE=BOOTMUX SET NOEQUALS",
        "DEVICE=BOOTMUX SET =empty",
        "DEVICE=BOOTMUX SET LONG=" + LONG_VALUE,
        "DEVICE=BOOTMUX SET",
        "DEVICE=BOOTMUX",
        "DEVICE=BOOTMUXAB.SYS",
        "DEVICE=BOOTMUX END ; note",
        "DEVICE=BOOTMUX END",
        "DEVICE=BOOTMUX SET AFTER=end",
        "FILES=15",
        'DEVICE=BOOTMUX "After end"',
        "DEVICE=BOOTMUX END"),
    # No END line: the last block runs to the end of the file.
    "noend": text(
        DRIVER + " /D:2",
        "FILES=10",
        'DEVICE=BOOTMUX "One"',
        "FILES=11",
        'DEVICE=BOOTMUX "Two"',
        "FILES=12"),
    # No block header: nothing to choose.
    "noheader": text(
        "FILES=10",
        DRIVER + " /T:0",
        "DEVICE=BOOTMUX SET A=1",
        "BUFFERS=12",
        "DEVICE=BOOTMUX END",
        "LASTDRIVE=E"),
    # More blocks than can be chosen.
    "many": text(*([DRIVER + " /D:14"] +
                   [l for n in range(1, 17) for l in ('DEVICE=BOOTMUX "Block %d"' % n, "FILES=%d" % (n + 10))] +
                   ["DEVICE=BOOTMUX END", "LASTDRIVE=Q"])),
    # A Ctrl-Z inside: DOS reads nothing after it.
    "ctrlz": text(
        DRIVER,
        'DEVICE=BOOTMUX "One"',
        "FILES=11",
        'DEVICE=BOOTMUX "Two"',
        b"FILES=12\x1a junk",
        'DEVICE=BOOTMUX "Three"',
        "DEVICE=BOOTMUX END"),
    # The last line without its CR LF; lines before the driver line that
    # look like directive lines.
    "lastline": text(
        'DEVICE=BOOTMUX "Above"',
        "DEVICE=BOOTMUX END",
        DRIVER + " /T:1",
        'DEVICE=BOOTMUX "One"',
        "FILES=11",
        "DEVICE=BOOTMUX END")[:-2] + b"\r\nLASTDRIVE=F",
    # Line ends of a single LF, and a bare CR inside a line.
    "lfonly": text(DRIVER, 'DEVICE=BOOTMUX "One"', "FILES=11", 'DEVICE=BOOTMUX "Two"',
                   b"FILES=12\rX", "DEVICE=BOOTMUX END").replace(b"\r\n", b"\n"),
    # A COMMENT= line ended by a bare LF: DOS skips the line after it with
    # it, so its copy has a line fewer (the line before leaves the comment
    # character a control character).
    "commentlf": text(
        "DEVICE=A:\\CONCOPY.SYS",
        "SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P",
        "DEVICE=A:\\MARK.SYS head",
        b"COMMENT=\x01",
        DRIVER + " /D:3 /T:0",
        "DEVICE=A:\\MARK.SYS common",
        'DEVICE=BOOTMUX "one"',
        "DEVICE=A:\\MARK.SYS a",
        'DEVICE=BOOTMUX "two"') + b"COMMENT=\n" + text(
        "DEVICE=A:\\MARK.SYS b",
        'DEVICE=BOOTMUX "three"',
        "DEVICE=A:\\MARK.SYS c",
        "DEVICE=BOOTMUX END",
        "DEVICE=A:\\MARK.SYS tail"),
}
# Lines of a case that DOS's copy has fewer than the file.
SHORT = {"commentlf": 1}


# Cases run again with the real driver: (case, block chosen).
AFTER = [("typical", 2), ("setlines", 2), ("prescan", 2), ("many", 14), ("noheader", 0), ("noend", 2),
         ("blanks", 1), ("titles", 3), ("ctrlz", 2), ("lastline", 1), ("lfonly", 2)]


def after_case(sys_bytes, block):
    """The case's file with the driver's options set to /T:0 /D:BLOCK and a
    CONFBUF.SYS line right after the driver's line."""
    lines = sys_bytes.split(b"\n")   # each but the last keeps its CR, if it has one
    at = next(i for i, l in enumerate(lines) if l.upper().startswith(DRIVER.encode()))
    cr = b"\r" if lines[at].endswith(b"\r") else b""
    lines[at] = DRIVER.encode() + b" /T:0 /D:%d" % block + cr
    lines.insert(at + 1, b"DEVICE=A:\\CONFBUF.SYS" + cr)
    return b"\n".join(lines)


def records(data):
    """(offset, segment, bytes) of each CONFBUF record in the port E9h output."""
    out, at = [], 0
    while True:
        at = data.find(b"CONFBUF1", at)
        if at < 0:
            return out
        off, seg, n = struct.unpack_from("<HHH", data, at + 8)
        body = data[at + 14:at + 14 + n]
        if len(body) < n:
            raise RuntimeError("record cut short")
        out.append((off, seg, body))
        at += 14 + n


def seen(sys_bytes):
    """What DOS reads of the file, and the CR LF it puts after it."""
    return sys_bytes.split(b"\x1a")[0] + b"\r\n"


def cut(sys_bytes, buf, short=0):
    """DOS's buffer through the LF of the last line SYSINIT reads."""
    lines = seen(sys_bytes).count(b"\n") - short
    end = -1
    for _ in range(lines):
        end = buf.index(b"\n", end + 1)
    return buf[:end + 1]


def capture(top, name, sys_bytes, msdos4, driver=None):
    """(buffer, pointer, what lies behind the buffer) at the driver's line;
    with DRIVER (the real one), the buffer at the CONFBUF.SYS line after it."""
    confbuf = dm.assemble("CONFBUF", top, ".SYS")
    m = dm.Machine(os.path.join(top, name + ("-after" if driver else "")),
                   floppy_image=os.path.join(msdos4, "boot.img"),
                   programs={"BOOTMUX.SYS": driver or confbuf, "CONFBUF.SYS": confbuf}, hard_disk_mb=0,
                   debugcon=True)
    m.boot(sys_bytes, [], timeout=20)
    recs = records(m.port_e9())
    if not recs:
        raise RuntimeError("%s: the driver wrote nothing (QEMU status %r)" % (name, m.status))
    off, seg, body = recs[0]
    buf = cut(sys_bytes, body, SHORT.get(name, 0))
    behind = body[len(buf):len(seen(sys_bytes))]
    if driver:
        return buf, off, behind
    if buf[off - 1:off] != b"D" or not buf[off:].startswith(b"A:\\BOOTMUX.SYS"):
        raise RuntimeError("%s: the pointer does not lead to the driver's line" % name)
    return buf, off, behind


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else None
    msdos4 = sys.argv[2] if len(sys.argv) > 2 else MSDOS4
    top = tempfile.mkdtemp(prefix="fixtures-")
    try:
        cases = dict(CASES)
        driver = build and os.path.join(build, "dos", "BOOTMUX.SYS")
        afters = []
        for base, block in (AFTER if build else []):
            name = "%s_after%d" % (base, block)
            cases[name] = after_case(CASES[base], block)
            afters.append(name)
        names = sorted(cases)
        jobs = [lambda n=n: capture(top, n, cases[n], msdos4) for n in names] + \
               [lambda n=n: capture(top, n, cases[n], msdos4, driver) for n in afters]
        results = dm.boot_all(jobs)
        after = {n: r[0] for n, r in zip(afters, results[len(names):])}
        os.makedirs(FIXTURES, exist_ok=True)
        pointers = []
        for name, (buf, off, behind) in zip(names, results):
            with open(os.path.join(FIXTURES, name + ".SYS"), "wb") as f:
                f.write(cases[name])
            with open(os.path.join(FIXTURES, name + ".BUF"), "wb") as f:
                f.write(buf)
            with open(os.path.join(FIXTURES, name + ".BEH"), "wb") as f:
                f.write(behind)
            if name in after:
                with open(os.path.join(FIXTURES, name + ".AFT"), "wb") as f:
                    f.write(after[name])
            pointers.append("%s %d\n" % (name, off))
        with open(os.path.join(FIXTURES, "POINTERS.TXT"), "w") as f:
            f.writelines(pointers)
        print("%d fixtures in %s" % (len(names), os.path.normpath(FIXTURES)))
    finally:
        shutil.rmtree(top, True)


if __name__ == "__main__":
    main()
