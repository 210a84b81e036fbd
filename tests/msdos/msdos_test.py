"""RASK.COM and ENVLIFT.COM under MS-DOS 4.00 and its own COMMAND.COM, booted
headless in QEMU, on the cases of the FreeDOS tests.

A C: made bootable by disk.py boots MS-DOS 4.00 with no floppy at all.
ENVLIFT also runs under the FreeDOS kernel with this same COMMAND.COM, so
that the kernel and the interpreter change one at a time. RASK needs a
drive C: that MS-DOS 4.00 reads (see disk.py). Both are checked against the
host build on the same files and the same memory images. This COMMAND.COM
has no %ERRORLEVEL%: statuses come from IF ERRORLEVEL chains.

Arguments: the build folder (--not-built when the DOS programs are not
built), then the folder holding MS-DOS 4.00."""
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
from suite import BUILD, HERE, MSDOS4  # noqa: E402  (reads the arguments)
import suite  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "freedos"))
import disk  # noqa: E402
import pc as pcs  # noqa: E402
import dosmachine as dm  # noqa: E402
ARGV, sys.argv = sys.argv, sys.argv[:1]   # the FreeDOS tests read their own arguments at import
import freedos_test as ft  # noqa: E402  (its cases and its checks against the host build)
sys.argv = ARGV

ft.BUILD, ft.DOS = BUILD, os.path.join(BUILD, "dos", "pkg", "BIN")   # the programs as shipped
assert (disk.HEADS, disk.SECTORS) == (dm.HEADS, dm.SECTORS), "QEMU is given the harness's geometry"

MSDOS_BOOT = os.path.join(MSDOS4, "boot.img")
FREEDOS_BOOT = os.path.join(dm.FREEDOS, "boot.img")
MS_SHELL = os.path.join(MSDOS4, "COMMAND.COM")
# kernel: (boot floppy, CONFIG.SYS lines before SHELL=, the COMMAND.COM put
# on it, None: the floppy's own)
KERNELS = {"msdos": (MSDOS_BOOT, [], None), "freedos": (FREEDOS_BOOT, ["VERSION=4.0"], MS_SHELL)}


def fill_for(start_env):
    """FILL for an interpreter whose environment starts as START_ENV: room is
    left in /E:160 for BOOTMUX=1 and its NUL exactly."""
    room = ft.SMALL_ENV - sum(len(e) + 1 for e in start_env) - 1   # the closing NUL
    return "FILL=" + "f" * (room - len("FILL=") - 1 - len("BOOTMUX=1") - 1)


MS_ENV = ["PATH=", "COMSPEC=A:\\COMMAND.COM"]   # this COMMAND.COM's own start-up environment
FILL = fill_for(MS_ENV)
ENV_DISK = disk.MAX_CYLINDERS   # room for every memory dump of a boot


def why_skip():
    return suite.why_skip((MSDOS_BOOT, MS_SHELL, os.path.join(ft.DOS, "RASK.COM"), os.path.join(ft.DOS, "ENVLIFT.COM")))


def status_lines(out):
    """Lines that append the last exit status to OUT. IF ERRORLEVEL n means
    "n or more", so each line tests a range: the statuses the programs use
    one by one, the rest in wide ranges. An IF line opens its redirection
    even when the condition is false, so each case has a file of its own
    and only >> is used."""
    ranges = [(n, n) for n in range(16)] + [(16, 127), (128, 254), (255, 255)]
    lines = []
    for lo, hi in ranges:
        test = "IF ERRORLEVEL %d " % lo if lo else ""
        if hi < 255:
            test += "IF NOT ERRORLEVEL %d " % (hi + 1)
        lines.append("%sECHO %s>>%s" % (test, lo if lo == hi else "%d-%d" % (lo, hi), out))
    return lines


def status_of(st):
    """The status a chain wrote: a number, or the range it fell in."""
    if not st or not st.split():
        return None
    words = st.split()
    return int(words[0]) if len(words) == 1 and words[0].isdigit() else st.decode("latin-1").strip()


class Run:
    top = None
    pc = None
    pc_status = None
    rask = None
    rask_eof = None
    disks = {}
    envlift = {}


