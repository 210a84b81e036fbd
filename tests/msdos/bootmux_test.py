"""BOOTMUX.SYS, the boot-time driver, under MS-DOS 4.00 booted headless in
QEMU (and once under the FreeDOS kernel, where it steps aside).

Every case is one boot of a CONFIG.SYS made of marker lines: MARK.SYS in
every part and block (DEVICE=) and MARK.COM (INSTALL=) write their line to
port E9h, and CONCOPY.SYS, loaded first, copies every character printed
through the BIOS there too, so the test sees which lines ran, in which
order, and every line printed, also those that scrolled away. Keys go in
through QEMU's monitor once the menu is on screen. At the end of
AUTOEXEC.BAT, LOL.COM gives the address of DOS's list of lists and the
shell waits at its prompt: the first MiB of memory is then read through the
monitor (FILES= from the file tables, BUFFERS= from the list of lists, the
slots, the list, the driver's resident size from its DEVMARK paragraph).

Arguments: the build folder (--not-built when the DOS programs are not
built), then the folder holding MS-DOS 4.00."""
import datetime
import os
import re
import shutil
import struct
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
from suite import BUILD, HERE, MSDOS4  # noqa: E402  (reads the arguments)
import suite  # noqa: E402
import dosmachine as dm  # noqa: E402

BIN = os.path.join(BUILD, "dos", "pkg", "BIN")   # the programs as shipped
MSDOS_BOOT = os.path.join(MSDOS4, "boot.img")
FREEDOS_BOOT = os.path.join(dm.FREEDOS, "boot.img")
# Name on A: -> the file assembled from tests/qemu/ (its NAME.asm, with its extension).
HELPERS = {"CONCOPY.SYS": "CONCOPY.SYS", "MARK.SYS": "MARK.SYS", "XMAEM.SYS": "MARK.SYS", "MARK.COM": "MARKCOM.COM",
           "LOL.COM": "LOL.COM", "TICKS.SYS": "TICKS.SYS", "SWAPCFG.SYS": "SWAPCFG.SYS", "HANG.SYS": "HANG.SYS",
           "WAITKEY.SYS": "WAITKEY.SYS"}
DRIVER = "DEVICE=A:\\BOOTMUX.SYS"
SHELL = "SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P"
MENU = b"or Up/Down and Enter: "   # the menu's prompt line
ERRORS = [b"Bad or missing", b"Error in CONFIG.SYS", b"Unrecognized command"]


def why_skip():
    return suite.why_skip((MSDOS_BOOT, os.path.join(BIN, "BOOTMUX.SYS"), os.path.join(BIN, "ENVLIFT.COM")))


def resident_code():
    """Bytes of the driver's resident part before the list: its first segment, from the map."""
    with open(os.path.join(BUILD, "dos", "BOOTMUX.map")) as f:
        return int(re.search(r"^RESID\s+CODE\s+DGROUP\s+00000000\s+([0-9a-f]{8})\s*$", f.read(), re.M).group(1), 16)


def mark(tag):
    return "DEVICE=A:\\MARK.SYS " + tag


def blocks_file(n, options="", sets=True):
    """A CONFIG.SYS of N blocks, each with a marker, FILES=10+k, an INSTALL=
    marker and a SET line; a common part and lines after END with theirs."""
    lines = ["DEVICE=A:\\CONCOPY.SYS", mark("head"), "BUFFERS=7", (DRIVER + " " + options).rstrip(),
             mark("common"), "FILES=9", "DEVICE=BOOTMUX SET COMMON=yes" if sets else "REM"]
    for k in range(1, n + 1):
        lines += ['DEVICE=BOOTMUX "Block %d"' % k, mark("b%d" % k), "FILES=%d" % (10 + k),
                  "INSTALL=A:\\MARK.COM i%d" % k]
        if sets:
            lines.append("DEVICE=BOOTMUX SET BLK=b%d" % k)
    lines += ["DEVICE=BOOTMUX END", mark("tail"), "DEVICE=BOOTMUX SET TAIL=end" if sets else "REM", SHELL]
    return lines


def sized(size, end):
    """blocks_file(2, "/D:2") grown with REM lines to SIZE bytes, its last line ended by END."""
    text = dm.dos_text(blocks_file(2, "/D:2"))
    while len(text) + 80 + len(end) < size:
        text += b"REM " + b"r" * 70 + b"\r\n"
    return text + b"REM " + b"r" * (size - len(text) - 4 - len(end)) + end


