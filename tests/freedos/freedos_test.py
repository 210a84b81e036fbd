"""RASK.COM and ENVLIFT.COM on a real DOS: the FreeDOS kernel and FreeCOM,
booted headless in QEMU.

RASK runs on drive C:, a FAT16 hard disk, where the read-only attribute is
real and a disk can be full; every case is checked byte for byte against
the host build on the same files. ENVLIFT runs from AUTOEXEC.BAT under both
builds of FreeCOM; MEMDUMP takes the first MiB of memory before and after
each run, so the host build can be run on the very same memory image and
must agree with the DOS run on every byte of the vector table and the
interpreter's memory, and nothing but the slots and the environment may
change there."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
NOT_BUILT = BUILD == "--not-built"   # what CMake passes when the DOS programs are not built
BUILD = os.path.abspath(BUILD)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "qemu"))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
import dosmachine as dm  # noqa: E402
sys.path.insert(0, os.path.join(HERE, ".."))
from skipped import skip  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from rask_inputs import MARKED, SAMPLE_DATA, TAIL, TAIL_MARKED, table_end, worst_case  # noqa: E402

# The programs as shipped: the BIN folder of the DOS package, unpacked from its ZIP.
DOS = os.path.join(BUILD, "dos", "pkg", "BIN")
PLAIN_SHELL = os.path.join(dm.FREEDOS, "plain", "COMMAND.COM")


def why_skip():
    if NOT_BUILT:
        return "the DOS programs are not built (WATCOM is not set)"
    missing = dm.missing_tools()
    if missing:
        return "missing: " + " ".join(missing)
    for f in (os.path.join(dm.FREEDOS, "boot.img"), PLAIN_SHELL,
              os.path.join(DOS, "RASK.COM"), os.path.join(DOS, "ENVLIFT.COM")):
        if not os.path.exists(f):
            return "missing: " + f
    return None


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def host_text(dos_out):
    return dos_out.replace(b"\r\n", b"\n").replace(b"\xc4", "\u2500".encode())


def status_of(st):
    return None if not st else int(st.split()[0])


# ---------------------------------------------------------------- RASK cases

OLD_BAK = b"older\r\n"
FULL_WRITE = (b"\nRASK: error occurred while writing new CONFIG.SYS file.\n"
              b"\nRASK: your CONFIG.SYS file is unchanged.\n")
FULL_DATA = (b"X" * 41 + b"\r\n") * 100   # 4,300 bytes: more than eight 512-byte parts

# (name, CONFIG.SYS or None, DOS command tail, host arguments, key file), all in one boot
RASK_CASES = [
    ("R01", SAMPLE_DATA, "2", ["2"], None),
    ("R02", SAMPLE_DATA, "remove", ["remove"], None),
    ("R03", SAMPLE_DATA, "", [], b"k"),
    ("R04", SAMPLE_DATA, "", [], b""),
    ("R05", None, "1", ["1"], None),
    ("R06", b"A\r\n" + b"x" * 150 + b"\r\n", "remove", ["remove"], None),
    ("R07", b"\r\n" * 350, "remove", ["remove"], None),
    ("R08", worst_case(), "2", ["2"], None),
    ("R09", MARKED, "REMOVE", ["REMOVE"], None),
    ("R10", MARKED, "1", ["1"], None),
    ("R11", SAMPLE_DATA, '"3"  extra', ["3", "extra"], None),
    ("R12", SAMPLE_DATA, "4", ["4"], None),
    ("R13", b"A\nB\rC\x00junk\nD\x1aE\r\n", "remove", ["remove"], None),
    ("R14", b"DEVICE=BOOTMUX.SYS\r\nREM {!!}REM {!!}X\r\n", "1", ["1"], None),
    ("R15", SAMPLE_DATA, "/?", ["/?"], b"k"),   # the help switch: the usage screen
    ("R16", TAIL, "1", ["1"], None),
]



def memory_cases():
    """RASK run by LOWMEM in a segment of so many paragraphs: from well
    below the least that RASK works with to well above it (DOS may put the
    copy of the environment in the same block), in the form of RASK_CASES
    with LOWMEM's arguments for the tail. Each must give the host build's
    result, or the memory message with status 3 and nothing changed."""
    least = (table_end(BUILD) + 32) // 16 + 1   # its stack pointer a few words above the table
    return [("M%02d" % i, data, "%d A:\\RASK.COM %s" % (least + d, arg), [arg], None)
            for i, (d, data, arg) in enumerate([(-300, worst_case(), "2"), (30, worst_case(), "2"),
                                                (60, worst_case(), "2"), (90, worst_case(), "2"),
                                                (300, worst_case(), "2"), (90, MARKED, "remove")])]


MEMORY_MSG = b"\nRASK: not enough memory for your CONFIG.SYS file...\n"

# (name, files at the start {name: (bytes, read-only)}, runs [(DOS tail, host arguments)],
#  bytes left free on the disk or None), each on a C: of its own
RASK_DISKS = [
    ("ro_sys", {"CONFIG.SYS": (SAMPLE_DATA, True)}, [("2", ["2"]), ("remove", ["remove"])], None),
    ("ro_sys_bak", {"CONFIG.SYS": (SAMPLE_DATA, True), "CONFIG.BAK": (OLD_BAK, False)},
     [("remove", ["remove"])], None),
    ("ro_bak", {"CONFIG.SYS": (SAMPLE_DATA, False), "CONFIG.BAK": (OLD_BAK, True)},
     [("2", ["2"])], None),
    ("ro_both", {"CONFIG.SYS": (SAMPLE_DATA, True), "CONFIG.BAK": (OLD_BAK, True)},
     [("remove", ["remove"]), ("2", ["2"])], None),
    # Room for the first 4,096 bytes only: the disk fills in the last 512-byte
    # part, which a buffer of that size writes out at the close, so status 255;
    # with room for 2,048 it fills before, so 6. CONFIG.SYS stays as it was.
    ("full_at_close", {"CONFIG.SYS": (FULL_DATA, False)}, [("remove", ["remove"])], 4096),
    ("full_early", {"CONFIG.SYS": (FULL_DATA, False)}, [("remove", ["remove"])], 2048),
    ("full", {"CONFIG.SYS": (FULL_DATA, False)}, [("remove", ["remove"])], 0),
    ("full_sample", {"CONFIG.SYS": (SAMPLE_DATA, False)}, [("2", ["2"])], 0),
    # No room but the old CONFIG.BAK's, which goes first: enough for the new file.
    ("full_bak", {"CONFIG.SYS": (FULL_DATA, False), "CONFIG.BAK": (FULL_DATA, False)},
     [("remove", ["remove"])], 0),
]
DISK_RUNS = {name: runs for name, _, runs, _ in RASK_DISKS}
FILLER = "FILLER.BIN"

# ------------------------------------------------------------- ENVLIFT cases

NO_DRIVER = None
INSTALLED = "installed"   # the driver ran from CONFIG.SYS (INSTALL=), as at a real boot
KEPT = "kept"             # the slots hold what the case before left there
# (name, driver, how ENVLIFT is run, its status, the last entries of the
#  environment after it). The driver is NO_DRIVER, INSTALLED or (selection,
#  list or None) for BOOTDRV run from the batch just before; a list given as
#  bytes is handed over as it is and ends at offset FFFFh of its segment.
#  "exec": MEMDUMP runs ENVLIFT between its two images; "direct": the batch
#  runs it, between two MEMDUMP runs; "help": as "exec", with /?. Its output
#  goes to OUT\name.TXT.
ENV_CASES = [
    ("E01", NO_DRIVER, "exec", 0, ["BOOTMUX=0"]),   # the slots hold the BIOS's dummy vector
    ("E02", (2, None), "exec", 2, ["BOOTMUX=2"]),
    ("E03", NO_DRIVER, "exec", 0, ["BOOTMUX=0"]),   # a second run: the slots were cleared
    ("E04", (3, ["TEMP=C:\\TMP", "BOOTMUX=7"]), "exec", 3, ["TEMP=C:\\TMP", "BOOTMUX=7"]),
    ("E05", (-1, []), "exec", 255, ["BOOTMUX=-1"]),
    ("E06", (258, ["LONG=" + "l" * 75, "Q=1"]), "exec", 2, ["BOOTMUX=258", "Q=1"]),   # 80: skipped
    ("E07", (5, ["X=1"]), "direct", 5, ["BOOTMUX=5", "X=1"]),
    ("E08", (6, b"A=1\0B=2"), "exec", 6, ["BOOTMUX=6", "A=1"]),   # B=2 has no NUL before the end
    ("E09", (4, ["Y=1"]), "help", 0, ["BOOTMUX=6", "A=1"]),   # nothing changes
    ("E10", KEPT, "exec", 4, ["BOOTMUX=4", "Y=1"]),           # the hand-off was kept for it
]
ENVLIFT_HELP = b"ENVLIFT v1.00: sets BOOTMUX=n from BOOTMUX.SYS; exit status n\r\n"
# What ENVLIFT says of each case (nothing when all fit), as DOS writes it.
NOT_SET = b"ENVLIFT: enlarge the environment (SHELL=... /E:n) to set %s\r\n"
SAID = {"E09": ENVLIFT_HELP, "F02": NOT_SET % b"BOOTMUX"}
USER_VAR = "TEMP=C:\\OLD"   # set before the cases; E04's list replaces it

# /E:160, FreeCOM's own entries and FILL: room is left for BOOTMUX=1 and its
# NUL exactly, and BOOTMUX=12 then does not fit.
SMALL_ENV = 160
FREECOM_ENV = ["PATH=.", "COMSPEC=A:\\COMMAND.COM"]
ROOM = SMALL_ENV - sum(len(e) + 1 for e in FREECOM_ENV) - 1   # the closing NUL
FILL = "FILL=" + "f" * (ROOM - len("FILL=") - 1 - len("BOOTMUX=1") - 1)
INSTALL = "INSTALL=A:\\BOOTDRV.COM 1"   # in CONFIG.SYS of the /E:160 boots
FULL_CASES = [
    ("F01", INSTALLED, "exec", 1, [FILL, "BOOTMUX=1"]),    # fits exactly
    ("F02", (12, None), "exec", 12, [FILL, "BOOTMUX=1"]),  # does not fit: nothing changes
]
SHELLS = {"xms": None, "plain": PLAIN_SHELL}
VECTOR_22H = (0x88, 0x8C)   # EXEC points it at the parent's return address
SLOTS = (0x2C0, 0x2C8)
MIB = 1 << 20


def word(mem, seg, off=0):
    return struct.unpack_from("<H", mem, seg * 16 + off)[0]


class Dump:
    """A MEMDUMP file: the header, the image before and, when MEMDUMP ran a
    program, the image after it."""

    def __init__(self, data):
        assert data[:8] == b"MEMDUMP1", data[:16]
        self.psp, self.first_mcb = struct.unpack_from("<HH", data, 8)
        self.before = data[16:16 + MIB]
        self.after = data[16 + MIB:16 + 2 * MIB] or None
        self.shell = self.psp
        for _ in range(32):
            parent = word(self.before, self.shell, 0x16)
            if parent == self.shell:
                break
            self.shell = parent
        env = word(self.before, self.shell, 0x2C)
        if env == 0:
            env = word(self.before, self.shell - 1, 1) + word(self.before, self.shell - 1, 3) + 1
        self.env = (env * 16, env * 16 + word(self.before, env - 1, 3) * 16)

    def shell_memory(self):
        """The vector table and every memory block of the interpreter, arena headers included."""
        regions = [(0, 0x400)]
        seg = self.first_mcb
        while True:
            sig, owner, paras = self.before[seg * 16], word(self.before, seg, 1), word(self.before, seg, 3)
            if owner == self.shell:
                regions.append((seg * 16, (seg + 1 + paras) * 16))
            if sig != ord("M"):
                return regions
            seg += paras + 1


def entries(mem, env):
    """The environment's strings, up to the empty one."""
    out, at = [], env[0]
    while at < env[1] and mem[at]:
        end = mem.index(b"\0", at)
        out.append(mem[at:end].decode("latin-1"))
        at = end + 1
    return out


