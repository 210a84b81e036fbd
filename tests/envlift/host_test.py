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


class HostEnvlift(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="envlift-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.image = os.path.join(self.dir, "MEM.IMG")

    def make(self, *args):
        subprocess.run([DOSMEM, "make", self.image, *args], check=True)

    def show(self):
        return subprocess.run([DOSMEM, "show", self.image], check=True, capture_output=True,
                              text=True).stdout

    def envlift(self, image=None):
        env = dict(os.environ, DOS_MEMORY=self.image if image is None else image)
        r = subprocess.run([ENVLIFT], capture_output=True, env=env, timeout=20)
        return r.returncode, r.stdout, r.stderr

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

    def test_exit_status_is_the_low_byte(self):
        for sel, status in (("258", 2), ("-1", 255), ("0", 0)):
            self.make("-s", sel, "-0")
            self.assertEqual(self.envlift()[0], status, sel)
            self.assertIn("  BOOTMUX=%s\n" % sel, self.show())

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