def machine(name, kernel, progs, cylinders=disk.CYLINDERS):
    """A machine booting KERNEL with MS-DOS 4.00's COMMAND.COM and a drive C:
    laid out the way MS-DOS 4.00 reads it, in place of the harness's own."""
    floppy, config, shell = KERNELS[kernel]
    if shell:
        progs = dict(progs, **{"COMMAND.COM": shell})
    m = dm.Machine(os.path.join(Run.top, name), floppy_image=floppy, programs=progs, hard_disk_mb=0)
    path = os.path.join(m.workdir, "C.IMG")
    disk.make(path, cylinders)
    m.c = dm.Fat(path, disk.offset())
    m.c.cylinders = cylinders
    return m, config


def shell_config(config, env_size=1024):
    return config + ["SHELL=A:\\COMMAND.COM A:\\ /E:%d /P" % env_size]


# Function 07h does not return at the end of a redirected file under MS-DOS
# 4.00 (FreeDOS returns at once), so RASK looks for the end of its input
# first. Were that check to fail, the usage screen with an empty key file
# would wait for ever: that case runs in a boot of its own, with a short timeout.
EOF_CASES = [c for c in ft.RASK_CASES if c[4] == b""]
RASK_CASES = [c for c in ft.RASK_CASES if c not in EOF_CASES]


def rask_machine(progs, name, cases, timeout=120, kernel="msdos", memory=()):
    m, config = machine(name, kernel, progs)
    batch = ft.rask_batch(m, cases, status_lines, memory)
    return m, lambda: m.boot(shell_config(config), batch, timeout)


def disk_machine(progs, name, files, runs, free, kernel="msdos"):
    m, config = machine(name, kernel, progs)
    batch = ft.disk_batch(m, files, runs, free, status_lines)
    return m, lambda: m.boot(shell_config(config), batch)


def envlift_machine(progs, name, kernel, env_size, cases, first):
    m, config = machine(name, kernel, progs, ENV_DISK)
    if any(case[1] == ft.INSTALLED for case in cases):
        config = config + [ft.INSTALL]
    batch = ft.envlift_batch(m, cases, first, status_lines)
    return m, lambda: m.boot(shell_config(config, env_size), batch, retry=True)   # only the stand-in driver


ENV_KERNELS = ["msdos"] + (["freedos"] if os.path.exists(FREEDOS_BOOT) else [])


def full_cases(fill):
    """The FreeDOS tests' /E:160 cases, with FILL in place of FreeCOM's."""
    return [(name, driver, how, status, [fill, tail[-1]]) for name, driver, how, status, tail in ft.FULL_CASES]


def boot_from_c():
    """A C: made bootable by disk.py, no floppy: the batch leaves a file and
    a line on the screen, the test types the command that ends the run."""
    workdir = os.path.join(Run.top, "boot_c")
    os.makedirs(workdir)
    path = os.path.join(workdir, "C.IMG")
    c = dm.Fat(path, disk.make(path, system=MSDOS4))
    c.put_file("EXIT.COM", dm.assemble("EXIT", workdir))
    c.put("AUTOEXEC.BAT", dm.dos_text(["@ECHO OFF", "VER > C:\\VER.TXT", "MD C:\\NEW", "COPY C:\\VER.TXT C:\\NEW",
                                       "ECHO Booted from C:"]))
    Run.pc = pcs.PC(workdir, path, disk.CYLINDERS)
    Run.pc.c = c
    Run.pc.start()
    try:
        if Run.pc.wait_for(lambda lines: "Booted from C:" in lines and [l for l in lines if l][-1] == "C>", 30):
            Run.pc.type("C:\\EXIT\n")
        Run.pc_status = Run.pc.proc.wait(timeout=30) if Run.pc.proc.poll() is None else Run.pc.proc.poll()
    except Exception as e:   # noqa: BLE001  (reported by the test)
        Run.pc_status = repr(e)
    finally:
        Run.pc.stop()


