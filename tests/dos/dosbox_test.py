"""RASK.COM and ENVLIFT.COM in a real DOS (DOSBox), checked against the host
build on the same cases: both must agree byte for byte once line ends and
the rule characters are mapped."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
from skipped import skip  # noqa: E402
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
if BUILD == "--not-built":
    skip("the DOS programs are not built (WATCOM is not set)")
if not shutil.which("dosbox"):
    skip("dosbox is not installed")
BUILD = os.path.abspath(BUILD)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
DOS = os.path.join(BUILD, "dos")
STATUSES = [0, 1, 2, 3, 4, 5, 6, 7, 255]   # IF ERRORLEVEL n means "n or above"
ZERO_COM = bytes([0xB8, 0x00, 0x4C, 0xCD, 0x21])   # exits with status 0

CONF = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
"""


from rask_inputs import MARKED, SAMPLE_DATA, TAIL, TAIL_MARKED, worst_case  # noqa: E402

# (name, CONFIG.SYS or None, DOS command tail, host arguments, key file)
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
    ("R12", SAMPLE_DATA, '\t"re"move', ["remove"], None),
    ("R13", SAMPLE_DATA, "15", ["15"], None),
    ("R14", SAMPLE_DATA, "4", ["4"], None),
    ("R15", b"A\nB\rC\x00junk\nD\x1aE\r\n", "remove", ["remove"], None),
    ("R16", b"L=" + b"y" * 700 + b"\n" + b"M=1\n" * 300, "remove", ["remove"], None),
    ("R17", b"", "remove", ["remove"], None),
    ("R18", b"DEVICE=BOOTMUX.SYS\r\nREM {!!}REM {!!}X\r\n", "1", ["1"], None),
    ("R19", SAMPLE_DATA, "65537", ["65537"], None),
    ("R20", TAIL, "1", ["1"], None),
]

# (name, environment paragraphs, environment field set, selection, list or None)
ENV_CASES = [
    ("E01", 16, True, 2, None),
    ("E02", 16, True, 258, None),
    ("E03", 16, True, -1, None),
    ("E04", 16, True, 3, ["TEMP=C:\\TMP", "BOOTMUX=7"]),
    ("E05", 16, True, 4, []),
    ("E06", 16, False, 5, ["X=1"]),
    ("E07", 3, True, 12, ["Y=2"]),
    ("E08", 4, True, 1, ["Z=" + "z" * 77, "Q=" + "q" * 20]),
    # Numbers that need every bit of the 32-bit division in the DOS build.
    ("E09", 16, True, -2147483648, None),
    ("E10", 16, True, 1234567890, None),
]
BASE_ENV = ["COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"]