def changes(a, b, regions, ignored):
    """Addresses (linear, hex) in REGIONS but not in IGNORED where A and B differ."""
    out = []
    for lo, hi in regions:
        if a[lo:hi] == b[lo:hi]:
            continue
        for at in range(lo, hi):
            if a[at] != b[at] and not any(i <= at < j for i, j in ignored):
                out.append("%05X" % at)
    return out


def driver_list(strings):
    return b"".join(s.encode("latin-1") + b"\0" for s in strings) + b"\0"


# ------------------------------------------------------------------- boots

class Run:
    """Everything booted for this test file, shared by the test classes."""
    top = None
    rask = None
    disks = {}
    envlift = {}


def programs(top):
    out = {"RASK.COM": os.path.join(DOS, "RASK.COM"), "ENVLIFT.COM": os.path.join(DOS, "ENVLIFT.COM")}
    for name in ("BOOTDRV", "MEMDUMP", "LOWMEM"):
        out[name + ".COM"] = dm.assemble(name, top)
    return out


def shell_config(env_size=1024):
    return ["SHELL=A:\\COMMAND.COM A:\\ /E:%d /P" % env_size]


def errorlevel_line(out):
    """FreeCOM expands %ERRORLEVEL%: one line records the exact status in OUT."""
    return ["ECHO %%ERRORLEVEL%%>%s" % out]


