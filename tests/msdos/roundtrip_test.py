"""The whole system on a PC that boots MS-DOS 4.00 from C:, through real
restarts of one machine: the CONFIG.SYS and AUTOEXEC.BAT of the package's
README.TXT exactly as printed there (its AUTOEXEC.BAT is the one of
ENVLIFT.TXT), the shipped BOOTMUX.SYS, ENVLIFT.COM and RASK.COM, and
small stand-ins for the drivers and programs those files name.

  boot 0: drive A: is the package's floppy image as the build wrote it;
          the README's commands that install the programs are typed; the
          user's CONFIG.SYS and AUTOEXEC.BAT are written; Ctrl+Alt+Del.
  boot 1: the menu; key 2; only block 2 ran; ENVLIFT put BOOTMUX=2 and the
          SET strings; the batch took block 2's branch. The README's first
          command (RASK 2) is typed, then Ctrl+Alt+Del.
  boot 2: no menu (the driver line is a remark now); block 2's lines alone
          ran, and no error for a DEVICE=BOOTMUX line (the SET line after
          END is a remark too); BOOTMUX=0 and status 0; the "no selection"
          branch. RASK REMOVE is typed, then Ctrl+Alt+Del.
  boot 3: the menu again; key 3 takes block 3.

At the end C:\\CONFIG.SYS is the original byte for byte, C:\\CONFIG.BAK the
marked file and nothing else is left on C:. No boot shows a line that is
not expected (the screen is polled all along). The same round trip runs
with a read-only C:\\CONFIG.BAK, where RASK warns and leaves it alone.

Arguments: the build folder (--not-built when the DOS programs are not
built), then the folder holding MS-DOS 4.00. Status 77 (skipped) when
something it needs is missing, BOOTMUX.SYS and the floppy image included."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
from suite import BUILD, HERE, MSDOS4  # noqa: E402  (reads the arguments)
import suite  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "package"))
import disk  # noqa: E402
import dosmachine as dm  # noqa: E402
import pc as pcs  # noqa: E402
from autoexec_test import says, worked_batch  # noqa: E402

PKG = os.path.join(BUILD, "dos", "pkg")
BIN = os.path.join(PKG, "BIN")
DOC = os.path.join(PKG, "DOC", "RASK")
IMAGE = os.path.join(BUILD, "dos", "RASK.IMG")   # the package's floppy, as the build writes it
OUT = "C:\\TEST\\BOOTS.TXT"
# What the test adds after the batch of the manuals: what DOS's tables
# and the environment hold at the end of each boot.
PROBE_LINES = ["C:\\TEST\\PROBE >> " + OUT, "SET >> " + OUT]
TITLES = ["Plain DOS", "Network", "Games"]
CHOSEN = {n: "BOOTMUX: block %d, %s" % (n, t) for n, t in enumerate(TITLES, 1)}   # the driver's line
OLD_BAK = b"FILES=10\r\n"
BEFORE_AUTOEXEC = ["@ECHO OFF", "PROMPT $P$G"]   # the PC before the programs are installed
WARNING = "RASK: unable to create CONFIG.BAK file."   # when CONFIG.BAK is read-only
# Lines that would mean that something went wrong at boot.
ERRORS = re.compile(r"bad or missing|error|unrecognized|bad command|not found|invalid|non-system|warning|"
                    r"insufficient|abort, retry", re.I)


def why_skip():
    return suite.why_skip([os.path.join(MSDOS4, n) for n in ("IO.SYS", "MSDOS.SYS", "COMMAND.COM", "MSBOOT.BIN")] +
                          [os.path.join(BIN, n) for n in ("RASK.COM", "ENVLIFT.COM", "BOOTMUX.SYS")] +
                          [os.path.join(DOC, n) for n in ("README.TXT", "ENVLIFT.TXT")] + [IMAGE])


def doc(name):
    with open(os.path.join(DOC, name), "rb") as f:
        return f.read().decode("cp437").replace("\r\n", "\n")


def indented(text, first, last):
    """The example from the indented line that starts with FIRST to the
    next one that starts with LAST, without its indent."""
    m = re.search(r"^    %s[^\n]*\n.*?^    %s[^\n]*\n" % (re.escape(first), re.escape(last)), text, re.S | re.M)
    assert m, "no example from %r to %r" % (first, last)
    return [line[4:] for line in m.group(0).splitlines()]


def section(text, number):
    m = re.search(r"^%d\. [^\n]*\n(.*?)(?=^\d+\. |\Z)" % number, text, re.S | re.M)
    assert m, "no section %d" % number
    return m.group(1)


class Docs:
    """The examples of README.TXT, as the package ships it."""

    def __init__(self):
        readme = doc("README.TXT")
        self.config = indented(readme, "DEVICE=C:\\RASK\\BIN\\BOOTMUX.SYS", "SHELL=")
        self.autoexec = worked_batch(readme)
        self.envlift_autoexec = worked_batch(doc("ENVLIFT.TXT"))
        self.shows = section(readme, 3)
        self.install = re.findall(r"^    (\S[^\n]*)$", section(readme, 1), re.M)
        optimiser = section(readme, 4)
        self.commands = re.findall(r"^    (RASK [^\n]*)$", optimiser, re.M)
        self.no_selection = re.search(r"^    (No boot selection[^\n]*)$", optimiser, re.M).group(1)
        self.prompt = re.search(r"^    (\[2\] C:\\>)$", self.shows, re.M).group(1)
        self.menu = indented(self.shows, "BOOTMUX: choose a block", "Key ")
        self.chosen = indented(self.shows, "Key ", "BOOTMUX: block ")[-2:]


def stand_ins(docs, workdir):
    """{DOS path: bytes} of everything the two files name but the system's
    own files and the three programs (the README's commands copy those):
    a marker driver that stays in DOS's device chain for each driver, a
    line-printing program for each program."""
    files = {}
    for line in docs.config:
        m = re.match(r"DEVICE=(C:\\\S+)", line)
        if not m:
            continue
        path = m.group(1)
        name = os.path.basename(path.replace("\\", "/"))
        if name == "BOOTMUX.SYS":
            continue
        out = os.path.join(workdir, name)
        dev = ("MK" + name.split(".")[0])[:8].ljust(8)
        subprocess.run(["nasm", "-f", "bin", "-DNAME='%s'" % dev, "-o", out, os.path.join(HERE, "STANDIN.asm")],
                       check=True)
        files[path] = disk.read(out)
    for path in re.findall(r"(?:^|\s)(C:\\[A-Z]+\\[A-Z]+)$", "\n".join(docs.autoexec), re.M):
        name = path.split("\\")[-1]
        if name != "ENVLIFT":
            files[path + ".COM"] = says(name.lower() + " ran")
    for name in ("PROBE",):
        out = os.path.join(workdir, name + ".COM")
        subprocess.run(["nasm", "-f", "bin", "-o", out, os.path.join(HERE, name + ".asm")], check=True)
        files["C:\\TEST\\%s.COM" % name] = disk.read(out)
    return files


def host_rask(workdir, config, *runs):
    """CONFIG.SYS after each run of the host build on the same file."""
    drive = tempfile.mkdtemp(dir=workdir)
    with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
        f.write(config)
    out = []
    for args in runs:
        r = subprocess.run([os.path.join(BUILD, "rask"), *args.split()], capture_output=True,
                           env=dict(os.environ, DOS_DRIVE_C=drive), timeout=20)
        assert r.returncode == 0, r
        out.append(disk.read(os.path.join(drive, "CONFIG.SYS")))
    return out


def last_line(lines):
    shown = [l for l in lines if l.strip()]
    return shown[-1] if shown else ""


class Boot:
    """What one boot showed and left."""

    def __init__(self):
        self.menu = []       # the screen lines seen before the key was pressed
        self.seen = []       # every screen line seen in this boot
        self.reached = False  # the batch ended at its prompt
        self.screen = []     # the screen then
        self.config = None   # C:\CONFIG.SYS and C:\CONFIG.BAK after the typed command
        self.backup = None
        self.typed_ok = False


class RoundTrip:
    """One PC, one C:, an installing boot and three more; the results are
    kept for the checks."""

    def __init__(self, top, name, docs, read_only_bak):
        self.workdir = os.path.join(top, name)
        os.makedirs(self.workdir)
        self.docs = docs
        self.read_only_bak = read_only_bak
        path = os.path.join(self.workdir, "C.IMG")
        self.c = dm.Fat(path, disk.make(path, system=MSDOS4))
        for folder in ("DOS", "NET", "GAMES", "TEMP", "TEST"):
            self.c.mkdir(folder)
        for dos_path, data in stand_ins(docs, self.workdir).items():
            self.c.put(dos_path[3:], data)
        self.c.put("AUTOEXEC.BAT", dm.dos_text(BEFORE_AUTOEXEC))
        self.original = dm.dos_text(docs.config)
        self.package = dm.floppy(IMAGE, os.path.join(self.workdir, "A.IMG"))
        self.install = Boot()
        self.boots = [Boot() for _ in range(3)]
        self.failure = None
        self.pc = pcs.PC(self.workdir, path, disk.CYLINDERS, floppy=self.package.path)

    def command(self, prompt, text):
        """Types TEXT at PROMPT; True once the next prompt shows."""
        self.pc.type(text + "\n")
        typed = prompt + text
        return self.pc.wait_for(lambda lines: typed in lines and last_line(lines) == prompt
                                and lines.index(typed) < max(i for i, l in enumerate(lines) if l == prompt),
                                30) is not None

    def boot(self, b, key, prompt, command):
        """Waits for the menu and presses KEY (none: no menu is awaited),
        waits for PROMPT, types COMMAND and waits for the next prompt."""
        if key:
            # The titles and the prompt under them: the screen may be read between the two.
            titles = lambda lines: all(any(t in l for l in lines) for t in TITLES) and \
                any(l.startswith("Key ") for l in lines)   # noqa: E731
            if not self.pc.wait_for(titles, 30):
                b.seen = list(self.pc.seen)
                raise RuntimeError("no menu:\n" + "\n".join(b.seen))
            b.menu = list(self.pc.seen)
            self.pc.press(key)
        b.screen = self.pc.wait_for(lambda lines: last_line(lines) == prompt, 60) or []
        b.reached = bool(b.screen)
        if b.reached and command:
            b.typed_ok = self.command(prompt, command)
            b.config, b.backup = self.c.get("CONFIG.SYS"), self.c.get("CONFIG.BAK")
        b.seen = list(self.pc.seen)

    def set_up(self):
        """The installing boot: the README's commands typed at the prompt,
        then the two files written (the user's editor) and drive A: emptied."""
        b = self.install
        b.reached = self.pc.wait_for(lambda lines: last_line(lines) == "C:\\>", 30) is not None
        b.typed_ok = b.reached and all(self.command("C:\\>", c) for c in self.docs.install)
        b.seen = list(self.pc.seen)
        if not b.typed_ok:
            raise RuntimeError("installing:\n" + "\n".join(b.seen))
        self.c.put("CONFIG.SYS", self.original)
        self.c.put("AUTOEXEC.BAT", dm.dos_text(self.docs.autoexec + PROBE_LINES))
        if self.read_only_bak:
            self.c.put("CONFIG.BAK", OLD_BAK, read_only=True)
        self.names = self.c.names()
        self.pc.eject()

    def run(self):
        steps = [("2", "[2] C:\\>", self.docs.commands[0]),
                 (None, "[0] C:\\>", self.docs.commands[1]),
                 ("3", "[3] C:\\>", None)]
        try:
            self.pc.start()
            self.set_up()
            for i, (b, step) in enumerate(zip(self.boots, steps)):
                if not self.pc.restart():
                    raise RuntimeError("Ctrl+Alt+Del did not restart the PC")
                try:
                    self.boot(b, *step)
                except RuntimeError as e:
                    raise RuntimeError("boot %d: %s" % (i + 1, e))
                if not b.reached:
                    raise RuntimeError("boot %d did not reach its prompt:\n%s" % (i + 1, "\n".join(b.seen)))
        except Exception as e:   # noqa: BLE001  (reported by the checks)
            self.failure = "%s: %s" % (type(e).__name__, e)
        finally:
            self.pc.stop()

    def reports(self):
        """Per boot: the probe's lines, then the environment's."""
        text = (self.c.get("TEST\\BOOTS.TXT") or b"").decode("latin-1")
        return [r.strip("\r\n").split("\r\n") for r in re.split(r"(?m)^(?=FILES=)", text) if r]


class Run:
    top = None
    docs = None
    trips = {}


def setUpModule():
    if why_skip():
        return
    Run.top = tempfile.mkdtemp(prefix="roundtrip-")
    Run.docs = Docs()
    Run.trips = {"plain": RoundTrip(Run.top, "plain", Run.docs, False),
                 "read_only_bak": RoundTrip(Run.top, "robak", Run.docs, True)}
    threads = [threading.Thread(target=t.run) for t in Run.trips.values()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def tearDownModule():
    if Run.top:
        shutil.rmtree(Run.top, True)


def devices(report):
    return sorted(l[len("DEVICE="):].strip() for l in report if l.startswith("DEVICE=MK"))


@unittest.skipIf(why_skip(), why_skip())
class DocsAsPrinted(unittest.TestCase):
    def test_the_readme_autoexec_is_the_one_of_envlift_txt(self):
        self.assertEqual(Run.docs.autoexec, Run.docs.envlift_autoexec)
        self.assertEqual(Run.docs.commands, ["RASK 2", "RASK REMOVE"])
        self.assertEqual(Run.docs.install, ["MD C:\\RASK", "MD C:\\RASK\\BIN", "COPY A:\\BIN\\*.* C:\\RASK\\BIN"])
        self.assertEqual(Run.docs.chosen[-1], CHOSEN[2])


@unittest.skipIf(why_skip(), why_skip())
class RoundTripFromC(unittest.TestCase):
    BLOCK = {1: ("MKANSI", 20, ["EDITOR=EDLIN"]), 2: ("MKNET", 30, ["NETDIR=C:\\NET"]),
             3: ("MKSOUND", 40, ["SOUND=C:\\Games"])}
    COMMON_SET = ["TEMP=C:\\TEMP"]
    TAIL_SET = ["DIRCMD=/P"]   # a SET line after END: every block gets it

    def each(self, check):
        for name, trip in Run.trips.items():
            with self.subTest(trip=name):
                self.assertIsNone(trip.failure)
                check(trip)

    def check_screen(self, trip, n, expected, required=()):
        """Every line of boot N is a BIOS line, a line of the menu seen
        before the key, or one of EXPECTED, and none is an error; the
        REQUIRED lines were all seen."""
        b = trip.boots[n]
        for line in required:
            self.assertIn(line, b.seen, "boot %d" % (n + 1))
        # The menu's last line counts down ("...: 1 in 10 s"); the key ends the
        # count. That line is rewritten in place, so a poll may catch it half
        # rewritten: after its start, digits and the count's letters alone.
        counting = [m.group(1) for m in (re.match(r"(.*: )\S+ in \d+ s$", l) for l in b.menu) if m]
        self.assertEqual(bool(counting), bool(b.menu), "the menu counts down")
        for line in b.seen:
            self.assertIsNone(ERRORS.search(line), "boot %d showed %r" % (n + 1, line))
            if pcs.bios_line(line) or line in b.menu or \
                    any(line.startswith(c) and re.fullmatch(r"[0-9ins ]*", line[len(c):]) for c in counting):
                continue
            # A line caught while it was being written or typed is a start of one.
            self.assertTrue(any(e.startswith(line) for e in expected),
                            "boot %d showed %r:\n%s" % (n + 1, line, "\n".join(b.seen)))

    def check_block(self, report, block, selection, listed):
        marker, files, _ = self.BLOCK[block]
        self.assertEqual(sorted(devices(report)), sorted(["MKMOUSE", marker]), "the common part and the block ran")
        self.assertIn("FILES=%d" % files, report)
        self.assertIn("BREAK=ON", report, "the lines after END ran")
        env = [l for l in report if "=" in l and not l.startswith(("FILES=", "BUFFERS=", "BREAK=", "DEVICE="))]
        self.assertEqual(env, ["COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\RASK\\BIN", "BOOTMUX=%d" % selection]
                         + listed + ["PROMPT=[%d] $P$G" % selection])

    def test_boot_0_the_readme_commands_install_the_programs(self):
        def check(trip):
            built = sorted(os.listdir(BIN))
            self.assertEqual(built, ["BOOTMUX.SYS", "ENVLIFT.COM", "RASK.COM"])
            self.assertEqual(trip.c.names("RASK\\BIN"), built)
            for name in built:
                self.assertEqual(trip.c.get("RASK\\BIN\\" + name), disk.read(os.path.join(BIN, name)), name)
            for line in trip.install.seen:
                self.assertIsNone(ERRORS.search(line), "the installing boot showed %r" % line)
        self.each(check)

    def test_boot_1_menu_key_2_block_2_and_its_branch(self):
        def check(trip):
            b = trip.boots[0]
            for number, title in enumerate(TITLES, 1):
                self.assertTrue(any(str(number) in l and title in l for l in b.menu), "menu: %s" % title)
            # The screens of the README, as printed.
            self.assertTrue(set(Run.docs.menu) <= set(b.menu), "the menu:\n" + "\n".join(b.menu))
            i = b.screen.index(Run.docs.chosen[0])
            self.assertEqual(b.screen[i:i + 2], Run.docs.chosen)
            report = trip.reports()[0]
            self.check_block(report, 2, 2, self.COMMON_SET + self.BLOCK[2][2] + self.TAIL_SET)
            warn = [WARNING] if trip.read_only_bak else []
            branch = [CHOSEN[2], "startnet ran", "netstat ran"]
            self.check_screen(trip, 0, branch + [Run.docs.prompt, Run.docs.prompt + "RASK 2"] + warn, branch + warn)
            self.assertTrue(b.typed_ok)
        self.each(check)

    def test_boot_2_no_menu_block_2_alone_no_selection(self):
        def check(trip):
            b = trip.boots[1]
            self.assertFalse(any(t in l for l in b.seen for t in TITLES), "a menu was shown")
            self.check_block(trip.reports()[1], 2, 0, [])
            warn = [WARNING] if trip.read_only_bak else []
            self.check_screen(trip, 1, [Run.docs.no_selection, "[0] C:\\>", "[0] C:\\>RASK REMOVE"] + warn,
                              [Run.docs.no_selection] + warn)
            self.assertTrue(b.typed_ok)
            # The driver's own device is in the chain when its line ran, and only then.
            chains = [set(l for l in r if l.startswith("DEVICE=") and not l.startswith("DEVICE=MK"))
                      for r in trip.reports()]
            self.assertEqual(len(chains[0] - chains[1]), 1)
            self.assertEqual((chains[1] - chains[0], chains[0]), (set(), chains[2]))
        self.each(check)

    def test_boot_3_menu_again_key_3_block_3(self):
        def check(trip):
            self.check_block(trip.reports()[2], 3, 3,
                             self.COMMON_SET + self.BLOCK[3][2] + self.TAIL_SET + ["BLASTER=A220 I5 D1"])
            self.check_screen(trip, 2, [CHOSEN[3], "[3] C:\\>"], [CHOSEN[3]])
            self.assertEqual(len(trip.reports()), 3)
        self.each(check)

    def test_files_after_rask_2_rask_remove(self):
        def check(trip):
            marked, back = host_rask(trip.workdir, trip.original, "2", "remove")
            self.assertEqual(back, trip.original)
            self.assertEqual(trip.boots[0].config, marked, "after RASK 2")
            self.assertEqual(trip.boots[1].config, trip.original, "after RASK REMOVE")
            self.assertEqual(trip.c.get("CONFIG.SYS"), trip.original)
            if trip.read_only_bak:
                self.assertEqual(trip.boots[0].backup, OLD_BAK)
                self.assertEqual((trip.c.get("CONFIG.BAK"), trip.c.read_only("CONFIG.BAK")), (OLD_BAK, True))
            else:
                self.assertEqual(trip.boots[0].backup, trip.original)
                self.assertEqual((trip.c.get("CONFIG.BAK"), trip.c.read_only("CONFIG.BAK")), (marked, False))
            self.assertFalse(trip.c.read_only("CONFIG.SYS"))
            self.assertEqual(trip.c.names(), sorted(set(trip.names) | {"CONFIG.BAK"}), "no stray file on C:")
        self.each(check)


if __name__ == "__main__":
    if why_skip():
        suite.skip(why_skip())
    unittest.main(verbosity=2)
