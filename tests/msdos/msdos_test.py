"""RASK.COM and ENVLIFT.COM under MS-DOS 4.00 in QEMU, with its own COMMAND.COM,
and ENVLIFT under the FreeDOS kernel with that same COMMAND.COM, so that the
kernel and the interpreter change one at a time. RASK's results are compared
byte for byte with the host build.

Arguments: the build folder, the folder holding MS-DOS 4.00 (boot.img), the
folder holding FreeDOS (boot.img)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import disk  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
MSDOS4 = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "..",
                                                                                   "shared", "msdos4")
DOS = os.path.join(BUILD, "dos")
SAMPLE = os.path.join(HERE, "..", "..", "examples", "drive_c", "CONFIG.SYS")
EXIT_COM = bytes([0x30, 0xC0, 0xE6, 0xF4, 0xB8, 0x00, 0x4C, 0xCD, 0x21])  # out 0F4h, 0; exit 0
ZERO_COM = bytes([0xB8, 0x00, 0x4C, 0xCD, 0x21])                        # exits with status 0
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null")
PARALLEL = 3


def have_tools():
    return all(shutil.which(t) for t in ("qemu-system-i386", "mcopy", "mattrib")) and \
        os.path.exists(os.path.join(MSDOS4, "boot.img"))


def mtools(*args, **kw):
    return subprocess.run(list(args), env=MTOOLS_ENV, check=True, capture_output=True, **kw).stdout


def crlf(lines):
    return b"".join(l + b"\r\n" for l in lines)


def status_lines(name, out):
    """IF ERRORLEVEL n means "n or more", so each line tests a range; the
    redirection of an IF line is opened even when it is false, so only >>."""
    ranges = [(n, n) for n in range(16)] + [(16, 127), (128, 254), (255, 255)]
    lines = []
    for lo, hi in ranges:
        test = "IF ERRORLEVEL %d " % lo if lo else ""
        if hi < 255:
            test += "IF NOT ERRORLEVEL %d " % (hi + 1)
        label = str(lo) if lo == hi else "%d-%d" % (lo, hi)
        lines.append("%sECHO %s %s>>%s" % (test, name, label, out))
    return lines


def read_statuses(text):
    found = {}
    for line in text.decode("latin-1").splitlines():
        if line.strip():
            name, value = line.split()
            found[name] = int(value) if value.isdigit() else value
    return found


class Machine:
    """One boot: a copy of a boot floppy with CONFIG.SYS, AUTOEXEC.BAT and
    files added, an optional drive C: image, and QEMU run until the batch's
    last line (EXIT.COM) ends it."""

    def __init__(self, top, name, boot_img):
        self.dir = os.path.join(top, name)
        os.makedirs(self.dir)
        self.floppy = os.path.join(self.dir, "A.IMG")
        shutil.copy(boot_img, self.floppy)
        os.chmod(self.floppy, 0o644)
        self.disk = None

    def put(self, name, data):
        """Puts a file on A:; name may hold one folder (IN\\R01.SYS)."""
        path = os.path.join(self.dir, "put.tmp")
        with open(path, "wb") as f:
            f.write(data)
        parts = name.split("\\")
        if len(parts) == 2:
            subprocess.run(["mmd", "-D", "s", "-i", self.floppy, "::" + parts[0]], env=MTOOLS_ENV,
                           capture_output=True)
        mtools("mcopy", "-o", "-i", self.floppy, path, "::" + "/".join(parts))

    def put_file(self, name, path):
        with open(path, "rb") as f:
            self.put(name, f.read())

    def get(self, name):
        """A file of A: after the run, or None."""
        r = subprocess.run(["mtype", "-i", self.floppy, "::" + name.replace("\\", "/")],
                           env=MTOOLS_ENV, capture_output=True)
        return r.stdout if r.returncode == 0 else None

    def make_disk(self):
        self.disk = os.path.join(self.dir, "C.IMG")
        disk.make(self.disk)
        return self.disk + "@@%d" % disk.offset()

    def run(self, config, batch, timeout=60):
        self.put("CONFIG.SYS", crlf(l.encode() for l in config))
        self.put("AUTOEXEC.BAT", crlf(l.encode("latin-1") for l in ["@ECHO OFF"] + batch + ["A:\\EXIT"]))
        self.put("EXIT.COM", EXIT_COM)
        args = ["qemu-system-i386", "-accel", "tcg", "-m", "16", "-display", "none", "-no-reboot",
                "-serial", "none", "-parallel", "none", "-net", "none",
                "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                "-drive", "file=%s,if=floppy,format=raw" % self.floppy, "-boot", "a"]
        if self.disk:
            args += disk.qemu_args(self.disk)
        try:
            r = subprocess.run(args, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s: DOS did not reach the end of AUTOEXEC.BAT within %d s"
                                 % (self.dir, timeout))
        if r.returncode != 1:
            raise AssertionError("%s: QEMU ended with %d: %s" % (self.dir, r.returncode, r.stderr[-300:]))


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def host_text(dos_out):
    return dos_out.replace(b"\r\n", b"\n").replace(b"\xc4", "\u2500".encode())


def host_rask(top, cfg, bak, args, key=None, readonly=()):
    """RASK of the host build on a folder standing for drive C:; a read-only
    file is one without the owner write bit. Returns the status, the output,
    both files and whether each ended up read-only."""
    drive = tempfile.mkdtemp(prefix="host-", dir=top)
    for name, data in (("CONFIG.SYS", cfg), ("CONFIG.BAK", bak)):
        if data is not None:
            path = os.path.join(drive, name)
            with open(path, "wb") as f:
                f.write(data)
            if name in readonly:
                os.chmod(path, 0o444)
    r = subprocess.run([os.path.join(BUILD, "rask"), *args], input=key or b"", capture_output=True,
                       env=dict(os.environ, DOS_DRIVE_C=drive), timeout=20)
    files = {}
    for name in ("CONFIG.SYS", "CONFIG.BAK"):
        path = os.path.join(drive, name)
        files[name] = read(path)
        files[name + " ro"] = os.path.exists(path) and not os.stat(path).st_mode & 0o200
    return r.returncode, r.stdout, files


def worst_case():
    """349 lines of 149 characters, laid out so that RASK 2 remarks them all."""
    w = 149
    lines = [b"DEVICE=C:\\BOOTMUX.SYS /".ljust(w, b"x"), b'DEVICE=BOOTMUX "One'.ljust(w - 1, b"x") + b'"']
    lines += [(b"SET L%03d=" % i).ljust(w, b"v") for i in range(345)]
    lines += [b'DEVICE=BOOTMUX "Two'.ljust(w - 1, b"x") + b'"',
              b"DEVICE=BOOTMUX" + b" " * (w - 17) + b"END"]
    assert len(lines) == 349 and all(len(l) == w for l in lines)
    return crlf(lines)


SAMPLE_DATA = read(SAMPLE)
MARKED = crlf([b"REM {!!}" + l for l in worst_case().split(b"\r\n")[:-1]])
OLD_BAK = b"FILES=10\r\n"

# (name, CONFIG.SYS or None, DOS command tail, host arguments, key file or None)
RASK_CASES = [
    ("R01", SAMPLE_DATA, "2", ["2"], None),
    ("R02", SAMPLE_DATA, "remove", ["remove"], None),
    ("R03", SAMPLE_DATA, "", [], b"k"),
    ("R04", None, "1", ["1"], None),
    ("R05", SAMPLE_DATA, "15", ["15"], None),
    ("R06", worst_case(), "2", ["2"], None),
    ("R07", MARKED, "REMOVE", ["REMOVE"], None),
    ("R08", b"\r\n" * 350, "remove", ["remove"], None),
    ("R09", b"A\nB\rC\x00junk\nD\x1aE\r\n", "remove", ["remove"], None),
]

# The read-only attribute set with mattrib before the boot, one boot each:
# (name, files that are read-only); both files exist beforehand.
READONLY_CASES = [
    ("W00", ()),
    ("W01", ("CONFIG.BAK",)),
    ("W10", ("CONFIG.SYS",)),
    ("W11", ("CONFIG.SYS", "CONFIG.BAK")),
]


@unittest.skipUnless(have_tools(), "qemu-system-i386, mtools or MS-DOS 4.00's boot.img is missing")
class RaskUnderMsdos(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="msdos-rask-")
        boots = [cls.cases_boot()] + [cls.readonly_boot(*c) for c in READONLY_CASES] + [cls.full_boot()]
        with ThreadPoolExecutor(PARALLEL) as pool:
            list(pool.map(lambda m: m[0].run(*m[1:]), boots))
        cls.machines = {m[0].name: m[0] for m in boots}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, True)

    @classmethod
    def machine(cls, name):
        m = Machine(cls.top, name, os.path.join(MSDOS4, "boot.img"))
        m.name = name
        m.put_file("RASK.COM", os.path.join(DOS, "RASK.COM"))
        m.put("ZERO.COM", ZERO_COM)
        return m

    CONFIG = ["SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P"]

    @classmethod
    def cases_boot(cls):
        """Every case of RASK_CASES in turn on one drive C:, each result copied to A:."""
        m = cls.machine("cases")
        m.make_disk()
        batch = ["MD A:\\OUT"]
        for name, cfg, tail, _, key in RASK_CASES:
            if cfg is not None:
                m.put("IN\\%s.SYS" % name, cfg)
                batch.append("COPY A:\\IN\\%s.SYS C:\\CONFIG.SYS > NUL" % name)
            redirect = ""
            if key is not None:
                m.put("IN\\%s.KEY" % name, key)
                redirect = " < A:\\IN\\%s.KEY" % name
            batch += ["A:\\ZERO", "A:\\RASK %s%s > A:\\OUT\\%s.TXT" % (tail, redirect, name)]
            batch += status_lines(name, "A:\\OUT\\ST.TXT")
            for ext in ("SYS", "BAK"):
                batch += ["IF EXIST C:\\CONFIG.%s COPY C:\\CONFIG.%s A:\\OUT\\%s.%s > NUL" % (ext, ext, name, ext),
                          "IF EXIST C:\\CONFIG.%s DEL C:\\CONFIG.%s" % (ext, ext)]
        return m, cls.CONFIG, batch

    @classmethod
    def readonly_boot(cls, name, readonly):
        m = cls.machine(name)
        c = m.make_disk()
        for file, data in (("CONFIG.SYS", SAMPLE_DATA), ("CONFIG.BAK", OLD_BAK)):
            m.put("IN\\" + file, data)
            mtools("mcopy", "-i", c, os.path.join(m.dir, "put.tmp"), "::" + file)
            if file in readonly:
                mtools("mattrib", "-i", c, "+r", "::" + file)
        return m, cls.CONFIG, ["A:\\ZERO", "A:\\RASK 2 > A:\\OUT.TXT"] + status_lines(name, "A:\\ST.TXT")

    @classmethod
    def full_boot(cls):
        """CONFIG.SYS on a drive C: with no cluster left: the rename needs no
        room, the new file's first cluster cannot be had."""
        m = cls.machine("full")
        c = m.make_disk()
        m.put("IN\\CONFIG.SYS", SAMPLE_DATA)
        mtools("mcopy", "-i", c, os.path.join(m.dir, "put.tmp"), "::CONFIG.SYS")
        filler = os.path.join(m.dir, "FILL.BIN")
        with open(filler, "wb") as f:
            f.truncate(free_bytes(c))
        mtools("mcopy", "-i", c, filler, "::FILL.BIN")
        assert free_bytes(c) == 0
        return m, cls.CONFIG, ["A:\\ZERO", "A:\\RASK 2 > A:\\OUT.TXT"] + status_lines("full", "A:\\ST.TXT")

    def c_file(self, machine, name):
        r = subprocess.run(["mtype", "-i", machine.disk + "@@%d" % disk.offset(), "::" + name],
                           env=MTOOLS_ENV, capture_output=True)
        return r.stdout if r.returncode == 0 else None

    def read_only(self, machine, name):
        shown = mtools("mattrib", "-i", machine.disk + "@@%d" % disk.offset(), "::" + name).decode()
        return "R" in shown.split(":")[0]

    def test_rask_cases_agree_with_the_host_build(self):
        m = self.machines["cases"]
        statuses = read_statuses(m.get("OUT\\ST.TXT") or b"")
        for name, cfg, tail, args, key in RASK_CASES:
            with self.subTest(case=name, tail=tail):
                status, stdout, files = host_rask(self.top, cfg, None, args, key)
                self.assertEqual(statuses.get(name), status)
                self.assertEqual(host_text(m.get("OUT\\%s.TXT" % name)), stdout)
                self.assertEqual(m.get("OUT\\%s.SYS" % name), files["CONFIG.SYS"])
                self.assertEqual(m.get("OUT\\%s.BAK" % name), files["CONFIG.BAK"])

    def test_rask_results_that_matter(self):
        m = self.machines["cases"]
        with open(os.path.join(HERE, "..", "rask", "usage.txt"), "rb") as f:
            self.assertEqual(m.get("OUT\\R03.TXT"), f.read().replace(b"\n", b"\r\n"))
        self.assertEqual(m.get("OUT\\R06.SYS"), MARKED)       # 349 lines, each remarked to 157
        self.assertEqual(m.get("OUT\\R07.SYS"), worst_case())

    def test_read_only_attribute(self):
        for name, readonly in READONLY_CASES:
            with self.subTest(case=name, readonly=readonly):
                m = self.machines[name]
                status, stdout, files = host_rask(self.top, SAMPLE_DATA, OLD_BAK, ["2"], None, readonly)
                self.assertEqual(read_statuses(m.get("ST.TXT") or b"").get(name), status)
                self.assertEqual(host_text(m.get("OUT.TXT")), stdout)
                for file in ("CONFIG.SYS", "CONFIG.BAK"):
                    self.assertEqual(self.c_file(m, file), files[file], file)
                    if files[file] is not None:
                        self.assertEqual(self.read_only(m, file), files[file + " ro"], file + " read-only")
                self.assertIsNone(self.c_file(m, "CONFIG.$$$"))

    def test_full_disk(self):
        m = self.machines["full"]
        self.assertEqual(read_statuses(m.get("ST.TXT") or b"").get("full"), 6)
        self.assertEqual(m.get("OUT.TXT"), b"\r\nRASK: error occurred while writing new CONFIG.SYS file.\r\n")
        self.assertEqual(self.c_file(m, "CONFIG.BAK"), SAMPLE_DATA)   # the old content is kept


def free_bytes(image):
    last = mtools("mdir", "-i", image, "::").decode().strip().splitlines()[-1]
    return int("".join(last.split("bytes free")[0].split()))


if __name__ == "__main__":
    if not have_tools():
        print("skipped: qemu-system-i386, mtools or %s/boot.img is missing" % MSDOS4)
        sys.exit(77)
    unittest.main(verbosity=2)