def machines(progs, rask_kernel, env_kernels, fill, disks=ft.RASK_DISKS):
    """The machines of the RASK cases on RASK_KERNEL and of the ENVLIFT cases
    on each of ENV_KERNELS (FILL for their /E:160 boots), kept in Run;
    returns their boots."""
    jobs = []
    Run.rask, job = rask_machine(progs, "rask", RASK_CASES, kernel=rask_kernel, memory=ft.memory_cases())
    jobs.append(job)
    Run.rask_eof, job = rask_machine(progs, "rask_eof", EOF_CASES, timeout=15, kernel=rask_kernel)
    jobs.append(job)
    for name, files, runs, free in disks:
        Run.disks[name], job = disk_machine(progs, name, files, runs, free, kernel=rask_kernel)
        jobs.append(job)
    for kernel in env_kernels:
        for suffix, size, cases, first in (("", 1024, ft.ENV_CASES, ["SET " + ft.USER_VAR]),
                                           ("_small", ft.SMALL_ENV, full_cases(fill), ["SET " + fill])):
            Run.envlift[kernel + suffix], job = envlift_machine(
                progs, kernel + suffix, kernel, size, cases, first)
            jobs.append(job)
    return jobs


def setUpModule():
    if why_skip():
        return
    Run.top = tempfile.mkdtemp(prefix="msdos-")
    progs = ft.programs(Run.top)
    dm.boot_all([boot_from_c] + machines(progs, "msdos", ENV_KERNELS, FILL))


def tearDownModule():
    if Run.top:
        shutil.rmtree(Run.top, True)


@unittest.skipIf(why_skip(), why_skip())
class BootFromHardDisk(unittest.TestCase):
    def test_ms_dos_boots_from_c_without_a_floppy(self):
        pc = Run.pc
        self.assertIn("Booted from C:", pc.seen, "\n".join(pc.seen))
        self.assertEqual(Run.pc_status, dm.BATCH_DONE, "the typed command did not end the run")
        self.assertEqual(pc.c.get("VER.TXT"), b"\r\nMS-DOS Version 4.00\r\n")
        self.assertEqual(pc.c.get("NEW\\VER.TXT"), pc.c.get("VER.TXT"))
        # IO.SYS and MSDOS.SYS are hidden.
        self.assertEqual(pc.c.names(), ["AUTOEXEC.BAT", "COMMAND.COM", "EXIT.COM", "NEW", "VER.TXT"])