# The batches below put their inputs on the machine m and record each exit
# status with status(file), so that a shell without %ERRORLEVEL% can run them too.

def rask_batch(m, cases, status=errorlevel_line, memory=()):
    """RASK on each of the cases, then LOWMEM on each of the memory cases."""
    m.a.mkdir("OUT")
    m.c.mkdir("IN")
    batch = ["C:", "CD \\"]
    for (name, cfg, tail, _, key), command in [(c, "A:\\RASK") for c in cases] + [(c, "A:\\LOWMEM") for c in memory]:
        if cfg is not None:
            m.c.put("IN\\%s.SYS" % name, cfg)
            batch.append("COPY /B IN\\%s.SYS CONFIG.SYS > NUL" % name)
        redirect = ""
        if key is not None:
            m.c.put("IN\\%s.KEY" % name, key)
            redirect = " < IN\\%s.KEY" % name
        batch.append("%s %s%s > A:\\OUT\\%s.TXT" % (command, tail, redirect, name))
        batch += status("A:\\OUT\\%s.ST" % name)
        for ext in ("SYS", "BAK"):
            batch += ["IF EXIST CONFIG.%s COPY /B CONFIG.%s A:\\OUT\\%s.%s > NUL" % (ext, ext, name, ext),
                      "IF EXIST CONFIG.%s DEL CONFIG.%s" % (ext, ext)]
    return batch