SIZES = [(size, end) for size in (65519, 65520, 65521, 65522) for end in (b"\r\n", b"\n", b"")]


def hang_file(options=""):
    """Two blocks; in block 2 a driver whose INIT never returns, between two markers.
    The lines that step mode asks, in order: COMMON, FILES=9, B2, HANG, FILES=12, I2, TAIL, SHELL."""
    lines = blocks_file(2, options)
    at = lines.index(mark("b2")) + 1
    lines[at:at] = ["DEVICE=A:\\HANG.SYS"]
    return lines


STEP_AUTOEXEC = ["A:\\ENVLIFT.COM", 'IF "%BOOTMUX%"=="2" A:\\MARK.COM sel2',
                 'IF "%BOOTSKIP%"=="F5" A:\\MARK.COM skipped', "SET > A:\\SET.TXT"]


def ran_blocks(k, sets=True):
    """The markers, FILES= and list that choosing block K of blocks_file() gives."""
    markers = ["HEAD", "COMMON"] + (["B%d" % k] if k else []) + ["TAIL"] + (["COM I%d" % k] if k else [])
    strings = ["COMMON=yes"] + (["BLK=b%d" % k] if k else []) + ["TAIL=end"] if sets else []
    return markers, (10 + k if k else 9), strings


class Boot:
    """One boot: CONFIG (lines or bytes), AUTOEXEC lines, KEYS sent once the
    menu shows (each a monitor key name, or a number: seconds to wait), or
    once port E9h shows EARLY."""

    def __init__(self, name, config, autoexec=(), keys=(), floppy=MSDOS_BOOT, files=None, timeout=40, early=None):
        self.name, self.config, self.keys, self.floppy, self.early = name, config, list(keys), floppy, early
        self.autoexec = list(autoexec) + ["A:\\LOL.COM"]
        self.files = files or {}
        self.timeout = timeout
        self.error = None
        self.screen = None     # the text screen's bytes (B800:0000) when the menu showed
        self.mem = None

    def __call__(self):
        try:
            self.run()
        except Exception as e:   # reported by the test that reads the boot
            self.error = "%s: %r" % (self.name, e)

    def run(self):
        progs = {"BOOTMUX.SYS": os.path.join(BIN, "BOOTMUX.SYS"), "ENVLIFT.COM": os.path.join(BIN, "ENVLIFT.COM")}
        progs.update({dos: os.path.join(Run.top, built) for dos, built in HELPERS.items()})
        m = self.machine = dm.Machine(os.path.join(Run.top, self.name), floppy_image=self.floppy,
                                      programs=progs, hard_disk_mb=0, debugcon=True)
        for name, data in self.files.items():
            m.a.put(name, data)
        sock = os.path.join(m.workdir, "monitor")
        m.start(self.config, self.autoexec, dm.Monitor.args(sock), end=False)
        deadline = time.monotonic() + self.timeout
        mon = None
        try:
            mon = dm.Monitor(sock)
            if self.early:
                self.wait(lambda: self.early in m.port_e9(), deadline, "no %r" % self.early)
            elif self.keys:
                self.wait(lambda: MENU in m.port_e9(), deadline, "no menu")
                # The highlight follows the prompt line: the screen is taken once a cell shows it.
                shot = os.path.join(m.workdir, "screen")
                self.wait(lambda: 0x70 in mon.memory(0xB8000, 4000, shot)[1::2], deadline, "no highlight")
                self.screen = mon.memory(0xB8000, 4000, shot)
            for key in self.keys:
                if isinstance(key, str):
                    mon.cmd("sendkey " + key)
                    time.sleep(0.05)
                else:
                    time.sleep(key)
            self.wait(lambda: self.lol() is not None, deadline, "AUTOEXEC.BAT did not reach its end")
            self.mem = mon.memory(0, 0x100000, os.path.join(m.workdir, "memory"))
            self.last_screen = self.mem[0xB8000:0xB8000 + 4000:2]   # the characters on screen at the end
        finally:
            if mon:
                mon.close()
            m.stop()
        self.e9 = m.port_e9()

    def wait(self, ready, deadline, what):
        while not ready():
            if time.monotonic() > deadline or self.machine.proc.poll() is not None:
                raise AssertionError(what + "; printed:\n" + self.console_of(self.machine.port_e9()).decode("cp437"))
            time.sleep(0.02)

    def lol(self):
        found = re.search(rb"\x02LOL ([0-9A-F]{4}):([0-9A-F]{4})\x03", self.machine.port_e9())
        return found and int(found.group(1), 16) * 16 + int(found.group(2), 16)

    @staticmethod
    def console_of(e9):
        return re.sub(rb"\x02[^\x03]*\x03", b"", e9)

    # What the boot shows.
    def console(self):
        return self.console_of(self.e9)

    def lines(self):
        """The printed lines that begin with BOOTMUX: (the menu's prompt as last written)."""
        text = self.console().decode("cp437")
        return [l.split("\r")[-1] for l in text.split("\r\n") if "BOOTMUX: " in l]

    def markers(self):
        out = []
        for m in re.findall(rb"\x02([^\x03]*)\x03", self.e9):
            m = m.decode("cp437")
            if m.startswith("COM"):
                if m[3:].strip() and m[3:].strip() != "LOL":
                    out.append("COM " + m[3:].strip())
            elif not m.startswith("LOL"):
                out.append(m.split()[-1])
        return out

    def word(self, addr):
        return struct.unpack_from("<H", self.mem, addr)[0]

    def files_count(self):
        """FILES=: the entries of every system file table in the chain."""
        lol, total = self.lol(), 0
        off, seg = self.word(lol + 4), self.word(lol + 6)
        while off != 0xFFFF and total < 1000:
            at = seg * 16 + off
            total += self.word(at + 4)
            off, seg = self.word(at), self.word(at + 2)
        return total

    def buffers_count(self):
        return self.word(self.lol() + 0x3F)

    def slots(self):
        sel = struct.unpack_from("<i", self.mem, 0x2C0)[0]
        return sel, self.word(0x2C6), self.word(0x2C4)

    def strings(self):
        """The list the B1h slot points at (None for a null pointer)."""
        _, seg, off = self.slots()
        if (seg, off) == (0, 0):
            return None
        at, out = seg * 16 + off, []
        while self.mem[at] and len(out) < 100:
            end = self.mem.index(b"\0", at)
            out.append(self.mem[at:end].decode("cp437"))
            at = end + 1
        return out

    def devmarks(self):
        """(name, segment, paragraphs) of each driver loaded by DEVICE= (DOS 4's DEVMARK records)."""
        out, sub = [], self.word(self.lol() - 2) + 1   # the first arena block holds DOS's own data
        while self.mem[sub * 16] in b"DFXBLSEIT" and len(out) < 100:
            size = self.word(sub * 16 + 3)
            if self.mem[sub * 16] == ord("D"):
                out.append((self.mem[sub * 16 + 8:sub * 16 + 16].decode("cp437").strip(),
                            self.word(sub * 16 + 1), size))
            sub += 1 + size
        return out

    def devices(self):
        """The names in DOS's device chain, from the NUL device on."""
        names, at = [], self.lol() + 0x22
        while len(names) < 100:
            names.append(self.mem[at + 10:at + 18].decode("cp437").strip())
            off, seg = self.word(at), self.word(at + 2)
            if off == 0xFFFF:
                return names
            at = seg * 16 + off
        return names

    def menu_rows(self):
        """(text, attribute of its first cell) of each row of the screen when the menu showed."""
        return [(self.screen[r * 160:r * 160 + 160:2].decode("cp437").rstrip(), self.screen[r * 160 + 1])
                for r in range(25)]