class RaskChecks:
    """RASK's cases, on the machines in Run."""

    def out(self, name, ext, m=None):
        return (m or Run.rask).a.get("OUT\\%s.%s" % (name, ext))

    def check_cases(self, m, cases):
        for name, cfg, tail, args, key in cases:
            with self.subTest(case=name, tail=tail):
                st = self.out(name, "ST", m)
                self.assertIsNotNone(st, ft.boot_failure(m) or "RASK.COM did not run")
                files = {} if cfg is None else {"CONFIG.SYS": (cfg, False)}
                [(status, stdout)], left, _ = ft.host_rask(Run.top, files, [(args, key)])
                self.assertEqual(status_of(st), status)
                self.assertEqual(ft.host_text(self.out(name, "TXT", m)), stdout)
                self.assertEqual(self.out(name, "SYS", m), left.get("CONFIG.SYS", (None,))[0])
                self.assertEqual(self.out(name, "BAK", m), left.get("CONFIG.BAK", (None,))[0])
        self.assertEqual(m.c.names(), ["IN"], "a file was left behind")

    def test_rask_agrees_with_the_host_build(self):
        self.check_cases(Run.rask, RASK_CASES)

    def test_usage_screen_at_the_end_of_redirected_input(self):
        self.assertTrue(Run.rask_eof.finished, "RASK did not go on at the end of its input")
        self.check_cases(Run.rask_eof, EOF_CASES)

    def test_rask_results_that_matter(self):
        with open(os.path.join(HERE, "..", "rask", "usage.txt"), "rb") as f:
            usage = f.read().replace(b"\n", b"\r\n")
        self.assertEqual(self.out("R03", "TXT"), usage)     # the key came from redirected input
        self.assertEqual(self.out("R08", "SYS"), ft.MARKED)  # the largest file, every line remarked
        self.assertEqual(self.out("R09", "SYS"), ft.worst_case())
        self.assertEqual(self.out("R15", "TXT"), usage)      # RASK /?
        self.assertEqual(self.out("R16", "SYS"), ft.TAIL_MARKED)  # the SET line after END too

    def test_rask_with_less_memory(self):
        ft.check_memory_cases(self, Run.top, self.out)

    def test_full_disks_leave_config_sys_as_it_was(self):
        for name, files, runs, _ in ft.RASK_DISKS:
            if not name.startswith("full"):
                continue
            with self.subTest(case=name):
                results, left, names = self.disk_results(name, runs)
                if name == "full_bak":   # the old backup's room takes the new file
                    self.assertEqual(results, [(0, b"")])
                    continue
                self.assertEqual(results, [(255 if name == "full_at_close" else 6, ft.FULL_WRITE)])
                self.assertEqual(left, {"CONFIG.SYS": files["CONFIG.SYS"]})
                self.assertEqual(names, ["CONFIG.SYS"])

    def disk_results(self, name, runs):
        m = Run.disks[name]
        results = []
        for i in range(len(runs)):
            st = m.a.get("OUT\\%d.ST" % i)
            self.assertIsNotNone(st, ft.boot_failure(m) or "RASK.COM did not run")
            results.append((status_of(st), ft.host_text(m.a.get("OUT\\%d.TXT" % i))))
        left = {f: (m.c.get(f), m.c.read_only(f)) for f in ("CONFIG.SYS", "CONFIG.BAK") if m.c.get(f) is not None}
        return results, left, [n for n in m.c.names() if n != ft.FILLER]

    def test_read_only_files_and_full_disks_agree_with_the_host_build(self):
        for name, files, runs, free in ft.RASK_DISKS:
            with self.subTest(case=name):
                dos = self.disk_results(name, runs)
                host = ft.host_rask(Run.top, files, [(args, None) for _, args in runs], free)
                if host is None:
                    self.skipTest("no tmpfs for the host's full disk (needs root)")
                self.assertEqual(dos, host)

    def test_read_only_attribute_is_real(self):
        results, left, _ = self.disk_results("ro_both", ft.RASK_DISKS[3][2])
        self.assertEqual(results[0][0], 6)
        self.assertTrue(results[0][1].endswith(b"\nRASK: your CONFIG.SYS file is unchanged.\n"))
        self.assertEqual(left, {"CONFIG.SYS": (ft.SAMPLE_DATA, True), "CONFIG.BAK": (ft.OLD_BAK, True)})
        _, left, _ = self.disk_results("ro_sys", ft.RASK_DISKS[0][2])
        self.assertEqual(left["CONFIG.BAK"], (ft.SAMPLE_DATA, True))   # renamed with its attribute


@unittest.skipIf(why_skip(), why_skip())
class RaskUnderMsdos(RaskChecks, unittest.TestCase):
    pass


def arena(mem, first):
    """(segment, signature, owner, paragraphs) of each arena header, first to last."""
    chain, seg = [], first
    while len(chain) < 1000:
        chain.append((seg, mem[seg * 16], ft.word(mem, seg, 1), ft.word(mem, seg, 3)))
        if mem[seg * 16] != ord("M"):
            break
        seg += ft.word(mem, seg, 3) + 1
    return chain


