"""A PC that boots from its hard disk alone, driven through QEMU's monitor
(QMP): the screen read back from video memory, keys pressed, Ctrl+Alt+Del.
"""
import json
import os
import signal
import socket
import subprocess
import time

from dosmachine import HEADS, SECTORS


# Keys of QEMU's monitor (QKeyCode names) for the characters a test types.
_QCODES = dict({c: c for c in "abcdefghijklmnopqrstuvwxyz0123456789"},
               **{" ": "spc", "\\": "backslash", ".": "dot", "/": "slash", "-": "minus", "=": "equal",
                  ",": "comma", ";": "semicolon", "'": "apostrophe", "[": "bracket_left",
                  "]": "bracket_right", "\n": "ret"})
_SHIFTED = {":": "semicolon", '"': "apostrophe", "*": "8", ">": "dot", "<": "comma", "_": "minus",
            "$": "4", "%": "5", "!": "1"}


def _keys(ch):
    if ch in _QCODES:
        return [_QCODES[ch]]
    if ch.isupper():
        return ["shift", ch.lower()]
    if _SHIFTED.get(ch):
        return ["shift", _SHIFTED[ch]]
    raise ValueError("no key for %r" % ch)


BIOS_LINES = ["SeaBIOS (version ", "Press ESC for boot menu.", "Booting from Hard Disk..."]


def bios_line(line):
    """True for a line the BIOS shows at start-up, or a start of one."""
    return any(line.startswith(b) or b.startswith(line) for b in BIOS_LINES)


class PC:
    """A PC that boots from its hard disk (-boot c; drive A: holds at most a
    data disk), driven as a user drives it: the screen is read back from video
    memory (B800:0000), keys are pressed through QEMU's monitor (QMP), and
    Ctrl+Alt+Del restarts it warm, the BIOS and all, in the same process.
    EXIT.COM (isa-debug-exit) still ends the run."""

    def __init__(self, workdir, image, cylinders, floppy=None):
        """FLOPPY: an image in drive A:, a data disk only (it can be ejected)."""
        self.workdir, self.image, self.cylinders, self.floppy = workdir, image, cylinders, floppy
        self.sock = os.path.join(workdir, "qmp.sock")
        self._scr = os.path.join(workdir, "screen.bin")
        self.proc = self._qmp = None
        self.seen = []   # every screen line seen since the last forget(), in order

    def start(self):
        if os.path.exists(self.sock):
            os.remove(self.sock)
        # The BIOS's boot menu prompt (no key goes to it) holds its screen for
        # 0.6 s: restart() sees that screen however slowly the host polls.
        cmd = ["qemu-system-i386", "-accel", "tcg", "-m", "16", "-display", "none",
               "-serial", "none", "-parallel", "none", "-net", "none",
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
               "-qmp", "unix:%s,server=on,wait=off" % self.sock,
               "-drive", "file=%s,if=none,format=raw,id=c" % self.image,
               "-device", "ide-hd,drive=c,bus=ide.0,unit=0,cyls=%d,heads=%d,secs=%d"
               % (self.cylinders, HEADS, SECTORS), "-boot", "c,menu=on,splash-time=600"]
        if self.floppy:
            cmd += ["-drive", "file=%s,if=floppy,format=raw,id=a" % self.floppy]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        for _ in range(200):
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(self.sock)
                break
            except OSError:
                s.close()
                time.sleep(0.01)
        else:
            raise RuntimeError("QEMU's monitor did not open")
        self._sockobj = s
        self._qmp = s.makefile("rw")
        self._qmp.readline()   # the greeting
        self._command("qmp_capabilities")

    def _command(self, name, **args):
        self._qmp.write(json.dumps({"execute": name, "arguments": args}) + "\n")
        self._qmp.flush()
        while True:
            line = self._qmp.readline()
            if not line:
                raise RuntimeError("QEMU ended")
            reply = json.loads(line)
            if "error" in reply:
                raise RuntimeError("QEMU: %s: %s" % (name, reply["error"]))
            if "return" in reply:
                return reply["return"]

    def screen(self):
        """The 25 lines of the text screen, trailing blanks dropped."""
        self._command("pmemsave", val=0xB8000, size=4000, filename=self._scr)
        with open(self._scr, "rb") as f:
            data = f.read()
        text = data[0::2].replace(b"\0", b" ").decode("cp437")
        lines = [text[r * 80:(r + 1) * 80].rstrip() for r in range(25)]
        for line in lines:
            if line and line not in self.seen:
                self.seen.append(line)
        return lines

    def forget(self):
        self.seen = []

    def wait_for(self, test, timeout=30):
        """Polls the screen until TEST(lines) holds; returns the lines, or None."""
        end = time.time() + timeout
        while time.time() < end:
            if self.proc.poll() is not None:
                return None
            lines = self.screen()
            if test(lines):
                return lines
            time.sleep(0.05)
        return None

    def press(self, *keys):
        """Presses KEYS (QKeyCode names) together, as one chord."""
        self._command("send-key", keys=[{"type": "qcode", "data": k} for k in keys])

    def type(self, text):
        """Types TEXT key by key ("\\n" is Enter)."""
        for ch in text:
            self.press(*_keys(ch))
            time.sleep(0.02)

    def eject(self):
        """Takes the disk out of drive A:."""
        self._command("eject", device="a", force=True)

    def restart(self, timeout=10):
        """Ctrl+Alt+Del; returns once the BIOS has cleared the screen, with
        nothing of the last boot in seen."""
        self.press("ctrl", "alt", "delete")
        # While the PC resets, video memory may read as zeros and then show
        # the old screen again: only the BIOS's own lines mark the new boot.
        cleared = self.wait_for(lambda lines: lines[0].startswith(BIOS_LINES[0]) and
                                all(bios_line(l) for l in lines if l), timeout)
        self.forget()
        return cleared is not None

    def stop(self, timeout=10):
        """Ends the run: QEMU's status (BATCH_DONE after EXIT.COM)."""
        if self.proc is None:
            return None
        try:
            if self.proc.poll() is None and self._qmp:
                self._command("quit")
        except (RuntimeError, OSError, ValueError):
            pass
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            status = self.proc.wait()
        if self._qmp:
            self._qmp.close()
            self._sockobj.close()
        self.proc = self._qmp = None
        return status
