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
FREEDOS = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(MSDOS4, "..", "freedos")
DOS = os.path.join(BUILD, "dos")
SAMPLE = os.path.join(HERE, "..", "..", "examples", "drive_c", "CONFIG.SYS")
EXIT_COM = bytes([0x30, 0xC0, 0xE6, 0xF4, 0xB8, 0x00, 0x4C, 0xCD, 0x21])  # out 0F4h, 0; exit 0
ZERO_COM = bytes([0xB8, 0x00, 0x4C, 0xCD, 0x21])                        # exits with status 0
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null")
PARALLEL = 3


def have_tools():
    return all(shutil.which(t) for t in ("qemu-system-i386", "mcopy", "mattrib", "nasm")) and \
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



# The driver stand-in and the memory dump program of the QEMU harness.
TOOLS_ASM = os.environ.get("QEMU_TOOLS_ASM") or os.path.join(HERE, "..", "qemu")
LIST = b"TEMP=C:\\TMP\x00BOOTMUX=7\x00\x00"
BASE_ENV = ["PATH=", "COMSPEC=A:\\COMMAND.COM"]
PAD = "F=" + "x" * 117      # leaves /E:160 exactly the room of BOOTMUX=2, its NUL and the closing NUL

# (name, batch lines before ENVLIFT, dumped, status, environment afterwards).
# The cases run in this order in one boot, so each starts from the one before.
ENV_CASES = [
    ("E00", [], True, 0, BASE_ENV + ["BOOTMUX=0"]),       # no driver: the BIOS's handler in both slots
    ("E01", ["A:\\BOOTDRV 2"], False, 2, BASE_ENV + ["BOOTMUX=2"]),
    ("E02", ["A:\\BOOTDRV 3 A:\\LIST.BIN"], True, 3, BASE_ENV + ["TEMP=C:\\TMP", "BOOTMUX=7"]),
    ("E03", [], False, 0, BASE_ENV + ["TEMP=C:\\TMP", "BOOTMUX=0"]),      # a second run
    ("E04", ["A:\\BOOTDRV -1"], False, 255, BASE_ENV + ["TEMP=C:\\TMP", "BOOTMUX=-1"]),
    ("E05", ["A:\\BOOTDRV 258"], False, 2, BASE_ENV + ["TEMP=C:\\TMP", "BOOTMUX=258"]),
]
# /E:160: an entry that fills the environment to its last byte, then one
# that does not fit, which leaves the old entry where it was.
SMALL_CASES = [
    ("F01", ["SET " + PAD, "A:\\BOOTDRV 2"], True, 2, BASE_ENV + [PAD, "BOOTMUX=2"]),
    ("F02", ["A:\\BOOTDRV 258"], True, 2, BASE_ENV + [PAD, "BOOTMUX=2"]),
]


def nasm(asm, out):
    subprocess.run(["nasm", "-f", "bin", "-o", out, asm], check=True)


class Memory:
    """One MiB of real-mode memory as MEMDUMP wrote it."""

    def __init__(self, data):
        self.data = data

    def word(self, seg, off):
        return int.from_bytes(self.data[seg * 16 + off:seg * 16 + off + 2], "little")

    def vectors(self):
        return self.data[:0x400]

    def interpreter(self):
        return self.word(0, 0xBA)

    def psp(self):
        return self.data[self.interpreter() * 16:][:256]

    def environment(self):
        seg = self.word(self.interpreter(), 0x2C)
        return self.data[seg * 16:][:self.word(seg - 1, 3) * 16]

    def arena(self, first):
        """(segment, header) of every arena header from the first to the 'Z'."""
        chain, seg = [], first
        while len(chain) < 1000:
            header = self.data[seg * 16:seg * 16 + 16]
            chain.append((seg, header[:5]))
            if header[:1] != b"M":
                break
            seg += self.word(seg, 3) + 1
        return chain


def read_dump(data):
    assert data[:8] == b"MEMDUMP1" and len(data) == 16 + 2 * 0x100000, "not a MEMDUMP file with two images"
    own, first = int.from_bytes(data[8:10], "little"), int.from_bytes(data[10:12], "little")
    return own, first, Memory(data[16:16 + 0x100000]), Memory(data[16 + 0x100000:])


def host_envlift(top, before):
    """The host build run on a copy of the memory image taken before ENVLIFT."""
    image = tempfile.mktemp(prefix="mem-", dir=top)
    with open(image, "wb") as f:
        f.write(before.data)
    r = subprocess.run([os.path.join(BUILD, "envlift")], env=dict(os.environ, DOS_MEMORY=image),
                       capture_output=True, timeout=20)
    return r.returncode, Memory(read(image))