def disk_batch(m, files, runs, free, status=errorlevel_line):
    m.a.mkdir("OUT")
    for f, (data, ro) in files.items():
        m.c.put(f, data, read_only=ro)
    if free is not None:
        m.c.put(FILLER, b"\xf6" * (m.c.free_bytes() - free))
        assert m.c.free_bytes() == free
    batch = ["C:", "CD \\"]
    for i, (tail, _) in enumerate(runs):
        batch.append("A:\\RASK %s > A:\\OUT\\%d.TXT" % (tail, i))
        batch += status("A:\\OUT\\%d.ST" % i)
    return batch


def envlift_batch(m, cases, first, status=errorlevel_line):
    m.a.mkdir("OUT")
    m.a.mkdir("L")
    batch = list(first)
    for case, driver, how, _, _ in cases:
        if driver not in (NO_DRIVER, INSTALLED, KEPT):
            sel, strings = driver
            if strings is None:
                batch.append("A:\\BOOTDRV %d" % sel)
            elif isinstance(strings, bytes):
                m.a.put("L\\%s.LST" % case, strings)
                batch.append("A:\\BOOTDRV /E %d A:\\L\\%s.LST" % (sel, case))
            else:
                m.a.put("L\\%s.LST" % case, driver_list(strings))
                batch.append("A:\\BOOTDRV %d A:\\L\\%s.LST" % (sel, case))
        if how == "direct":
            batch += ["A:\\MEMDUMP C:\\%s.MEM" % case, "A:\\ENVLIFT > A:\\OUT\\%s.TXT" % case]
            batch += status("A:\\OUT\\%s.ST" % case)
            batch.append("A:\\MEMDUMP C:\\%sB.MEM" % case)
        else:
            batch.append("A:\\MEMDUMP C:\\%s.MEM A:\\ENVLIFT.COM%s > A:\\OUT\\%s.TXT"
                         % (case, " /?" if how == "help" else "", case))
            batch += status("A:\\OUT\\%s.ST" % case)
        batch.append("SET > A:\\OUT\\%s.SET" % case)
    return batch