class EnvliftChecks:
    """ENVLIFT's cases, on the machines in Run of each of KERNELS, whose
    interpreter starts with START_ENV and is given FILL in /E:160."""
    KERNELS, START_ENV, FILL = ENV_KERNELS, MS_ENV, FILL

    def each_case(self, check):
        for machine, cases in (("", ft.ENV_CASES), ("_small", full_cases(self.FILL))):
            for kernel in self.KERNELS:
                m = Run.envlift[kernel + machine]
                for case in cases:
                    with self.subTest(kernel=kernel, case=case[0]):
                        data = m.c.get(case[0] + ".MEM")
                        st = m.a.get("OUT\\%s.ST" % case[0])
                        self.assertTrue(data and st, ft.boot_failure(m) or "ENVLIFT did not run")
                        dump = ft.Dump(data)
                        if case[2] == "direct":
                            dump.after = ft.Dump(m.c.get(case[0] + "B.MEM")).before
                        check(m, case, dump, status_of(st))

    def test_envlift_agrees_with_the_host_build(self):
        def check(m, case, dump, status):
            host_status, host, said = ft.host_envlift(Run.top, dump.before, dump.psp, case[2])
            self.assertEqual(status, host_status)
            self.assertEqual(ft.host_text(m.a.get("OUT\\%s.TXT" % case[0])), said)
            self.assertEqual(ft.entries(dump.after, dump.env), ft.entries(host, dump.env))
            self.assertEqual(dump.after[ft.SLOTS[0]:ft.SLOTS[1]], host[ft.SLOTS[0]:ft.SLOTS[1]])
            if case[2] != "direct":   # taken before the shell ran again: every byte counts
                self.assertEqual(ft.changes(host, dump.after, dump.shell_memory(), [ft.VECTOR_22H]), [])
        self.each_case(check)

    def test_envlift_changes_only_the_slots_and_the_environment(self):
        def check(m, case, dump, status):
            if case[2] == "help":
                self.assertEqual(ft.changes(dump.before, dump.after, dump.shell_memory(), [ft.VECTOR_22H]), [])
            if case[2] == "exec":
                memory = dump.shell_memory()
                self.assertEqual(ft.changes(dump.before, dump.after, memory, [ft.VECTOR_22H, ft.SLOTS, dump.env]), [])
                self.assertNotEqual(ft.changes(dump.before, dump.after, memory, [ft.VECTOR_22H]), [],
                                    "the check sees what ENVLIFT changed")
                # Every arena header up to MEMDUMP's block is as it was, and
                # ENVLIFT left no block of its own behind.
                before, after = arena(dump.before, dump.first_mcb), arena(dump.after, dump.first_mcb)
                kept = [h for h in before if h[0] < dump.psp]
                self.assertEqual(after[:len(kept)], kept)
                self.assertEqual([h for h in after[len(kept):] if h[2] not in (0, dump.psp)], [])
                self.assertEqual(after[-1][1], ord("Z"))
        self.each_case(check)

    def test_envlift_results_that_matter(self):
        def check(m, case, dump, status):
            name, driver, _, want_status, want_tail = case
            after = ft.entries(dump.after, dump.env)
            self.assertEqual(status, want_status)
            self.assertEqual(after[-len(want_tail):], want_tail)
            shown = m.a.get("OUT\\%s.SET" % name).decode("latin-1").split("\r\n")[:-1]
            self.assertEqual(shown, after, "the shell sees the environment as ENVLIFT left it")
            # The interpreter's own PSP: vector 2Eh leads to it, and it is its own parent.
            self.assertEqual(ft.word(dump.before, 0, 0xBA), dump.shell)
            slots = dump.before[ft.SLOTS[0]:ft.SLOTS[1]] if driver is ft.NO_DRIVER or case[2] == "help" else bytes(8)
            self.assertEqual(m.a.get("OUT\\%s.TXT" % name), ft.SAID.get(name, b""))
            if case[2] == "help":
                self.assertEqual(after, ft.entries(dump.before, dump.env))
            self.assertEqual(dump.after[ft.SLOTS[0]:ft.SLOTS[1]], slots)
            if name == "E01":
                self.assertEqual(slots, bytes.fromhex("53ff00f0") * 2)
            if name == "E08":   # the driver's pointer: B=2 ends at offset FFFFh
                seg, off = ft.word(dump.before, 0, 0x2C6), ft.word(dump.before, 0, 0x2C4)
                self.assertEqual(dump.before[seg * 16 + off:seg * 16 + 0x10000], b"A=1\0B=2")
            if name == "F01":
                self.assertEqual(dump.env[1] - dump.env[0], ft.SMALL_ENV)
                self.assertEqual(ft.entries(dump.before, dump.env), self.START_ENV + [self.FILL])
                self.assertEqual(sum(len(e) + 1 for e in after) + 1, ft.SMALL_ENV)   # exactly full
            if name == "F02":
                self.assertEqual(after, ft.entries(dump.before, dump.env))
        self.each_case(check)


@unittest.skipIf(why_skip(), why_skip())
class EnvliftUnderMsdosShell(EnvliftChecks, unittest.TestCase):
    """Under MS-DOS 4.00 and, where its image is there, the FreeDOS kernel."""


if __name__ == "__main__":
    if why_skip():
        suite.skip(why_skip())
    unittest.main(verbosity=2)
