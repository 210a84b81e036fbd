"""build/rask on real files in a scratch drive C: folder."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

RASK = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/rask"
HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "examples", "drive_c", "CONFIG.SYS")
MARK = b"REM {!!}"


def msg(text):
    return b"\n" + text + b"\n"


WARN = msg(b"RASK: unable to create CONFIG.BAK file.")
CREATE = msg(b"RASK: unable to create new CONFIG.SYS file.")
WRITE = msg(b"RASK: error occurred while writing new CONFIG.SYS file.")
SAME = msg(b"RASK: your CONFIG.SYS file is unchanged.")


class HostRask(unittest.TestCase):
    def setUp(self):
        self.drive = tempfile.mkdtemp(prefix="rask-c-")
        self.addCleanup(shutil.rmtree, self.drive, True)
        self.addCleanup(self.writable)

    def writable(self):
        for f in os.listdir(self.drive):
            os.chmod(os.path.join(self.drive, f), 0o644)

    def put(self, name, data, mode=0o644):
        p = os.path.join(self.drive, name)
        with open(p, "wb") as f:
            f.write(data)
        os.chmod(p, mode)

    def get(self, name):
        with open(os.path.join(self.drive, name), "rb") as f:
            return f.read()

    def mode(self, name):
        return stat.S_IMODE(os.stat(os.path.join(self.drive, name)).st_mode)

    def rask(self, *args, stdin=b"", drive=None, cwd=None):
        env = dict(os.environ, DOS_DRIVE_C=self.drive if drive is None else drive)
        r = subprocess.run([RASK, *args], input=stdin, capture_output=True, env=env,
                           cwd=cwd, timeout=20)
        return r.returncode, r.stdout

    def test_block_mode_then_remove_mode_on_the_sample(self):
        with open(SAMPLE, "rb") as f:
            sample = f.read()
        self.put("CONFIG.SYS", sample)
        self.assertEqual(self.rask("2"), (0, b""))
        lines = self.get("CONFIG.SYS").split(b"\r\n")
        active = [l for l in lines if l and not l.startswith(MARK)]
        self.assertIn(b"DEVICE=C:\\DOS\\EMM386.EXE RAM 4096", active)
        self.assertIn(b"FILES=40", active)
        self.assertNotIn(b"SET NET=ON", active)
        self.assertNotIn(b"STACKS=9,256", active)
        self.assertIn(MARK + b"DEVICE=C:\\BOOTMUX.SYS", lines)
        self.assertIn(MARK + b"DEVICE=BOOTMUX END", lines)
        self.assertEqual(self.get("CONFIG.BAK"), sample)
        self.assertEqual(self.rask("REMOVE"), (0, b""))
        self.assertEqual(self.get("CONFIG.SYS"), sample)
        self.assertEqual(sorted(os.listdir(self.drive)), ["CONFIG.BAK", "CONFIG.SYS"])

    def test_usage_screen(self):
        with open(os.path.join(HERE, "usage.txt"), "rb") as f:
            want = f.read().replace(b"\xc4", "\u2500".encode())
        self.assertEqual(self.rask(stdin=b"k"), (1, want))
        self.assertEqual(self.rask(stdin=b""), (1, want))   # end of input: goes on
        self.assertEqual(self.rask("/?", stdin=b"k"), (1, want))   # the help switch of DOS
        self.assertEqual(os.listdir(self.drive), [])

    def test_errors_and_statuses(self):
        self.assertEqual(self.rask("1"), (1, msg(b"RASK: can't open C:\\CONFIG.SYS file!")))
        os.mkdir(os.path.join(self.drive, "CONFIG.SYS"))
        self.assertEqual(self.rask("1"), (1, msg(b"RASK: can't open C:\\CONFIG.SYS file!")))
        os.rmdir(os.path.join(self.drive, "CONFIG.SYS"))
        self.put("CONFIG.SYS", b"A\r\n", 0o200)
        self.assertEqual(self.rask("1"), (1, msg(b"RASK: can't open C:\\CONFIG.SYS file!")))
        self.assertEqual(os.listdir(self.drive), ["CONFIG.SYS"])
        self.put("CONFIG.SYS", b"A\r\n" + b"x" * 150 + b"\r\n")
        self.assertEqual(self.rask("remove"), (2, msg(
            b"RASK: line 2 in your CONFIG.SYS file is too long for me to process...")))
        self.assertEqual(self.rask("0"), (1, msg(b"RASK: invalid selection block number specified!")))
        self.put("CONFIG.SYS", b"DEVICE=BOOTMUX.SYS\r\n")
        self.assertEqual(self.rask("3"), (4, msg(
            b"RASK: there is no selection block 3 in your CONFIG.SYS file!")))
        self.assertEqual(os.listdir(self.drive), ["CONFIG.SYS"])

    def test_names_match_in_any_case_and_new_files_are_upper_case(self):
        self.put("config.sys", b"A\n")
        self.put("Config.Bak", b"older")
        self.assertEqual(self.rask("remove"), (0, b""))
        self.assertEqual(sorted(os.listdir(self.drive)), ["CONFIG.BAK", "CONFIG.SYS"])
        self.assertEqual(self.get("CONFIG.SYS"), b"A\r\n")
        self.assertEqual(self.get("CONFIG.BAK"), b"A\n")
        self.assertEqual(self.mode("CONFIG.SYS"), 0o644)

    def test_drive_is_the_current_folder_when_unset(self):
        self.put("CONFIG.SYS", b"A\n")
        self.assertEqual(self.rask("remove", drive="", cwd=self.drive), (0, b""))
        self.assertEqual(self.get("CONFIG.SYS"), b"A\r\n")

    def test_read_only_files(self):
        warn = msg(b"RASK: unable to create CONFIG.BAK file.")
        self.put("CONFIG.SYS", b"A\n")
        self.put("CONFIG.BAK", b"older", 0o444)
        self.assertEqual(self.rask("remove"), (0, warn))
        self.assertEqual(self.get("CONFIG.SYS"), b"A\r\n")
        self.assertEqual(self.get("CONFIG.BAK"), b"older")
        self.assertEqual(sorted(os.listdir(self.drive)), ["CONFIG.BAK", "CONFIG.SYS"])

        os.chmod(os.path.join(self.drive, "CONFIG.SYS"), 0o444)
        self.assertEqual(self.rask("remove"), (6, warn + CREATE + SAME))
        self.assertEqual(self.get("CONFIG.SYS"), b"A\r\n")
        self.assertEqual(self.get("CONFIG.BAK"), b"older")
        self.assertEqual(sorted(os.listdir(self.drive)), ["CONFIG.BAK", "CONFIG.SYS"])

        os.chmod(os.path.join(self.drive, "CONFIG.BAK"), 0o644)
        self.assertEqual(self.rask("remove"), (0, b""))
        self.assertEqual(self.mode("CONFIG.BAK"), 0o444)   # the attribute stays with the old file
        self.assertEqual(self.mode("CONFIG.SYS"), 0o644)

    def test_names_that_differ_only_in_case_are_ambiguous(self):
        # Every operation on such a name fails, so neither of its files is touched.
        warn = msg(b"RASK: unable to create CONFIG.BAK file.")
        cant_open = msg(b"RASK: can't open C:\\CONFIG.SYS file!")
        cases = [
            # files (name, data, mode), status, output, files changed by the run
            ([("CONFIG.SYS", b"A\n", 0o644), ("config.sys", b"B\n", 0o444),
              ("CONFIG.BAK", b"older", 0o444)], 1, cant_open, {}),
            ([("CONFIG.SYS", b"A\n", 0o644), ("config.sys", b"B\n", 0o644)], 1, cant_open, {}),
            ([("Config.Sys", b"A\n", 0o644), ("config.SYS", b"B\n", 0o644)], 1, cant_open, {}),
            ([("CONFIG.SYS", b"A\n", 0o644), ("CONFIG.BAK", b"one", 0o644),
              ("config.bak", b"two", 0o644)], 0, warn, {"CONFIG.SYS": b"A\r\n"}),
            ([("CONFIG.SYS", b"A\n", 0o644), ("CONFIG.BAK", b"older", 0o444),
              ("CONFIG.$$$", b"one", 0o644), ("config.$$$", b"two", 0o644)],
             6, CREATE + SAME, {}),
        ]
        for files, status, out, changed in cases:
            with self.subTest(files=[f[0] for f in files]):
                self.writable()
                for f in os.listdir(self.drive):
                    os.unlink(os.path.join(self.drive, f))
                for name, data, mode in files:
                    self.put(name, data, mode)
                self.assertEqual(self.rask("remove"), (status, out))
                want = {name: changed.get(name, data) for name, data, _ in files}
                self.assertEqual({f: self.get(f) for f in os.listdir(self.drive)}, want)

    def test_full_disks_leave_config_sys_as_it_was(self):
        if os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("needs root to mount a small tmpfs")
        disk = tempfile.mkdtemp(prefix="rask-full-")
        self.addCleanup(os.rmdir, disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", disk],
                          capture_output=True).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(subprocess.run, ["umount", disk])
        # 4,300 bytes: two pages. With one free page the new file's first
        # 4,096 bytes fit and the last 204 fail at the close; with none the
        # first write fails; an old CONFIG.BAK of two pages, deleted first,
        # gives the room the new file needs.
        data = (b"X" * 41 + b"\r\n") * 100
        for name, free_pages, bak, want in [
                ("fills in the last buffer", 1, None, (255, WRITE + SAME)),
                ("no room", 0, None, (6, WRITE + SAME)),
                ("the old backup's room", 0, data, (0, b""))]:
            with self.subTest(name):
                for f in os.listdir(disk):
                    os.unlink(os.path.join(disk, f))
                files = {"CONFIG.SYS": data}
                if bak:
                    files["CONFIG.BAK"] = bak
                for f, d in files.items():
                    with open(os.path.join(disk, f), "wb") as fh:
                        fh.write(d)
                st = os.statvfs(disk)
                with open(os.path.join(disk, "FILLER"), "wb") as fh:
                    fh.write(b"f" * ((st.f_bavail - free_pages) * st.f_frsize))
                self.assertEqual(self.rask("remove", drive=disk), want)
                left = sorted(os.listdir(disk))
                with open(os.path.join(disk, "CONFIG.SYS"), "rb") as f:
                    self.assertEqual(f.read(), data)   # remove mode: old and new alike
                self.assertEqual(left, ["CONFIG.BAK", "CONFIG.SYS", "FILLER"] if want[0] == 0
                                 else ["CONFIG.SYS", "FILLER"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