def rask_machine(top, progs):
    m = dm.Machine(os.path.join(top, "rask"), programs=progs)
    batch = rask_batch(m, RASK_CASES, memory=memory_cases())
    return m, lambda: m.boot(shell_config(), batch)


def disk_machine(top, progs, name, files, runs, free):
    m = dm.Machine(os.path.join(top, name), programs=progs)
    batch = disk_batch(m, files, runs, free)
    return m, lambda: m.boot(shell_config(), batch)


def envlift_machine(top, progs, name, shell, config, cases, first):
    if shell:
        progs = dict(progs, **{"COMMAND.COM": shell})
    m = dm.Machine(os.path.join(top, name), programs=progs, hard_disk_mb=48)
    batch = envlift_batch(m, cases, first)
    return m, lambda: m.boot(config, batch, retry=True)   # CONFIG.SYS loads only the stand-in driver


def setUpModule():
    if why_skip():
        return
    Run.top = tempfile.mkdtemp(prefix="freedos-")
    progs = programs(Run.top)
    jobs = []
    Run.rask, job = rask_machine(Run.top, progs)
    jobs.append(job)
    for name, files, runs, free in RASK_DISKS:
        Run.disks[name], job = disk_machine(Run.top, progs, name, files, runs, free)
        jobs.append(job)
    for shell, path in SHELLS.items():
        for suffix, config, cases, first in (
                ("", shell_config(), ENV_CASES, ["SET " + USER_VAR]),
                ("_small", [INSTALL] + shell_config(SMALL_ENV), FULL_CASES, ["SET " + FILL])):
            Run.envlift[shell + suffix], job = envlift_machine(
                Run.top, progs, shell + suffix, path, config, cases, first)
            jobs.append(job)
    dm.boot_all(jobs)


def tearDownModule():
    if Run.top:
        shutil.rmtree(Run.top, True)


def boot_failure(m):
    return None if m.finished else \
        "the batch did not reach its end (QEMU status %r; None is the timeout)" % m.status


# -------------------------------------------------------------------- RASK

def check_memory_cases(test, top, out):
    """RASK with less memory (memory_cases, their outputs read by out(name,
    ext)) gives the host build's result or stops with its memory message,
    changing nothing: it stops well below the least it needs, works well
    above it, and never stops with more memory where it worked with less."""
    worked = []
    for name, cfg, tail, args, _ in memory_cases():
        with test.subTest(case=name, tail=tail):
            st = out(name, "ST")
            test.assertIsNotNone(st, "LOWMEM did not run")
            [(status, stdout)], left, _ = host_rask(top, {"CONFIG.SYS": (cfg, False)}, [(args, None)])
            got = (status_of(st), host_text(out(name, "TXT")), out(name, "SYS"), out(name, "BAK"))
            want = (status, stdout, left["CONFIG.SYS"][0], left["CONFIG.BAK"][0])
            test.assertIn(got, (want, (3, MEMORY_MSG, cfg, None)))
            worked.append(got == want)
    test.assertEqual(worked[:5], sorted(worked[:5]))
    test.assertEqual((worked[0], worked[4]), (False, True))


