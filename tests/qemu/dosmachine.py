"""A DOS machine for tests: QEMU boots a copy of a DOS floppy (drive A:),
optionally with a FAT16 hard disk (drive C:), runs AUTOEXEC.BAT headless,
and the results are read back from the disk images with mtools.

The last line of every AUTOEXEC.BAT runs EXIT.COM, whose `out 0F4h, al`
makes QEMU's isa-debug-exit device end the run; a batch that stops early
is ended by the timeout. Its first line leaves a mark on A:, so that a boot
that stalls before the batch began (the FreeDOS kernel does so now and then
under heavy load, after its banner) is told from a run that went wrong, and
is booted once more. Nothing here knows which DOS or which shell it
boots: the floppy image and CONFIG.SYS are the caller's.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
# The DOS images: DOS_SHARED_DIR (CTest sets it), else shared/ beside the source tree.
SHARED = os.environ.get("DOS_SHARED_DIR") or os.path.normpath(os.path.join(REPO, "..", "shared"))
FREEDOS = os.path.join(SHARED, "freedos")
BATCH_DONE = 1   # QEMU's status once EXIT.COM has run: (0 << 1) | 1
BOOT_MARK = "BOOTED.TXT"   # on A:, written by AUTOEXEC.BAT's first line

TOOLS = ["qemu-system-i386", "mcopy", "mattrib", "mdel", "mdir", "mmd", "mkfs.fat", "nasm"]
HD_START = 63    # the partition's first sector: track 0, head 1
HEADS, SECTORS = 16, 63

# mkfs.fat lives in sbin, which a user's PATH may lack.
TOOL_PATH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])


def missing_tools():
    return [t for t in TOOLS if not shutil.which(t, path=TOOL_PATH)]


# No user's mtools configuration, and no check of the images' geometry
# against a real drive's.
MTOOLS_ENV = dict(os.environ, MTOOLSRC=os.devnull, MTOOLS_SKIP_CHECK="1")


def _mtool(*args, check=True):
    return subprocess.run(args, capture_output=True, env=MTOOLS_ENV, check=check)


def assemble(name, outdir, ext=".COM"):
    """Assembles tests/qemu/NAME.asm into OUTDIR/NAME.COM (or NAME + EXT);
    returns its path. nasm writes a file of its own that then takes the
    name, so boots running at the same time never copy a half-written one."""
    out = os.path.join(outdir, name + ext)
    fd, part = tempfile.mkstemp(dir=outdir, suffix=".part")
    os.close(fd)
    try:
        subprocess.run(["nasm", "-f", "bin", "-i", HERE + os.sep, "-o", part, os.path.join(HERE, name + ".asm")],
                       check=True)
        os.replace(part, out)
    finally:
        if os.path.exists(part):
            os.remove(part)
    return out


def dos_text(lines):
    """Lines as a DOS text file: each one ended by CR LF."""
    return b"".join((l.encode("latin-1") if isinstance(l, str) else l) + b"\r\n" for l in lines)


class Fat:
    """A FAT file system in an image file (at a byte offset for a partition).
    DOS names use backslashes or slashes: "OUT\\R01.TXT"."""

    def __init__(self, path, offset=0):
        self.path = path
        self.image = "%s@@%d" % (path, offset) if offset else path
        self._scratch = path + ".put"

    def _name(self, name):
        return "::/" + name.replace("\\", "/")

    def put(self, name, data, read_only=False):
        with open(self._scratch, "wb") as f:
            f.write(data)
        self.put_file(name, self._scratch)
        os.remove(self._scratch)
        if read_only:
            _mtool("mattrib", "-i", self.image, "+r", self._name(name))

    def put_file(self, name, src):
        _mtool("mcopy", "-o", "-i", self.image, src, self._name(name))

    def delete(self, name):
        _mtool("mdel", "-i", self.image, self._name(name))

    def mkdir(self, name):
        _mtool("mmd", "-i", self.image, self._name(name))

    def get(self, name):
        """The file's bytes, or None when it does not exist."""
        r = _mtool("mcopy", "-n", "-i", self.image, self._name(name), "-", check=False)
        return r.stdout if r.returncode == 0 else None

    def read_only(self, name):
        """True or False, or None when the file does not exist."""
        r = _mtool("mattrib", "-i", self.image, self._name(name), check=False)
        if r.returncode != 0 or not r.stdout.strip():
            return None
        return "R" in r.stdout.decode("latin-1").split("::")[0]

    def names(self, folder=""):
        r = _mtool("mdir", "-b", "-i", self.image, self._name(folder), check=False)
        return sorted(os.path.basename(l.rstrip("/")) for l in r.stdout.decode("latin-1").split())

    def free_bytes(self):
        out = _mtool("mdir", "-i", self.image, "::/").stdout.decode("latin-1")
        return int(re.search(r"([\d ]+) bytes free", out).group(1).replace(" ", ""))