class EnvliftCases:
    """ENVLIFT run by the permanent COMMAND.COM of MS-DOS 4.00 from AUTOEXEC.BAT;
    a subclass names the boot floppy (and so the kernel)."""
    KERNEL = None
    CONFIG = []

    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="envlift-%s-" % cls.KERNEL)
        tools = os.path.join(cls.top, "tools")
        os.makedirs(tools)
        for t in ("BOOTDRV", "MEMDUMP"):
            nasm(os.path.join(TOOLS_ASM, t + ".asm"), os.path.join(tools, t + ".COM"))
        boots = [cls.boot("big", "/E:1024", ENV_CASES, tools), cls.boot("small", "/E:160", SMALL_CASES, tools)]
        with ThreadPoolExecutor(PARALLEL) as pool:
            list(pool.map(lambda b: b[0].run(*b[1:]), boots))
        cls.machines = {"big": boots[0][0], "small": boots[1][0]}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, True)

    @classmethod
    def boot(cls, name, env_size, cases, tools):
        m = Machine(cls.top, name, cls.boot_image())
        cls.prepare(m)
        m.make_disk()      # room for the memory dumps
        for f in ("BOOTDRV.COM", "MEMDUMP.COM"):
            m.put_file(f, os.path.join(tools, f))
        m.put_file("ENVLIFT.COM", os.path.join(DOS, "ENVLIFT.COM"))
        m.put("LIST.BIN", LIST)
        batch = []
        for case, before, dumped, _, _ in cases:
            batch += before
            batch.append("A:\\MEMDUMP C:\\%s.BIN A:\\ENVLIFT.COM" % case if dumped else "A:\\ENVLIFT")
            batch += status_lines(case, "A:\\ST.TXT") + ["SET > A:\\%s.ENV" % case]
        config = cls.CONFIG + ["SHELL=A:\\COMMAND.COM A:\\ %s /P" % env_size]
        return m, config, batch

    def dump(self, machine, case):
        r = subprocess.run(["mtype", "-i", "%s@@%d" % (machine.disk, disk.offset()), "::%s.BIN" % case],
                           env=MTOOLS_ENV, capture_output=True)
        self.assertEqual(r.returncode, 0, "no memory dump of " + case)
        return read_dump(r.stdout)

    def test_statuses_and_environments(self):
        for machine, cases in (("big", ENV_CASES), ("small", SMALL_CASES)):
            m = self.machines[machine]
            statuses = read_statuses(m.get("ST.TXT") or b"")
            for case, _, _, status, env in cases:
                with self.subTest(case=case):
                    self.assertEqual(statuses.get(case), status)
                    self.assertEqual((m.get(case + ".ENV") or b"").decode("latin-1").split("\r\n"), env + [""])

    def test_memory_but_the_environment_and_the_slots_unchanged(self):
        for machine, cases in (("big", ENV_CASES), ("small", SMALL_CASES)):
            for case, _, dumped, status, _ in cases:
                if not dumped:
                    continue
                with self.subTest(case=case):
                    own, first, before, after = self.dump(self.machines[machine], case)
                    # DOS sets vector 22h to the return address into the parent at
                    # every EXEC; ENVLIFT's parent here is MEMDUMP, not COMMAND.COM.
                    vectors, vectors_after = bytearray(before.vectors()), bytearray(after.vectors())
                    vectors_after[0x88:0x8C] = vectors[0x88:0x8C]
                    if before.data[0x2C0:0x2C4] != before.data[0x2C4:0x2C8]:
                        vectors[0x2C0:0x2C8] = bytes(8)        # the driver's slots are consumed
                    self.assertEqual(vectors_after, vectors)
                    self.assertEqual(after.psp(), before.psp())
                    # The arena up to MEMDUMP's own block is as it was; ENVLIFT kept nothing.
                    chain, chain_after = before.arena(first), after.arena(first)
                    kept = [h for h in chain if h[0] < own]
                    self.assertEqual(chain_after[:len(kept)], kept)
                    self.assertEqual(chain_after[-1][1][:1], b"Z")
                    for seg, header in chain_after[len(kept):]:
                        self.assertIn(int.from_bytes(header[1:3], "little"), (0, own), "block %04X" % seg)
                    # The environment and the slots as the host build makes them from the same memory.
                    host_status, host = host_envlift(self.top, before)
                    self.assertEqual(host_status, status)
                    self.assertEqual(after.environment(), host.environment())
                    self.assertEqual(vectors_after, host.vectors())

    def test_small_environment_is_filled_to_its_last_byte(self):
        _, _, before, after = self.dump(self.machines["small"], "F01")
        env = before.environment()
        self.assertEqual(len(env), 160)
        self.assertEqual(len(env) - env.index(b"\x00\x00") - 1, len("BOOTMUX=2") + 2)
        self.assertTrue(after.environment().endswith(b"BOOTMUX=2\x00\x00"))


@unittest.skipUnless(have_tools(), "qemu-system-i386, mtools or MS-DOS 4.00's boot.img is missing")
class EnvliftUnderMsdos(EnvliftCases, unittest.TestCase):
    KERNEL = "msdos"

    @classmethod
    def boot_image(cls):
        return os.path.join(MSDOS4, "boot.img")

    @classmethod
    def prepare(cls, m):
        pass


@unittest.skipUnless(have_tools() and os.path.exists(os.path.join(FREEDOS, "boot.img")),
                     "FreeDOS's boot.img is missing")
class EnvliftUnderFreedosKernel(EnvliftCases, unittest.TestCase):
    """The FreeDOS kernel with MS-DOS 4.00's COMMAND.COM as its shell."""
    KERNEL = "freedos"
    CONFIG = ["VERSION=4.0"]

    @classmethod
    def boot_image(cls):
        return os.path.join(FREEDOS, "boot.img")

    @classmethod
    def prepare(cls, m):
        m.put_file("COMMAND.COM", os.path.join(MSDOS4, "COMMAND.COM"))


def free_bytes(image):
    last = mtools("mdir", "-i", image, "::").decode().strip().splitlines()[-1]
    return int("".join(last.split("bytes free")[0].split()))


if __name__ == "__main__":
    if not have_tools():
        print("skipped: qemu-system-i386, mtools or %s/boot.img is missing" % MSDOS4)
        sys.exit(77)
    unittest.main(verbosity=2)