def host_rask(top, files, runs, free=None):
    """The host build on the same files: (status, output) of each run, then
    the files {name: (bytes, read-only)} and the names left in the folder."""
    drive = tempfile.mkdtemp(prefix="host-c-", dir=top)
    mounted = False
    try:
        if free is not None:
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", drive],
                              capture_output=True).returncode != 0:
                return None
            mounted = True
        for f, (data, ro) in files.items():
            with open(os.path.join(drive, f), "wb") as fh:
                fh.write(data)
            os.chmod(os.path.join(drive, f), 0o444 if ro else 0o644)
        if free is not None:
            st = os.statvfs(drive)
            with open(os.path.join(drive, FILLER), "wb") as fh:
                fh.write(b"\xf6" * (st.f_bavail * st.f_frsize - free))
        results = []
        for args, key in runs:
            r = subprocess.run([os.path.join(BUILD, "rask"), *args], input=key or b"", capture_output=True,
                               env=dict(os.environ, DOS_DRIVE_C=drive), timeout=20)
            results.append((r.returncode, r.stdout))
        left = {}
        for f in ("CONFIG.SYS", "CONFIG.BAK"):
            p = os.path.join(drive, f)
            if os.path.exists(p):
                left[f] = (read(p), not os.stat(p).st_mode & 0o200)
        names = sorted(n for n in os.listdir(drive) if n != FILLER)
        return results, left, names
    finally:
        if mounted:
            subprocess.run(["umount", drive])
        for f in os.listdir(drive):
            os.chmod(os.path.join(drive, f), 0o644)
        shutil.rmtree(drive, True)


