"""The three programs on EDR-DOS, a kernel of the DR-DOS line, with its own
COMMAND.COM, booted headless in QEMU.

BOOTMUX.SYS steps aside there (the kernel has a menu language of its own),
also when VERSION=4.00 makes the kernel report MS-DOS 4.00: each boot with
the driver is compared with the same boot without it. ENVLIFT and RASK run
the cases of the MS-DOS 4.00 suite, with its checks (against the host
build, and nothing changed in memory but the environment and the slots),
and RASK's round trip on a FAT16 C: gives the file back byte for byte.
The MS-DOS suite's checks read what the boots left from its Run.

The kernel reads DCONFIG.SYS before CONFIG.SYS: the boot floppy's copy has
neither DCONFIG.SYS nor DAUTO.BAT, and every CONFIG.SYS starts with
SWITCHES=/F (no wait for F5/F8).

Arguments: the build folder (--not-built when the DOS programs are not
built), then the folder holding EDR-DOS's boot.img."""
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
EDRDOS = os.path.abspath(sys.argv.pop(2)) if len(sys.argv) > 2 else None
sys.path.insert(0, os.path.join(HERE, "..", "msdos"))
import suite  # noqa: E402  (reads the build folder)
import msdos_test as mt  # noqa: E402
import bootmux_test as bt  # noqa: E402
from msdos_test import dm, ft  # noqa: E402

EDRDOS = EDRDOS or os.path.join(dm.SHARED, "edrdos")
EDR_BOOT = os.path.join(EDRDOS, "boot.img")
BIN = bt.BIN
SWITCHES = "SWITCHES=/F"
# COMMAND.COM's own start-up environment with SHELL=A:\COMMAND.COM A:\ ...
EDR_ENV = ["PATH=A:\\", "PROMPT=$P$G", "OS=DRDOS", "VER=7", "COMSPEC=A:\\COMMAND.COM"]
REFUSAL = "BOOTMUX: the DR-DOS kernel has a menu of its own (SWITCH=); nothing changed"
# RASK 2, then RASK REMOVE, on one C:.
ROUND_TRIPS = [("trip_" + name, {"CONFIG.SYS": (data, False)}, [("2", ["2"]), ("remove", ["remove"])], None)
               for name, data in (("sample", ft.SAMPLE_DATA), ("worst", ft.worst_case()))]


def why_skip():
    return suite.why_skip([EDR_BOOT] + [os.path.join(BIN, n) for n in ("RASK.COM", "ENVLIFT.COM", "BOOTMUX.SYS")])


def driver_config(version, driver):
    """Two blocks, with markers in each and after END; VERSION= when VERSION
    is not empty, the driver's line when DRIVER."""
    return [SWITCHES] + (["VERSION=" + version] if version else []) + ["DEVICE=A:\\CONCOPY.SYS"] + \
        ([bt.DRIVER] if driver else []) + \
        ['DEVICE=BOOTMUX "One"', bt.mark("b1"), "FILES=11", 'DEVICE=BOOTMUX "Two"', bt.mark("b2"), "FILES=12",
         "DEVICE=BOOTMUX SET X=1", "DEVICE=BOOTMUX END", bt.mark("tail")]


VERSIONS = ["", "4.00"]   # as the kernel reports itself (7.10), and as MS-DOS 4.00
# A .COM that exits with the major version that INT 21h function 30h reports.
DOSVER = bytes.fromhex("b430cd21b44ccd21")   # mov ah,30h; int 21h; mov ah,4Ch; int 21h


class Run:
    boots = {}   # (VERSION=, with the driver): the boot


def setUpModule():
    if why_skip():
        return
    top = mt.Run.top = bt.Run.top = tempfile.mkdtemp(prefix="edrdos-")
    floppy = dm.floppy(EDR_BOOT, os.path.join(top, "EDRDOS.IMG"))
    for name in ("DCONFIG.SYS", "DAUTO.BAT"):
        floppy.delete(name)
    mt.KERNELS["edrdos"] = (floppy.path, [SWITCHES], None)
    bt.assemble_helpers()
    for version in VERSIONS:
        for driver in (True, False):
            Run.boots[version, driver] = bt.Boot(
                "drv%s_%d" % (version.replace(".", ""), driver), driver_config(version, driver),
                ["A:\\DOSVER.COM"] + mt.status_lines("A:\\VER.ST"), floppy=floppy.path,
                files={"DOSVER.COM": DOSVER})
    dm.boot_all(list(Run.boots.values()) + mt.machines(
        ft.programs(top), "edrdos", ["edrdos"], mt.fill_for(EDR_ENV), ft.RASK_DISKS + ROUND_TRIPS))


def tearDownModule():
    if mt.Run.top:
        shutil.rmtree(mt.Run.top, True)


def printed(b):
    """What the boot printed up to the batch's last command (the memory is
    read then: the prompt after it may not have come yet)."""
    text = b.console()
    return text[:text.index(b"LOL.COM")]


@unittest.skipIf(why_skip(), why_skip())
class BootmuxStepsAside(unittest.TestCase):
    def boot(self, version, driver):
        b = Run.boots[version, driver]
        if b.error:
            self.fail(b.error)
        return b

    def test_the_boot_is_as_without_the_driver(self):
        for version in VERSIONS:
            with self.subTest(version=version or "not set"):
                b, plain = self.boot(version, True), self.boot(version, False)
                reported = mt.status_of(b.machine.a.get("VER.ST"))
                self.assertEqual(reported, 4 if version else 7, "the major version DOS reports")
                self.assertEqual(b.lines(), [REFUSAL])
                self.assertEqual(b.slots(), (0, 0, 0))
                self.assertNotIn("BOOTMUX$", b.devices(), "the driver unloaded")
                # Every block ran, and the kernel said what it says without the driver.
                self.assertEqual([m.upper() for m in b.markers()], ["B1", "B2", "TAIL"])
                self.assertEqual(b.markers(), plain.markers())
                self.assertEqual(printed(b).replace(REFUSAL.encode() + b"\r\n", b""), printed(plain),
                                 b.console().decode("cp437"))
                self.assertEqual((b.devices(), b.files_count()), (plain.devices(), plain.files_count()))


@unittest.skipIf(why_skip(), why_skip())
class RaskUnderEdrdos(mt.RaskChecks, unittest.TestCase):
    def test_round_trip_gives_the_file_back(self):
        for name, files, runs, free in ROUND_TRIPS:
            with self.subTest(case=name):
                results, left, names = self.disk_results(name, runs)
                self.assertEqual(results, [(0, b""), (0, b"")])
                self.assertEqual(left["CONFIG.SYS"], files["CONFIG.SYS"])
                self.assertEqual(names, ["CONFIG.BAK", "CONFIG.SYS"])
                host = ft.host_rask(mt.Run.top, files, [(args, None) for _, args in runs], free)
                self.assertEqual((results, left, names), host)


@unittest.skipIf(why_skip(), why_skip())
class EnvliftUnderEdrdosShell(mt.EnvliftChecks, unittest.TestCase):
    KERNELS, START_ENV, FILL = ["edrdos"], EDR_ENV, mt.fill_for(EDR_ENV)


if __name__ == "__main__":
    if why_skip():
        suite.skip(why_skip())
    unittest.main(verbosity=2)