def floppy(src, path):
    """A copy of a floppy image; the original is never changed."""
    shutil.copyfile(src, path)
    return Fat(path)


def _chs(lba):
    """The 3 CHS bytes of a partition entry for sector LBA on our geometry."""
    cyl, rest = divmod(lba, HEADS * SECTORS)
    head, sec = divmod(rest, SECTORS)
    return bytes([head, ((cyl >> 2) & 0xC0) | (sec + 1), cyl & 0xFF])


def hard_disk(path, megabytes=16):
    """A raw hard disk image with one primary FAT16 partition, formatted.
    Size, partition table and boot sector all follow one CHS geometry (16
    heads, 63 sectors), the one QEMU is told: with the geometry QEMU would
    guess from another partition table, the BIOS cannot reach the disk's
    last sectors, and the FreeDOS kernel hangs once a file reaches them."""
    cylinders = -(-(megabytes << 11) // (HEADS * SECTORS))
    total = cylinders * HEADS * SECTORS
    with open(path, "wb") as f:
        f.truncate(total * 512)
        entry = b"\x80" + _chs(HD_START) + b"\x06" + _chs(total - 1) + struct.pack("<II", HD_START, total - HD_START)
        f.seek(446)
        f.write(entry)
        f.seek(510)
        f.write(b"\x55\xaa")
    # One reserved sector, unaligned: the classic layout. MS-DOS 4.00 puts the
    # FAT right behind the boot sector whatever the boot sector says.
    subprocess.run([shutil.which("mkfs.fat", path=TOOL_PATH), "-F", "16", "-a", "-R", "1",
                    "--offset", str(HD_START), "-h", str(HD_START), "-g", "%d/%d" % (HEADS, SECTORS),
                    path, str((total - HD_START) // 2)], check=True, capture_output=True)
    disk = Fat(path, HD_START * 512)
    disk.cylinders = cylinders
    return disk


class Machine:
    """One boot in WORKDIR: A: is a copy of FLOPPY_IMAGE (with the files in
    PROGRAMS, a mapping of DOS name to host path, and EXIT.COM added), C: a
    fresh FAT16 disk of HARD_DISK_MB (none when 0). With DEBUGCON, what the
    guest writes to port E9h goes to WORKDIR/E9.LOG (port_e9())."""

    def __init__(self, workdir, floppy_image=os.path.join(FREEDOS, "boot.img"),
                 programs=None, hard_disk_mb=16, debugcon=False):
        os.makedirs(workdir, exist_ok=True)
        self.workdir = workdir
        self.a = floppy(floppy_image, os.path.join(workdir, "A.IMG"))
        self.a.put_file("EXIT.COM", assemble("EXIT", workdir))
        for name, src in (programs or {}).items():
            self.a.put_file(name, src)
        self.c = hard_disk(os.path.join(workdir, "C.IMG"), hard_disk_mb) if hard_disk_mb else None
        self.debugcon = os.path.join(workdir, "E9.LOG") if debugcon else None
        self.status = None
        self.retried = False
        self.proc = None

    def boot(self, config_sys, autoexec, timeout=120, retry=None):
        """Writes CONFIG.SYS (lines, or the file's bytes as they are) and
        AUTOEXEC.BAT (lines, the boot mark put first and EXIT.COM appended)
        to A: and boots. Returns QEMU's status (BATCH_DONE when the batch
        reached its end), or None when the run had to be ended at the timeout.

        A boot that did not finish and left no mark stopped before the batch
        began: it is booted once more, and the retry is logged on standard
        error. Never so when a program under test may have started: RETRY
        None allows it only when CONFIG.SYS loads no driver or program
        (DEVICE=, DEVICEHIGH=, INSTALL=); a caller whose CONFIG.SYS loads only
        helpers of its own passes True."""
        if retry is None:
            lines = config_sys.decode("latin-1").splitlines() if isinstance(config_sys, bytes) else config_sys
            retry = not any(re.match(r"\s*(DEVICE|DEVICEHIGH|INSTALL)\s*=", line, re.I) for line in lines)
        batch = ["ECHO booted>A:\\" + BOOT_MARK] + list(autoexec)
        self._run(config_sys, batch, timeout)
        if not self.finished and retry and self.a.get(BOOT_MARK) is None:
            print("dosmachine: %s: the boot stopped before AUTOEXEC.BAT began (QEMU status %r); booting once more"
                  % (self.workdir, self.status), file=sys.stderr, flush=True)
            self.retried = True
            self._run(config_sys, batch, timeout)
        return self.status

    def _run(self, config_sys, autoexec, timeout):
        p = self.start(config_sys, autoexec)
        try:
            self.status = p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()

    def start(self, config_sys, autoexec, qemu_args=(), end=True):
        """Writes CONFIG.SYS and AUTOEXEC.BAT as boot() does (without the boot
        mark) and starts QEMU; returns the process. With END false, EXIT.COM is
        not appended: the shell then waits at its prompt, and the run goes on
        until stop()."""
        self.a.put("CONFIG.SYS", config_sys if isinstance(config_sys, bytes) else dos_text(config_sys))
        self.a.put("AUTOEXEC.BAT", dos_text(list(autoexec) + (["A:\\EXIT.COM"] if end else [])))
        cmd = ["qemu-system-i386", "-accel", "tcg", "-m", "16", "-display", "none", "-no-reboot",
               "-serial", "none", "-parallel", "none", "-net", "none",
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
               "-drive", "file=%s,if=floppy,format=raw" % self.a.path, "-boot", "a"]
        if self.c:
            cmd += ["-drive", "file=%s,if=none,format=raw,id=c" % self.c.path,
                    "-device", "ide-hd,drive=c,bus=ide.0,unit=0,cyls=%d,heads=%d,secs=%d"
                    % (self.c.cylinders, HEADS, SECTORS)]
        if self.debugcon:
            # Every byte written to port E9h, kept in a file.
            open(self.debugcon, "wb").close()
            cmd += ["-chardev", "file,id=e9,path=" + self.debugcon, "-device", "isa-debugcon,iobase=0xe9,chardev=e9"]
        self.proc = subprocess.Popen(cmd + list(qemu_args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.status = None
        return self.proc

    def stop(self):
        """Ends a run that is still going (its status stays None)."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()

    def port_e9(self):
        """What the guest wrote to port E9h (b"" without debugcon)."""
        if not self.debugcon or not os.path.exists(self.debugcon):
            return b""
        with open(self.debugcon, "rb") as f:
            return f.read()

    @property
    def finished(self):
        return self.status == BATCH_DONE


def boot_all(jobs, workers=4):
    """Runs the callables JOBS (each one boot) a few at a time; returns their results."""
    with ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(lambda job: job(), jobs))


class Monitor:
    """QEMU's human monitor on a Unix socket, for a run started with
    Machine.start(..., Monitor.args(path)): keys and memory."""

    PROMPT = b"(qemu) "

    @staticmethod
    def args(path):
        return ["-monitor", "unix:%s,server=on,wait=off" % path]

    def __init__(self, path, timeout=10):
        import socket
        import time
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        self.sock.settimeout(timeout)
        self._until_prompt()

    def _until_prompt(self):
        data = b""
        while not data.endswith(self.PROMPT):
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("QEMU's monitor closed")
            data += chunk
        return data

    def cmd(self, line):
        self.sock.sendall(line.encode() + b"\n")
        return self._until_prompt()

    def memory(self, addr, size, path):
        """SIZE bytes of guest memory from ADDR, through the file PATH."""
        self.cmd('pmemsave %d %d "%s"' % (addr, size, path))   # unquoted, "/" would divide
        with open(path, "rb") as f:
            return f.read()

    def close(self):
        self.sock.close()