@unittest.skipIf(why_skip(), why_skip())
class RaskOnFreedos(unittest.TestCase):
    def out(self, name, ext):
        return Run.rask.a.get("OUT\\%s.%s" % (name, ext))

    def test_rask_agrees_with_the_host_build(self):
        for name, cfg, tail, args, key in RASK_CASES:
            with self.subTest(case=name, tail=tail):
                st = self.out(name, "ST")
                self.assertIsNotNone(st, boot_failure(Run.rask) or "RASK.COM did not run")
                files = {} if cfg is None else {"CONFIG.SYS": (cfg, False)}
                [(status, stdout)], left, _ = host_rask(Run.top, files, [(args, key)])
                self.assertEqual(status_of(st), status)
                self.assertEqual(host_text(self.out(name, "TXT")), stdout)
                self.assertEqual(self.out(name, "SYS"), left.get("CONFIG.SYS", (None,))[0])
                self.assertEqual(self.out(name, "BAK"), left.get("CONFIG.BAK", (None,))[0])
        self.assertEqual(Run.rask.c.names(), ["IN"], "a file was left behind")

    def test_rask_results_that_matter(self):
        with open(os.path.join(HERE, "..", "rask", "usage.txt"), "rb") as f:
            usage = f.read().replace(b"\n", b"\r\n")
        self.assertEqual(self.out("R03", "TXT"), usage)
        self.assertEqual(self.out("R04", "TXT"), usage)
        self.assertEqual(self.out("R15", "TXT"), usage)
        self.assertEqual(status_of(self.out("R15", "ST")), 1)
        self.assertEqual(self.out("R02", "SYS"), SAMPLE_DATA)
        self.assertEqual(self.out("R02", "BAK"), SAMPLE_DATA)
        # The largest file: every line remarked to 157 characters, and back.
        self.assertEqual(self.out("R08", "SYS"), MARKED)
        self.assertEqual(self.out("R09", "SYS"), worst_case())
        self.assertEqual(status_of(self.out("R10", "ST")), 0)
        self.assertEqual(status_of(self.out("R07", "ST")), 3)
        self.assertEqual(self.out("R16", "SYS"), TAIL_MARKED)   # the SET line after END too

    def test_rask_with_less_memory(self):
        check_memory_cases(self, Run.top, self.out)

    def disk_results(self, name):
        m = Run.disks[name]
        results = []
        for i in range(len(DISK_RUNS[name])):
            st = m.a.get("OUT\\%d.ST" % i)
            self.assertIsNotNone(st, boot_failure(m) or "RASK.COM did not run")
            results.append((status_of(st), host_text(m.a.get("OUT\\%d.TXT" % i))))
        left = {f: (m.c.get(f), m.c.read_only(f)) for f in ("CONFIG.SYS", "CONFIG.BAK") if m.c.get(f) is not None}
        return results, left, [n for n in m.c.names() if n != FILLER]

    def test_read_only_files_and_full_disks_agree_with_the_host_build(self):
        for name, files, runs, free in RASK_DISKS:
            with self.subTest(case=name):
                dos = self.disk_results(name)
                host = host_rask(Run.top, files, [(args, None) for _, args in runs], free)
                if host is None:
                    self.skipTest("no tmpfs for the host's full disk (needs root)")
                self.assertEqual(dos, host)

    def test_read_only_and_full_disk_results_that_matter(self):
        warn = b"\nRASK: unable to create CONFIG.BAK file.\n"
        results, left, _ = self.disk_results("ro_both")
        self.assertEqual(results[0], (6, warn + b"\nRASK: unable to create new CONFIG.SYS file.\n"
                                         b"\nRASK: your CONFIG.SYS file is unchanged.\n"))
        self.assertEqual(left, {"CONFIG.SYS": (SAMPLE_DATA, True), "CONFIG.BAK": (OLD_BAK, True)})
        results, left, _ = self.disk_results("ro_bak")
        self.assertEqual(results, [(0, warn)])
        self.assertEqual(left["CONFIG.BAK"], (OLD_BAK, True))
        results, left, _ = self.disk_results("ro_sys")
        self.assertEqual(results, [(0, b""), (0, warn)])
        self.assertEqual(left["CONFIG.BAK"], (SAMPLE_DATA, True))   # the attribute moved with the file
        self.assertEqual(left["CONFIG.SYS"], (SAMPLE_DATA, False))
        for name, want, data in (("full_at_close", 255, FULL_DATA), ("full_early", 6, FULL_DATA),
                                 ("full", 6, FULL_DATA), ("full_sample", 6, SAMPLE_DATA)):
            results, left, names = self.disk_results(name)
            self.assertEqual(results, [(want, FULL_WRITE)])
            self.assertEqual(left, {"CONFIG.SYS": (data, False)})   # as it was, and no temporary file
            self.assertEqual(names, ["CONFIG.SYS"])
        results, left, _ = self.disk_results("full_bak")
        self.assertEqual(results, [(0, b"")])
        self.assertEqual(left, {"CONFIG.SYS": (FULL_DATA, False), "CONFIG.BAK": (FULL_DATA, False)})


# ----------------------------------------------------------------- ENVLIFT

def host_envlift(top, image, psp, how="exec"):
    path = os.path.join(top, "host-mem.img")
    with open(path, "wb") as f:
        f.write(image)
    args = ["/?"] if how == "help" else []
    r = subprocess.run([os.path.join(BUILD, "envlift"), *args], timeout=20, capture_output=True,
                       env=dict(os.environ, DOS_MEMORY=path, DOS_PSP="%04X" % psp))
    return r.returncode, read(path), r.stdout