class Run:
    top = None
    boots = {}


TYPICAL = blocks_file(3, "/D:2")
TITLES = ["mIxEd Case", "  blanks  inside", "a, b, c; d=e", "two, no blank"]
LETTERS = blocks_file(12)
SWAP_BASE = blocks_file(2)


def add(boot):
    Run.boots[boot.name] = boot


def cases():
    add(Boot("digit", TYPICAL, keys=["3"]))
    add(Boot("letter", LETTERS, keys=["b"]))                   # block 11, lower case
    add(Boot("updown", TYPICAL, keys=["down", "down", "up", "ret"]))   # 3, 1 (wraps), 3 (wraps back)
    add(Boot("enter", blocks_file(3, "/D:3 /T:30"), keys=["ret"]))
    # A key typed while DOS starts, before the driver's line: it waits in the BIOS's buffer.
    add(Boot("typeahead", TYPICAL, keys=["3"], early=b"\x02A:\\MARK.SYS HEAD\x03"))
    add(Boot("ignored", TYPICAL, keys=["x", "f1", "9", "0", "1"]))   # keys that mean nothing, then 1
    add(Boot("timeout", blocks_file(3, "/t:1 /d:3"), keys=[0]))      # options in small letters
    # DOS's date after the boot: a day later once the countdown ran across midnight.
    date = dict(autoexec=["DATE < A:\\CR.TXT > A:\\DATE.TXT"], files={"CR.TXT": b"\r\n"})
    add(Boot("t0", blocks_file(3, "/T:0 /D:2"), **date))
    add(Boot("midnight", ["DEVICE=A:\\TICKS.SYS"] + blocks_file(2, "/T:5 /D:2"), keys=[0], **date))
    add(Boot("titles", ["DEVICE=A:\\CONCOPY.SYS", DRIVER + " /D:3"] + [l for t in TITLES for l in (
        'DEVICE=BOOTMUX "%s"' % t if t != "two, no blank" else 'device = bootmux"two, no blank"', "FILES=12")] +
        ["DEVICE=BOOTMUX END"], keys=["4"]))
    add(Boot("badopts", blocks_file(2, "/D:7 /X /T:abc"), keys=["ret"]))
    # Odd input.
    add(Boot("noend", blocks_file(2, "/D:2 /T:0")[:-4] + [mark("tail"), SHELL]))
    add(Boot("noheader", ["DEVICE=A:\\CONCOPY.SYS", DRIVER, mark("common"), "DEVICE=BOOTMUX SET ONE=1",
                          "FILES=14", "DEVICE=BOOTMUX END", mark("tail"), "DEVICE=BOOTMUX",
                          "DEVICE=BOOTMUX SET NOEQUALS"]))
    add(Boot("prescan", ["DEVICE=A:\\CONCOPY.SYS", DRIVER + " /T:0 /D:1", 'DEVICE=BOOTMUX "One"',
                         "BUFFERS=40", mark("b1"), 'DEVICE=BOOTMUX "Two"', "BUFFERS=25",
                         "DEVICE=A:\\XMAEM.SYS x2", mark("b2"), "DEVICE=BOOTMUX END"]))
    add(Boot("second", blocks_file(2, "/T:0 /D:1")[:5] + [DRIVER + " /T:0 /D:2"] + blocks_file(2)[5:]))
    add(Boot("many", blocks_file(16, "/D:13", sets=False), keys=["shift-e"]))   # block 14
    # An unknown command in each block: DOS reports the chosen block's, by its line in the file.
    bogus = blocks_file(2, "/T:0 /D:2")
    for k in (2, 1):
        at = bogus.index('DEVICE=BOOTMUX "Block %d"' % k) + 1
        bogus[at:at] = ["BOGUS%d=1" % k]
    add(Boot("lineno", bogus))
    # DOS read one file, the driver finds another.
    add(Boot("swap_own", ["DEVICE=A:\\SWAPCFG.SYS"] + SWAP_BASE, files={"CONFIG.ALT": dm.dos_text(
        ["DEVICE=A:\\SWAPCFG.SYS"] + [l.replace("BOOTMUX.SYS", "BOOTMENU.SYS") for l in SWAP_BASE])}))
    blank = ["DEVICE=A:\\SWAPCFG.SYS"] + SWAP_BASE[:5] + [""] + SWAP_BASE[5:]
    add(Boot("swap_blank", blank, files={
        "CONFIG.ALT": dm.dos_text(blank[:6] + ["DEVICE=BOOTMUX SET X=1"] + blank[7:])}))
    # The hand-off: ENVLIFT in AUTOEXEC.BAT after the real driver.
    add(Boot("envlift", TYPICAL[:-1] + ["device = bootmux  set  Mixed=Kept.As.Written  ", SHELL], keys=["2"], autoexec=[
        "A:\\ENVLIFT.COM", 'IF "%BOOTMUX%"=="2" A:\\MARK.COM sel2', 'IF "%BLK%"=="b2" A:\\MARK.COM blk',
        'IF "%Mixed%"=="Kept.As.Written" A:\\MARK.COM mixed', "SET > A:\\SET.TXT"]))
    # Every kind of command DOS 4 runs before the driver's line, in small letters and spaced out:
    # SYSINIT has read their lines from its copy before the driver checks them.
    above = ["break = on", "buffers=20 /x", "files = 20", "fcbs=4,0", "lastdrive=z", "stacks=9 , 256",
             "country=001,437", "switches = /k", "cpsw=on", "multitrack=off", "drivparm=/d:1 /f:7"]
    add(Boot("above", blocks_file(2, "/T:0 /D:2")[:3] + above + blocks_file(2, "/T:0 /D:2")[3:]))
    # The size limit: 65,520 bytes of text, the last LF included; a larger file is refused.
    for size, end in SIZES:
        add(Boot("size%d_%d" % (size, len(end)), sized(size, end), keys=["1"] if size <= 65520 else []))
    # A COMMENT= line ended by a bare LF: DOS skips the next line with it.
    with open(os.path.join(HERE, "..", "bootmux", "fixtures", "commentlf.SYS"), "rb") as f:
        commentlf = f.read()
    add(Boot("commentlf", commentlf))
    add(Boot("commentlf_last", commentlf[:-2]))
    # Step mode and F5: block 2 hangs the PC unless its HANG.SYS line is taken out.
    y8 = ["f8", "2"]
    add(Boot("step", hang_file(), STEP_AUTOEXEC, keys=y8 + ["y", "y", "y", "n", "y", "y", "ret", "y"]))
    add(Boot("step_esc", hang_file("/T:20"), STEP_AUTOEXEC, keys=y8 + ["n", "y", "y", "n", "esc"]))
    add(Boot("step_f5", hang_file(), STEP_AUTOEXEC, keys=y8 + ["y", "y", "y", "f5"]))
    add(Boot("skip", hang_file("/T:20"), STEP_AUTOEXEC, keys=["f5"]))
    # F8 typed while DOS starts, /T:0: no menu reads it.
    add(Boot("step_t0", ["DEVICE=A:\\WAITKEY.SYS"] + hang_file("/T:0 /D:2"), STEP_AUTOEXEC,
             keys=["f8", "y", "y", "y", "n", "y", "y", "y", "y"], early=b"WAITKEY"))
    add(Boot("locked", blocks_file(3, "/N /T:20"), keys=["f5", "f8", "2"]))
    # Ctrl+Break at the menu: a key that stops the countdown, and nothing left for DOS to report.
    add(Boot("ctrlbreak", blocks_file(3, "/D:2 /T:20"), keys=["ctrl-pause", 0.5, "3"]))
    if os.path.exists(FREEDOS_BOOT):
        add(Boot("freedos", ["DEVICE=A:\\CONCOPY.SYS", DRIVER, 'DEVICE=BOOTMUX "One"', mark("b1"),
                             "DEVICE=BOOTMUX END"], floppy=FREEDOS_BOOT))


