"""build/envlift on 1 MiB memory images made by build/dosmem."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ENVLIFT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/envlift"
DOSMEM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/dosmem"
MIB = 1 << 20
NOT_SET = b"ENVLIFT: enlarge the environment (SHELL=... /E:n) to set %s\n"


class HostEnvlift(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="envlift-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "MEM.IMG")

    def make(self, *args):
        subprocess.run([DOSMEM, "make", self.image, *args], check=True)

    def show(self, psp=None):
        env = dict(os.environ)
        env.pop("DOS_PSP", None)
        if psp is not None:
            env["DOS_PSP"] = psp
        return subprocess.run([DOSMEM, "show", self.image], check=True, capture_output=True,
                              text=True, env=env).stdout

    def envlift(self, image=None, psp=None, args=()):
        env = dict(os.environ, DOS_MEMORY=self.image if image is None else image)
        env.pop("DOS_PSP", None)
        if psp is not None:
            env["DOS_PSP"] = psp
        r = subprocess.run([ENVLIFT, *args], capture_output=True, env=env, timeout=20)
        return r.returncode, r.stdout, r.stderr

    def read(self):
        with open(self.image, "rb") as f:
            return f.read()

    def test_selection_and_list_go_into_the_environment(self):
        self.make("-s", "3", "-l", "TEMP=C:\\TMP", "-l", "BOOTMUX=7")
        ino = os.stat(self.image).st_ino
        self.assertEqual(self.envlift(), (3, b"", b""))
        self.assertEqual(os.stat(self.image).st_ino, ino, "edited in place")
        self.assertEqual(os.path.getsize(self.image), MIB)
        shown = self.show()
        self.assertIn("  PROMPT=$P$G\n  TEMP=C:\\TMP\n  BOOTMUX=7\nslot B0h (selection) 0\n"
                      "slot B1h (list) 0000:0000\n", shown)
        # The slots are consumed: a second run sets BOOTMUX=0.
        self.assertEqual(self.envlift()[0], 0)
        self.assertIn("  TEMP=C:\\TMP\n  BOOTMUX=0\n", self.show())

    def test_what_does_not_fit_is_named_on_standard_output(self):
        # 32 bytes: COMSPEC= and the terminator leave 8, room for X=1 only.
        self.make("-s", "12", "-z", "2", "-e", "COMSPEC=C:\\COMMAND.COM", "-l", "TEMP=C:\\TMP", "-l", "X=1")
        self.assertEqual(self.envlift(), (12, NOT_SET % b"BOOTMUX" + NOT_SET % b"TEMP", b""))
        self.assertIn("  COMSPEC=C:\\COMMAND.COM\n  X=1\nslot", self.show())

    def test_exit_status_is_the_low_byte(self):
        for sel, status in (("258", 2), ("-1", 255), ("0", 0)):
            self.make("-s", sel, "-0")
            self.assertEqual(self.envlift()[0], status, sel)
            self.assertIn("  BOOTMUX=%s\n" % sel, self.show())

    def test_help_switch_changes_nothing(self):
        self.make("-s", "3", "-l", "X=1")
        before = self.read()
        help_text = b"ENVLIFT v1.00: sets BOOTMUX=n from BOOTMUX.SYS; exit status n\n"
        self.assertEqual(self.envlift(args=["/?"]), (0, help_text, b""))
        self.assertEqual(self.envlift(image="", args=["/?", "x"]), (0, help_text, b""))   # no memory needed
        self.assertEqual(self.read(), before)
        self.assertEqual(self.envlift(args=["x", "/?"]), (3, b"", b""))   # only the first argument counts
        self.assertIn("  X=1\nslot B0h (selection) 0\n", self.show())

    def test_bad_images_are_refused_and_left_alone(self):
        self.make("-s", "2")
        with open(self.image, "rb") as f:
            good = f.read()
        short = os.path.join(self.dir, "SHORT.IMG")
        with open(short, "wb") as f:
            f.write(good[:-1])
        readonly = os.path.join(self.dir, "RO.IMG")
        shutil.copy(self.image, readonly)
        os.chmod(readonly, 0o444)
        for image, what in (("", "not set"), (os.path.join(self.dir, "NONE.IMG"), "no such file"),
                            (short, "1048576"), (self.dir, "1048576"), (readonly, "not writable")):
            status, out, err = self.envlift(image)
            self.assertNotEqual(status, 0, image)
            self.assertEqual(out, b"")
            self.assertIn(what.encode(), err)
            self.assertEqual(err.count(b"\n"), 1)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "NONE.IMG")))
        with open(short, "rb") as f:
            self.assertEqual(f.read(), good[:-1])
        with open(readonly, "rb") as f:
            self.assertEqual(f.read(), good)

    def test_interpreter_found_through_the_parent_chain(self):
        # Vector 2Eh leads into the DOS kernel; ENVLIFT runs with its PSP at 2000h.
        self.make("-s", "4", "-p", "2000", "-l", "X=1")
        self.assertIn("no interpreter", self.show())
        self.assertIn("  PROMPT=$P$G\nslot", self.show("2000"))
        self.assertEqual(self.envlift(psp="2000"), (4, b"", b""))
        self.assertIn("interpreter PSP 0800", self.show("2000"))
        # Vector 2Eh at segment 0, whose first bytes happen to be CD 20: still the chain.
        image = bytearray(self.read())
        image[0xBA:0xBC] = bytes(2)
        image[0:2] = b"\xcd\x20"
        with open(self.image, "wb") as f:
            f.write(image)
        self.assertIn("interpreter PSP 0800", self.show("2000"))
        self.assertIn("  PROMPT=$P$G\n  BOOTMUX=4\n  X=1\nslot B0h (selection) 0\n",
                      self.show("2000"))

    def test_without_the_own_psp_only_the_slots_change(self):
        self.make("-s", "4", "-p", "2000", "-l", "X=1")
        before = bytearray(self.read())
        for psp in (None, "", "0"):
            with self.subTest(psp=psp):
                with open(self.image, "wb") as f:
                    f.write(before)
                self.assertEqual(self.envlift(psp=psp), (4, NOT_SET % b"BOOTMUX" + NOT_SET % b"X", b""))
                after = self.read()
                self.assertEqual(after[0x2C0:0x2C8], bytes(8))
                self.assertEqual(after[:0x2C0] + after[0x2C8:], before[:0x2C0] + before[0x2C8:])

    def test_bad_own_psp_is_refused_and_the_image_left_alone(self):
        for layout in ((), ("-p", "2000")):
            self.make("-s", "2", *layout)
            good = self.read()
            for psp in ("xyz", "12345", "-1", " 800", "800 ", "0x800"):
                with self.subTest(layout=layout, psp=psp):
                    status, out, err = self.envlift(psp=psp)
                    self.assertEqual((status, out), (125, b""))
                    self.assertTrue(err.startswith(b"DOS_PSP: "), err)
                    self.assertEqual(err.count(b"\n"), 1)
                    self.assertEqual(self.read(), good)

    def test_a_list_that_runs_to_the_end_of_its_segment_ends(self):
        # The list at 9000:0010 and no empty string before 9000:FFFF.
        for pattern, put in ((b"A", ""), (b"A=1\0", "  A=1\n")):
            with self.subTest(pattern=pattern):
                self.make("-s", "3", "-l", "")
                image = bytearray(self.read())
                image[0x90000:0xA0000] = pattern * (0x10000 // len(pattern))
                with open(self.image, "wb") as f:
                    f.write(image)
                self.assertEqual(self.envlift(), (3, b"", b""))
                self.assertIn("  PROMPT=$P$G\n  BOOTMUX=3\n%sslot" % put, self.show())


if __name__ == "__main__":
    unittest.main(verbosity=2)