@unittest.skipIf(why_skip(), why_skip())
class EnvliftUnderFreecom(unittest.TestCase):
    def each_case(self, check):
        """Calls CHECK(machine, shell, case, MEMDUMP images, status) for every case of
        every ENVLIFT boot, each in a subtest."""
        for machine, cases in (("", ENV_CASES), ("_small", FULL_CASES)):
            for shell in SHELLS:
                m = Run.envlift[shell + machine]
                for case in cases:
                    with self.subTest(shell=shell, case=case[0]):
                        data = m.c.get(case[0] + ".MEM")
                        st = m.a.get("OUT\\%s.ST" % case[0])
                        self.assertTrue(data and st, boot_failure(m) or "ENVLIFT did not run")
                        dump = Dump(data)
                        if case[2] == "direct":
                            dump.after = Dump(m.c.get(case[0] + "B.MEM")).before
                        check(m, shell, case, dump, status_of(st))

    def test_envlift_agrees_with_the_host_build(self):
        def check(m, shell, case, dump, status):
            host_status, host, said = host_envlift(Run.top, dump.before, dump.psp, case[2])
            self.assertEqual(status, host_status)
            self.assertEqual(host_text(m.a.get("OUT\\%s.TXT" % case[0])), said)
            self.assertEqual(entries(dump.after, dump.env), entries(host, dump.env))
            self.assertEqual(dump.after[SLOTS[0]:SLOTS[1]], host[SLOTS[0]:SLOTS[1]])
            if case[2] != "direct":   # taken before the shell ran again: every byte counts
                self.assertEqual(changes(host, dump.after, dump.shell_memory(), [VECTOR_22H]), [])
        self.each_case(check)

    def test_envlift_changes_only_the_slots_and_the_environment(self):
        def check(m, shell, case, dump, status):
            if case[2] == "help":
                self.assertEqual(changes(dump.before, dump.after, dump.shell_memory(), [VECTOR_22H]), [])
            if case[2] == "exec":
                memory = dump.shell_memory()
                self.assertEqual(changes(dump.before, dump.after, memory, [VECTOR_22H, SLOTS, dump.env]), [])
                self.assertNotEqual(changes(dump.before, dump.after, memory, [VECTOR_22H]), [],
                                    "the check sees what ENVLIFT changed")
        self.each_case(check)

    def test_envlift_results_that_matter(self):
        def check(m, shell, case, dump, status):
            name, driver, _, want_status, want_tail = case
            # The plain build leaves vector 2Eh at the kernel: ENVLIFT must find the shell another way.
            s = word(dump.before, 0, 0xBA)
            self.assertEqual(s == dump.shell, shell == "xms")
            self.assertEqual(dump.before[s * 16:s * 16 + 2] == b"\xcd\x20", shell == "xms")
            after = entries(dump.after, dump.env)
            self.assertEqual(status, want_status)
            self.assertEqual(after[-len(want_tail):], want_tail)
            shown = m.a.get("OUT\\%s.SET" % name).decode("latin-1").split("\r\n")[:-1]
            self.assertEqual(shown, after, "the shell sees the environment as ENVLIFT left it")
            # Without a driver both slots are left as they were, and by ENVLIFT /?; a driver's are cleared.
            slots = dump.before[SLOTS[0]:SLOTS[1]] if driver is NO_DRIVER or case[2] == "help" else bytes(8)
            self.assertEqual(m.a.get("OUT\\%s.TXT" % name), SAID.get(name, b""))
            if case[2] == "help":
                self.assertEqual(after, entries(dump.before, dump.env))
            self.assertEqual(dump.after[SLOTS[0]:SLOTS[1]], slots)
            if name == "E01":
                self.assertEqual(slots, bytes.fromhex("53ff00f0") * 2)
            if name == "E04":
                self.assertNotIn(USER_VAR, after)
            if name == "E08":   # the driver's pointer: B=2 ends at offset FFFFh
                seg, off = word(dump.before, 0, 0x2C6), word(dump.before, 0, 0x2C4)
                self.assertEqual(dump.before[seg * 16 + off:seg * 16 + 0x10000], b"A=1\0B=2")
            if name == "F01":
                self.assertEqual(dump.env[1] - dump.env[0], SMALL_ENV)
                self.assertEqual(entries(dump.before, dump.env), FREECOM_ENV + [FILL])
                self.assertEqual(sum(len(e) + 1 for e in after) + 1, SMALL_ENV)   # exactly full
            if name == "F02":
                self.assertEqual(after, entries(dump.before, dump.env))
        self.each_case(check)


if __name__ == "__main__":
    if why_skip():
        skip(why_skip())
    unittest.main(verbosity=2)