def assemble_helpers():
    for built in set(HELPERS.values()):
        name, ext = os.path.splitext(built)
        dm.assemble(name, Run.top, ext)


def setUpModule():
    if why_skip():
        return
    Run.top = tempfile.mkdtemp(prefix="bootmux-")
    assemble_helpers()
    cases()
    dm.boot_all(list(Run.boots.values()))


def tearDownModule():
    if Run.top:
        shutil.rmtree(Run.top, True)


@unittest.skipIf(why_skip(), why_skip())
class BootmuxUnderMsdos(unittest.TestCase):
    def boot(self, name):
        b = Run.boots[name]
        if b.error:
            self.fail(b.error)
        return b

    def no_errors(self, b):
        """No error message was printed (port E9h's copy), and none is on the screen at the end."""
        for e in ERRORS:
            self.assertNotIn(e, b.console(), b.console().decode("cp437"))
            self.assertNotIn(e, b.last_screen)

    def check_choice(self, name, k, sets=True):
        """Exactly block K's lines ran, with the common part and the tail."""
        b = self.boot(name)
        markers, files, strings = ran_blocks(k, sets)
        self.assertEqual(b.markers(), markers, b.console().decode("cp437"))
        self.assertEqual(b.files_count(), files)
        self.assertEqual(b.buffers_count(), 7)
        self.assertEqual(b.slots()[0], k)
        self.assertEqual(b.strings(), strings or None)
        self.no_errors(b)
        return b

    def test_keys_choose_a_block(self):
        for name, k in [("digit", 3), ("letter", 11), ("updown", 3), ("enter", 3), ("typeahead", 3), ("ignored", 1),
                        ("timeout", 3), ("t0", 2), ("midnight", 2)]:
            with self.subTest(case=name):
                b = self.check_choice(name, k)
                self.assertEqual(b.lines()[-1], "BOOTMUX: block %d, Block %d" % (k, k))

    def test_menu_on_screen(self):
        b = self.boot("digit")
        rows = b.menu_rows()
        at = [r for r, (text, _) in enumerate(rows) if "BOOTMUX: choose a block" in text]
        self.assertEqual(len(at), 1, rows)
        menu = rows[at[0] + 1:at[0] + 6]
        self.assertEqual([t for t, _ in menu], [" 1  Block 1", " 2  Block 2  (default)", " 3  Block 3",
                                                "F5: skip the start-up, F8: step by step",
                                                "Key 1-3, or Up/Down and Enter: 2"])
        self.assertEqual([a for _, a in menu], [0x07, 0x70, 0x07, 0x07, 0x07])   # the default highlighted
        letters = self.boot("letter").console().decode("cp437")
        self.assertIn("\rKey 1-9, A-C, or Up/Down and Enter: 1\rKey 1-9, A-C, or Up/Down and Enter: B"
                      "\r\nBOOTMUX: block 11, Block 11\r\n", letters)

    def test_countdown(self):
        b = self.boot("midnight")
        text = b.console().decode("cp437")
        counts = [int(n) for n in re.findall(r"Enter: 2 in (\d+) s", text)]
        self.assertEqual(counts, [5, 4, 3, 2, 1], "every second shown, across midnight")
        self.assertLess(b.word(0x46C) + b.word(0x46E) * 0x10000, 18 * 60, "the BIOS clock passed midnight")
        # The driver reads the tick count and leaves the BIOS's midnight flag to DOS, which counts the day.
        days = [datetime.datetime.strptime(re.search(rb"Current date is \w+ ([\d-]+)", self.boot(n).machine.a.get(
            "DATE.TXT")).group(1).decode(), "%m-%d-%Y") for n in ("t0", "midnight")]
        self.assertEqual(days[1] - days[0], datetime.timedelta(days=1))
        self.assertNotIn(MENU, self.boot("t0").console(), "/T:0: no menu")
        self.assertEqual(re.findall(r"Enter: 3 in (\d+) s", self.boot("timeout").console().decode("cp437")), ["1"])
        enter = self.boot("enter").console().decode("cp437")
        self.assertIn("Enter: 3 in 30 s", enter)

    def test_titles_as_written(self):
        b = self.boot("titles")
        text = b.console().decode("cp437")
        self.assertIn("BOOTMUX: choose a block\r\n 1  mIxEd Case\r\n 2    blanks  inside\r\n"
                      " 3  a, b, c; d=e  (default)\r\n 4  two, no blank\r\n", text)
        self.assertEqual(b.lines()[-1], "BOOTMUX: block 4, two, no blank")
        self.assertEqual(b.files_count(), 12)
        self.no_errors(b)

    def test_bad_options(self):
        b = self.boot("badopts")
        self.assertEqual(b.lines()[:3], ["BOOTMUX: option /X ignored: not known",
                                         "BOOTMUX: option /T:abc ignored: bad value",
                                         "BOOTMUX: no block 7 for /D, block 1 is the default"])
        self.check_choice("badopts", 1)

    def test_no_end_line(self):
        b = self.boot("noend")
        self.assertEqual(b.lines(), ["BOOTMUX: no END line, the last block runs to the end of the file",
                                     "BOOTMUX: block 2, Block 2"])
        self.assertEqual(b.markers(), ["HEAD", "COMMON", "B2", "TAIL", "COM I2"])
        self.assertEqual(b.strings(), ["COMMON=yes", "BLK=b2"])
        self.no_errors(b)

    def test_no_header(self):
        b = self.boot("noheader")
        self.assertEqual(b.lines(), ["BOOTMUX: no blocks, selection 0",
                                     "BOOTMUX: line 9: SET string without = left out"])
        self.assertEqual(b.markers(), ["COMMON", "TAIL"])
        self.assertEqual(b.slots()[0], 0)
        self.assertEqual(b.strings(), ["ONE=1"])
        self.assertEqual(b.files_count(), 14)
        self.no_errors(b)

    def test_prescan_lines_in_blocks(self):
        b = self.boot("prescan")
        self.assertEqual(b.markers(), ["X2", "B1"], "XMAEM.SYS ran in the pre-scan, before any driver")
        warned = [l for l in b.lines() if "line 4" in l or "line 7" in l or "line 8" in l]
        self.assertEqual(len(warned), 3, b.lines())
        self.assertEqual(b.buffers_count(), 40, "the chosen block's BUFFERS= ran again")
        self.no_errors(b)

    def test_second_instance(self):
        b = self.boot("second")
        self.assertIn("BOOTMUX: already loaded, this line does nothing", b.lines())
        self.check_choice("second", 1)
        self.assertEqual([d[0] for d in b.devmarks()].count("BOOTMUX"), 1)
        self.assertEqual(b.devices().count("BOOTMUX$"), 1)

    def test_dos_messages_keep_their_line_numbers(self):
        b = self.boot("lineno")
        line = Run.boots["lineno"].config.index("BOGUS2=1") + 1
        errors = re.findall(rb"Error in CONFIG.SYS line (\d+)", b.console())
        self.assertEqual(errors, [b"%d" % line], b.console().decode("cp437"))
        self.assertEqual(b.markers(), ran_blocks(2)[0])

    def test_blocks_past_the_fourteenth(self):
        b = self.check_choice("many", 14, sets=False)
        self.assertIn("BOOTMUX: 16 blocks; those past the 14th never run", b.lines())
        text = b.console().decode("cp437")
        self.assertIn(" 9  Block 9\r\n A  Block 10\r\n B  Block 11\r\n C  Block 12\r\n D  Block 13  (default)\r\n"
                      " E  Block 14\r\nF5: skip the start-up, F8: step by step\r\n\rKey 1-9, A-E, or Up/Down and Enter: D", text)
        self.assertNotIn("Block 15", text)

    def test_mismatching_buffer_changes_nothing(self):
        for name, why in [("swap_own", "BOOTMUX: line 5 is not a BOOTMUX.SYS line as DOS has it; nothing changed"),
                          ("swap_blank", "BOOTMUX: DOS's copy of line 7 differs from the file; nothing changed")]:
            with self.subTest(case=name):
                b = self.boot(name)
                self.assertEqual(b.lines(), [why])
                # DOS ran every line as it read them: all blocks, and its errors for the directive lines.
                self.assertEqual(b.markers(), ["HEAD", "COMMON", "B1", "B2", "TAIL", "COM I1", "COM I2"])
                self.assertIn(b"Bad or missing BOOTMUX", b.console())
                self.assertIn(b"Bad or missing BOOTMUX", b.last_screen, "the screen shows what port E9h got")
                self.assertEqual(b.slots(), (0, 0, 0))
                self.assertNotIn("BOOTMUX", [d[0] for d in b.devmarks()], "the driver unloaded")
                self.assertNotIn("BOOTMUX$", b.devices())

    def test_commands_above_the_driver(self):
        b = self.boot("above")
        self.assertEqual(b.lines(), ["BOOTMUX: block 2, Block 2"], b.console().decode("cp437"))
        self.assertEqual(b.markers(), ran_blocks(2)[0])

    def test_size_limit(self):
        for size, end in SIZES:
            with self.subTest(size=size, end=end):
                b = self.boot("size%d_%d" % (size, len(end)))
                if size <= 65520:
                    self.check_choice(b.name, 1)
                else:
                    self.assertEqual(b.lines(), ["BOOTMUX: A:\\CONFIG.SYS is too large; nothing changed"])
                    self.assertEqual(b.markers(), ["HEAD", "COMMON", "B1", "B2", "TAIL", "COM I1", "COM I2"])
                    self.assertEqual(b.slots(), (0, 0, 0))

    def test_line_skipped_by_comment_changes_nothing(self):
        for name in ("commentlf", "commentlf_last"):
            with self.subTest(case=name):
                b = self.boot(name)
                self.assertEqual(b.lines(), ["BOOTMUX: DOS's copy of line 10 differs from the file; nothing changed"])
                # DOS runs the file as it read it: every block, line 11 (b) skipped with line 10.
                self.assertEqual(b.markers(), ["HEAD", "COMMON", "A", "C", "TAIL"])
                self.assertIn(b"Bad or missing BOOTMUX", b.console())
                self.assertEqual(b.slots(), (0, 0, 0))
                self.assertNotIn("BOOTMUX$", b.devices())

    def test_freedos_kernel_steps_aside(self):
        if "freedos" not in Run.boots:
            self.skipTest("no FreeDOS image")
        b = self.boot("freedos")
        self.assertIn("BOOTMUX: the FreeDOS kernel has a menu of its own (MENU); nothing changed", b.lines())
        self.assertEqual(b.slots(), (0, 0, 0))
        self.assertNotIn("BOOTMUX$", b.devices(), "the driver unloaded")
        self.assertIn("B1", b.markers())

    def test_resident_part(self):
        b = self.boot("noheader")   # a one-string list: ONE=1
        [(name, seg, paras)] = [d for d in b.devmarks() if d[0] == "BOOTMUX"]
        resident = resident_code()
        self.assertLessEqual(resident, 64)
        self.assertEqual(b.slots()[1:], (seg, resident), "the list right behind the resident code")
        self.assertEqual(paras, (resident + len("ONE=1") + 2 + 15) // 16, "nothing else stays")
        self.assertIn("BOOTMUX$", b.devices())

    def check_step(self, name, markers, files):
        b = self.boot(name)
        self.assertEqual(b.markers(), markers, b.console().decode("cp437"))
        self.assertEqual(b.files_count(), files)
        self.no_errors(b)
        return b

    def test_step_mode(self):
        """A block whose driver hangs the PC starts with F8 and N for that line."""
        ran = ["HEAD", "COMMON", "B2", "TAIL", "COM I2", "COM sel2"]
        for name, markers, files in [("step", ran, 12), ("step_t0", ran, 12),
                                     ("step_esc", ["HEAD", "B2", "TAIL", "COM I2", "COM sel2"], 12),
                                     ("step_f5", ["HEAD", "COMMON", "B2", "COM sel2"], 9)]:
            with self.subTest(case=name):
                b = self.check_step(name, markers, files)
                self.assertIn("BOOTMUX: block 2, Block 2, step by step", b.lines())
                env = b.machine.a.get("SET.TXT").decode("cp437").split("\r\n")
                self.assertIn("BOOTMUX=2", env)
                self.assertEqual(env[-3:], ["BLK=b2", "TAIL=end", ""], "the block's strings, whatever the answers")
        text = self.boot("step").console().decode("cp437")
        self.assertIn("Block 2, step by step\r\nDEVICE=A:\\MARK.SYS common [Y,N]? Y\r\nFILES=9 [Y,N]? Y\r\n"
                      "DEVICE=A:\\MARK.SYS b2 [Y,N]? Y\r\nDEVICE=A:\\HANG.SYS [Y,N]? N\r\n", text)
        self.assertIn("INSTALL=A:\\MARK.COM i2 [Y,N]? Y\r\n", text)
        self.assertIn("[Y,N]? Y\r\nBOOTMUX: every later line runs, without a question\r\n",
                      self.boot("step_esc").console().decode("cp437"))
        self.assertIn("DEVICE=A:\\HANG.SYS [Y,N]? N\r\nBOOTMUX: no later line runs\r\n",
                      self.boot("step_f5").console().decode("cp437"))
        self.assertNotIn(MENU, self.boot("step_t0").console(), "/T:0: no menu")

    def test_skip(self):
        b = self.check_step("skip", ["HEAD", "COM skipped"], 8)
        self.assertEqual(b.lines()[-1], "BOOTMUX: start-up skipped, DOS runs no further line of CONFIG.SYS")
        self.assertIn("Key 1-2, or Up/Down and Enter: F5\r\n", b.console().decode("cp437"))
        env = b.machine.a.get("SET.TXT").decode("cp437").split("\r\n")
        self.assertEqual(env[-3:], ["BOOTMUX=0", "BOOTSKIP=F5", ""], "no SET string of the file")

    def test_locked(self):
        b = self.check_choice("locked", 2)
        self.assertNotIn(b"F5", b.console())
        self.assertNotIn(b"step by step", b.console())

    def test_ctrl_break_at_the_menu(self):
        b = self.check_choice("ctrlbreak", 3)
        text = b.console().decode("cp437")
        self.assertNotIn("^C", text)
        self.assertNotIn(b"^C", b.last_screen)
        self.assertIn("\rKey 1-3, or Up/Down and Enter: 2" + " " * 8 + "\rKey 1-3, or Up/Down and Enter: 2\r", text,
                      "the countdown stopped")

    def test_envlift_after_the_driver(self):
        b = self.boot("envlift")
        self.assertEqual(b.markers()[-3:], ["COM sel2", "COM blk", "COM mixed"])
        env = b.machine.a.get("SET.TXT").decode("cp437").split("\r\n")
        self.assertEqual(env[-6:], ["BOOTMUX=2", "COMMON=yes", "BLK=b2", "TAIL=end", "MIXED=Kept.As.Written", ""])
        self.assertEqual(b.slots(), (0, 0, 0), "ENVLIFT took the slots")


if __name__ == "__main__":
    if why_skip():
        suite.skip(why_skip())
    unittest.main(verbosity=2)