def run_dosbox(drive, batch, timeout=120):
    home = os.path.join(drive, "..", "home")
    os.makedirs(home, exist_ok=True)
    conf = os.path.join(drive, "..", "dosbox.conf")
    with open(conf, "w") as f:
        f.write(CONF)
    with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
        f.write(b"".join(l.encode("latin-1") + b"\r\n" for l in batch + ["EXIT"]))
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    p = subprocess.Popen(["dosbox", "-conf", conf, "-c", "mount c " + drive, "-c", "c:", "-c", "RUN.BAT"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                         start_new_session=True)
    try:
        p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        raise AssertionError("DOSBox did not finish within %d s" % timeout)


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def host_text(dos_out):
    return dos_out.replace(b"\r\n", b"\n").replace(b"\xc4", "\u2500".encode())


class InDosbox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="dosbox-")
        cls.drive = os.path.join(cls.top, "c")
        os.makedirs(os.path.join(cls.drive, "IN"))
        os.makedirs(os.path.join(cls.drive, "OUT"))
        for com in ("RASK.COM", "ENVLIFT.COM", "SHELL.COM"):
            shutil.copy(os.path.join(DOS, com), cls.drive)
        with open(os.path.join(cls.drive, "ZERO.COM"), "wb") as f:
            f.write(ZERO_COM)
        # The shell's IF takes no redirection, so each status is a file to copy.
        for n in STATUSES:
            with open(os.path.join(cls.drive, "N%d.TXT" % n), "w") as f:
                f.write("%d\n" % n)
        batch = []
        for name, cfg, tail, _, key in RASK_CASES:
            if cfg is not None:
                with open(os.path.join(cls.drive, "IN", name + ".SYS"), "wb") as f:
                    f.write(cfg)
                batch.append("COPY IN\\%s.SYS CONFIG.SYS" % name)
            redirect = ""
            if key is not None:
                with open(os.path.join(cls.drive, "IN", name + ".KEY"), "wb") as f:
                    f.write(key)
                redirect = " < IN\\%s.KEY" % name
            batch.append("ZERO")
            batch.append("RASK %s%s > OUT\\%s.TXT" % (tail, redirect, name))
            batch += ["IF ERRORLEVEL %d COPY N%d.TXT OUT\\%s.ST" % (n, n, name) for n in STATUSES]
            batch += ["IF EXIST CONFIG.SYS COPY CONFIG.SYS OUT\\%s.SYS" % name,
                      "IF EXIST CONFIG.BAK COPY CONFIG.BAK OUT\\%s.BAK" % name,
                      "IF EXIST CONFIG.SYS DEL CONFIG.SYS",
                      "IF EXIST CONFIG.BAK DEL CONFIG.BAK"]
        for name, paras, field, sel, strings in ENV_CASES:
            words = "-" if strings is None else (" ".join(strings) or ".")
            batch.append("SHELL OUT\\%s.TXT %d %d %d %s > OUT\\%s.MSG" % (name, paras, field, sel, words, name))
        run_dosbox(cls.drive, batch)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, True)

    def out(self, name, ext):
        return read(os.path.join(self.drive, "OUT", name + "." + ext))

    def host_rask(self, cfg, args, key):
        drive = tempfile.mkdtemp(prefix="rask-host-", dir=self.top)
        if cfg is not None:
            with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
                f.write(cfg)
        r = subprocess.run([os.path.join(BUILD, "rask"), *args], input=key or b"",
                           capture_output=True, env=dict(os.environ, DOS_DRIVE_C=drive), timeout=20)
        return r.returncode, r.stdout, read(os.path.join(drive, "CONFIG.SYS")), \
            read(os.path.join(drive, "CONFIG.BAK"))

    def test_rask_agrees_with_the_host_build(self):
        for name, cfg, tail, args, key in RASK_CASES:
            with self.subTest(case=name, tail=tail):
                status, stdout, sys_, bak = self.host_rask(cfg, args, key)
                st = self.out(name, "ST")
                self.assertIsNotNone(st, "RASK.COM did not run")
                self.assertEqual(int(st.split()[0]), status)
                self.assertEqual(host_text(self.out(name, "TXT")), stdout)
                self.assertEqual(self.out(name, "SYS"), sys_)
                self.assertEqual(self.out(name, "BAK"), bak)

    def test_rask_results_that_matter(self):
        with open(os.path.join(HERE, "..", "rask", "usage.txt"), "rb") as f:
            usage = f.read().replace(b"\n", b"\r\n")
        self.assertEqual(self.out("R03", "TXT"), usage)
        self.assertEqual(self.out("R04", "TXT"), usage)
        self.assertEqual(self.out("R02", "SYS"), SAMPLE_DATA)
        # The worst case: every line remarked, then every mark taken off again.
        self.assertEqual(self.out("R08", "SYS"), MARKED)
        self.assertEqual(self.out("R09", "SYS"), worst_case())
        self.assertEqual(int(self.out("R10", "ST").split()[0]), 0)
        self.assertEqual(int(self.out("R07", "ST").split()[0]), 3)
        self.assertEqual(self.out("R20", "SYS"), TAIL_MARKED)   # the SET line after END too

    def host_envlift(self, paras, field, sel, strings):
        image = os.path.join(self.top, "MEM.IMG")
        args = [os.path.join(BUILD, "dosmem"), "make", image, "-s", str(sel), "-z", str(paras)]
        if not field:
            args.append("-0")
        for e in BASE_ENV:
            args += ["-e", e]
        if strings is not None:
            for s in strings or [""]:
                args += ["-l", s]
        subprocess.run(args, check=True)
        r = subprocess.run([os.path.join(BUILD, "envlift")], env=dict(os.environ, DOS_MEMORY=image),
                           capture_output=True)
        shown = subprocess.run([os.path.join(BUILD, "dosmem"), "show", image], check=True,
                               capture_output=True, text=True).stdout.splitlines()
        env = []
        for line in shown[1:]:
            if not line.startswith("  "):
                break
            env.append(line[2:])
        return r.returncode, env, r.stdout

    def test_envlift_agrees_with_the_host_build(self):
        for name, paras, field, sel, strings in ENV_CASES:
            with self.subTest(case=name):
                got = self.out(name, "TXT")
                self.assertIsNotNone(got, "SHELL.COM wrote nothing")
                lines = got.decode("latin-1").split("\r\n")
                self.assertTrue(lines[0].startswith("STATUS "), lines[0])
                self.assertEqual(lines[1:3], ["B0 00000000", "B1 0000:0000"])
                status, env, said = self.host_envlift(paras, field, sel, strings)
                self.assertEqual(int(lines[0].split()[1], 16), status)
                self.assertEqual(lines[3:-1], env)
                self.assertEqual(host_text(self.out(name, "MSG")), said)

    def test_envlift_results_that_matter(self):
        def env_of(name):
            return self.out(name, "TXT").decode("latin-1").split("\r\n")[3:-1]
        self.assertEqual(env_of("E04"), BASE_ENV + ["TEMP=C:\\TMP", "BOOTMUX=7"])
        self.assertEqual(env_of("E06"), BASE_ENV + ["BOOTMUX=5", "X=1"])
        self.assertEqual(env_of("E07"), BASE_ENV)   # full: nothing put, nothing cut, and each named
        self.assertEqual(self.out("E07", "MSG"), b"ENVLIFT: enlarge the environment (SHELL=... /E:n) to set BOOTMUX\r\n"
                         b"ENVLIFT: enlarge the environment (SHELL=... /E:n) to set Y\r\n")
        self.assertEqual(self.out("E06", "MSG"), b"")
        self.assertEqual(self.out("E03", "TXT").split(b"\r\n")[0], b"STATUS FF")
        self.assertEqual(env_of("E09"), BASE_ENV + ["BOOTMUX=-2147483648"])
        self.assertEqual(env_of("E10"), BASE_ENV + ["BOOTMUX=1234567890"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
