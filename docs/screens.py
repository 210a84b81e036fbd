#!/usr/bin/env python3
"""Makes the pictures in docs/screens/ from real MS-DOS 4.00 boots.

  docs/screens.py [BUILD] [--msdos DIR] [--out DIR] [NAME...]

BUILD is the build folder (default: build) whose dos/pkg/ holds the package
unpacked: the programs of BIN/ are the ones booted, and the examples of
DOC/RASK/README.TXT are taken as printed there. DIR is the folder holding
MS-DOS 4.00's system files (default: ../shared/msdos4 beside the source
folder); they are copied, never changed. NAMEs pick scenes (default: all):

  rask-usage   rask-usage-1.png, rask-usage-2.png: RASK's two usage pages
  autoexec     autoexec.png: an AUTOEXEC.BAT that branches on ENVLIFT's
               status and on %BOOTMUX%, listed and run after a boot in which
               the driver took block 2
  bootmux      bootmux-menu.png, bootmux-choice.png: README.TXT's CONFIG.SYS
               and AUTOEXEC.BAT, as the round trip test runs them: the
               driver's menu counting down, then key 2, the line naming the
               choice and the prompt that AUTOEXEC.BAT sets
  bootmux-step bootmux-step.png: the same files, F8 and 2 at the menu, Y to
               the first two questions: the third one, for block 2's driver

Each scene boots a PC from a drive C: made bootable (the round trip test's
disk and PC), types at the prompt or presses keys through QEMU's machine
protocol, waits until the text in video memory shows the moment wanted and
has stopped changing, and takes QEMU's own screendump of it. The PPM that
QEMU writes becomes an indexed-colour PNG (text screens have a handful of
colours and compress to a few KiB). Nothing here draws a picture: what is
in the PNG is what QEMU showed.

Needs qemu-system-i386, mtools and nasm (the stand-in drivers are assembled).
"""
import argparse
import os
import re
import shutil
import struct
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "qemu"))
sys.path.insert(0, os.path.join(REPO, "tests", "msdos"))
sys.path.insert(0, os.path.join(REPO, "tests", "package"))
import disk  # noqa: E402  (a drive C: that MS-DOS 4.00 boots from)
import dosmachine as dm  # noqa: E402
import pc as pcs  # noqa: E402  (a PC driven through QEMU's machine protocol)

COLS, ROWS = 80, 25
SHELL = "SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P"
# At the prompt, a clean screen, the programs on the PATH.
START = ["@ECHO OFF", "PROMPT $P$G", "PATH C:\\BIN", "CLS"]


# ---- PNG ----------------------------------------------------------------

def read_ppm(data):
    """(width, height, RGB bytes) of a binary PPM (P6, maxval 255)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "not a P6 PPM of 8-bit colours"
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    assert len(pixels) == width * height * 3, "PPM cut short"
    return width, height, pixels


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, pixels):
    """An indexed-colour PNG of RGB PIXELS: the colours in order of first
    appearance, the fewest bits per pixel that hold them."""
    palette, index = [], {}
    indices = bytearray(width * height)
    for i in range(width * height):
        rgb = pixels[3 * i:3 * i + 3]
        n = index.get(rgb)
        if n is None:
            n = index[rgb] = len(palette)
            palette.append(rgb)
        indices[i] = n
    assert len(palette) <= 256, "more than 256 colours"
    depth = next(d for d in (1, 2, 4, 8) if len(palette) <= 1 << d)
    per_byte = 8 // depth
    raw = bytearray()
    for y in range(height):
        raw.append(0)   # filter: none; the rows of a text screen repeat, zlib finds them
        row = indices[y * width:(y + 1) * width]
        for x in range(0, width, per_byte):
            byte = 0
            for k, v in enumerate(row[x:x + per_byte]):
                byte |= v << (8 - depth * (k + 1))
            raw.append(byte)
    return (b"\x89PNG\r\n\x1a\n"
            + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, 3, 0, 0, 0))
            + _chunk(b"PLTE", b"".join(palette))
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


# ---- QEMU ---------------------------------------------------------------

class Boot(pcs.PC):
    """One MS-DOS 4.00 boot from a drive C: made bootable with the files in
    C_FILES (DOS path: bytes), CONFIG.SYS and AUTOEXEC.BAT (lines)."""

    def __init__(self, workdir, msdos, c_files, config_sys, autoexec):
        os.makedirs(workdir)
        path = os.path.join(workdir, "C.IMG")
        disk.make(path, system=msdos)
        c = dm.Fat(path, disk.offset())
        files = dict(c_files, **{"CONFIG.SYS": dm.dos_text(config_sys), "AUTOEXEC.BAT": dm.dos_text(autoexec)})
        for name, data in files.items():
            parts = name.split("\\")[:-1]
            for k in range(1, len(parts) + 1):
                if parts[k - 1] not in c.names("\\".join(parts[:k - 1])):
                    c.mkdir("\\".join(parts[:k]))
            c.put(name, data)
        super().__init__(workdir, path, disk.CYLINDERS)
        self.start()

    def qmp(self, command, **args):
        return self._command(command, **args)

    def memory(self, address, size):
        path = os.path.join(self.workdir, "mem.bin")
        self.qmp("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def shown(self):
        """The text of the screen, one string per row, and the cursor's (row, column)."""
        vram = self.memory(0xB8000, COLS * ROWS * 2)
        rows = [bytes(vram[(r * COLS + c) * 2] for c in range(COLS)).decode("cp437").rstrip()
                for r in range(ROWS)]
        col, row = self.memory(0x450, 2)   # the BIOS's cursor of page 0
        return rows, (row, col)

    def wait(self, ready, what, timeout=60, still=1.0):
        """Waits until READY(rows, cursor) holds and the screen has not
        changed for STILL seconds."""
        end, last, since = time.time() + timeout, None, None
        while time.time() < end:
            shown = self.shown()
            if shown != last:
                last, since = shown, time.time()
            elif ready(*shown) and time.time() - since >= still:
                return
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for %s; the screen shows:\n%s" % (what, "\n".join(last[0])))

    def wait_text(self, text, **kw):
        self.wait(lambda rows, cursor: any(text in r for r in rows), repr(text), **kw)

    def wait_prompt(self, prompt="C:\\>", **kw):
        self.wait(lambda rows, cursor: rows[cursor[0]] == prompt and cursor[1] == len(prompt),
                  repr(prompt), **kw)

    def command(self, line):
        """Types LINE at the prompt and waits for the prompt to come back."""
        self.wait_prompt()
        self.type(line + "\n")
        self.wait_prompt()

    def shot(self, path, whole=False, holds=None):
        """The screen as QEMU shows it, down to the last row that holds text
        or the cursor (all of it when WHOLE). The cursor blinks by the
        machine's clock: the machine is stopped for each frame and let run a
        moment between frames, until both phases have been seen, and the
        frame with the most lit pixels (the cursor shown, where there is one)
        is kept, so that a picture is made the same way every time. With
        HOLDS, a function of the screen's text, only frames during which it
        holds are taken (a countdown moves on while the machine runs)."""
        ppm = os.path.join(self.workdir, "screen.ppm")
        frames, used = set(), 0
        for _ in range(40):
            self.qmp("stop")
            rows, cursor = self.shown()
            if holds is None or holds(rows):
                self.qmp("screendump", filename=ppm)
                with open(ppm, "rb") as f:
                    frames.add(f.read())
                used = max([used, cursor[0] + 1] + [r + 1 for r in range(ROWS) if rows[r]])
            self.qmp("cont")
            if len(frames) == 2:
                break
            time.sleep(0.05)
        if not frames:
            raise RuntimeError("%s: the screen did not show what was wanted" % path)
        pictures = [read_ppm(f) for f in frames]
        width, height, pixels = max(pictures, key=lambda p: sum(1 for b in p[2][::3] if b))
        if not whole:
            height = height * used // ROWS
            pixels = pixels[:width * height * 3]
        with open(path, "wb") as f:
            f.write(png(width, height, pixels))

    def close(self):
        self.stop()


# ---- The scenes ---------------------------------------------------------

def says(text):
    """A .COM that prints one line."""
    return b"\xba\x0c\x01\xb4\x09\xcd\x21\xb8\x00\x4c\xcd\x21" + text.encode() + b"\r\n$"


# An AUTOEXEC.BAT that branches on ENVLIFT's status and on %BOOTMUX%; the
# picture shows it listed and then run.
BRANCHING = [
    "@ECHO OFF",
    "C:\\BIN\\ENVLIFT",
    "IF ERRORLEVEL 3 GOTO GAMES",
    "IF ERRORLEVEL 2 GOTO NETWORK",
    "GOTO COMMON",
    ":NETWORK",
    "C:\\NET\\STARTNET",
    "GOTO COMMON",
    ":GAMES",
    "ECHO Sound card at %BLASTER%",
    ":COMMON",
    "ECHO This is boot selection %BOOTMUX%.",
]


def scene_rask_usage(ctx):
    b = ctx.boot("rask-usage", [SHELL], START)
    b.wait_prompt()
    b.type("RASK\n")
    b.wait_text("-More-")
    b.shot(ctx.out("rask-usage-1.png"))
    b.press("spc")
    b.wait_prompt()
    b.shot(ctx.out("rask-usage-2.png"))
    b.close()


def driver_config(options):
    """A CONFIG.SYS with three blocks for the driver, every line of which
    this boot can run."""
    return ["DEVICE=C:\\BIN\\BOOTMUX.SYS " + options,
            "FILES=20",
            'DEVICE=BOOTMUX "Plain DOS"',
            'DEVICE=BOOTMUX "Network"',
            "DEVICE=BOOTMUX SET NET=ON",
            "FILES=30",
            'DEVICE=BOOTMUX "Games"',
            "DEVICE=BOOTMUX SET BLASTER=A220 I5 D1",
            "DEVICE=BOOTMUX END",
            SHELL]


def scene_autoexec(ctx):
    """C:\\AUTOEXEC.BAT listed, then run, after a boot in which the driver
    took block 2 at once. So that it runs at the prompt and not before, the
    interpreter is loaded without /P for this boot."""
    ctx.c_files["NET\\STARTNET.COM"] = says("Network started.")
    config = driver_config("/D:2 /T:0")[:-1] + [SHELL.replace(" /P", "")]
    b = ctx.boot("autoexec", config, BRANCHING)
    b.wait(lambda rows, cursor: rows[cursor[0]].endswith(">"), "the first prompt")
    b.type("PROMPT $P$G\n")
    b.command("CLS")
    b.command("TYPE AUTOEXEC.BAT")
    b.command("AUTOEXEC")
    b.command("SET")
    b.shot(ctx.out("autoexec.png"))
    b.close()


QUIET = b"\xb8\x00\x4c\xcd\x21"   # a program that does nothing: mov ax,4C00h; int 21h


def readme_boot(ctx, name):
    """A boot of the CONFIG.SYS and AUTOEXEC.BAT of the package's README.TXT,
    as printed there and as the round trip test runs them, the programs
    where its first step copies them, and silent stand-ins for the drivers
    and programs that those files name. Returns the boot and the files."""
    docs = roundtrip.Docs()
    files = {path[3:]: QUIET if path.endswith(".COM") else data   # C:\\ is the disk's root
             for path, data in roundtrip.stand_ins(docs, ctx.top).items()}
    folder = re.match(r"DEVICE=C:\\(\S+)\\BOOTMUX.SYS", docs.config[0]).group(1)
    files.update({folder + "\\" + name: data for name, data in ctx.programs().items()})
    return Boot(os.path.join(ctx.top, name), ctx.args.msdos, files, docs.config, docs.autoexec), docs


def scene_bootmux(ctx):
    """README.TXT's boot: the menu counting down, then key 2, the line that
    names the choice and the prompt that AUTOEXEC.BAT sets."""
    b, docs = readme_boot(ctx, "bootmux")
    countdown = re.search(r"/T:(\d+)", docs.config[0]).group(1)
    counting = lambda rows: any(r.endswith(" in %s s" % countdown) for r in rows)
    b.wait(lambda rows, cursor: counting(rows), "the menu's countdown", still=0)
    b.shot(ctx.out("bootmux-menu.png"), holds=counting)
    b.press("2")
    b.wait_prompt(docs.prompt)
    b.shot(ctx.out("bootmux-choice.png"))
    b.close()


def scene_bootmux_step(ctx):
    """README.TXT's boot in step mode: F8 and 2 at the menu, Y to the
    questions until block 2's own driver is asked for."""
    b, docs = readme_boot(ctx, "bootmux-step")
    b.wait_text("or Up/Down and Enter: ", still=0)
    b.press("f8")
    b.press("2")
    driver = next(l for l in docs.config[docs.config.index('DEVICE=BOOTMUX "Network"'):] if l.startswith("DEVICE=C:"))
    asked = driver + " [Y,N]? "
    for _ in range(10):
        b.wait(lambda rows, cursor: rows[cursor[0]].endswith("[Y,N]?") and cursor[1] == len(rows[cursor[0]]) + 1,
               "a question")
        rows, cursor = b.shown()
        if rows[cursor[0]] + " " == asked:
            break
        b.press("y")
    b.shot(ctx.out("bootmux-step.png"))
    b.close()


SCENES = {
    "rask-usage": scene_rask_usage,
    "autoexec": scene_autoexec,
    "bootmux": scene_bootmux,
    "bootmux-step": scene_bootmux_step,
}


class Context:
    def __init__(self, args, top):
        self.args, self.top = args, top
        self.bin = os.path.join(os.path.abspath(args.build), "dos", "pkg", "BIN")
        self.c_files = {}

    def out(self, name):
        return os.path.join(self.args.out, name)

    def programs(self):
        """The package's BIN/, by name."""
        return {p: open(os.path.join(self.bin, p), "rb").read() for p in sorted(os.listdir(self.bin))}

    def boot(self, name, config_sys, autoexec):
        c_files = {"BIN\\" + p: data for p, data in self.programs().items()}
        c_files.update(self.c_files)
        return Boot(os.path.join(self.top, name), self.args.msdos, c_files, config_sys, autoexec)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build", nargs="?", default="build")
    p.add_argument("--msdos", default=os.path.normpath(os.path.join(REPO, "..", "shared", "msdos4")))
    p.add_argument("--out", default=os.path.join(HERE, "screens"))
    p.add_argument("names", nargs="*", metavar="NAME", help="of: " + ", ".join(SCENES))
    args = p.parse_intermixed_args()
    missing = dm.missing_tools()
    for f in [os.path.join(args.msdos, n) for n in ("IO.SYS", "MSDOS.SYS", "COMMAND.COM", "MSBOOT.BIN")] + \
            [os.path.join(args.build, "dos", "pkg", p) for p in ("BIN/RASK.COM", "BIN/BOOTMUX.SYS", "DOC/RASK/README.TXT")]:
        if not os.path.exists(f):
            missing.append(f)
    if missing:
        sys.exit("screens.py: missing: " + " ".join(missing))
    names = args.names or list(SCENES)
    unknown = [n for n in names if n not in SCENES]
    if unknown:
        sys.exit("screens.py: no scene " + ", ".join(unknown))
    global roundtrip
    argv, sys.argv = sys.argv, [sys.argv[0], args.build, args.msdos]   # read by the test at import
    import roundtrip_test as roundtrip
    sys.argv = argv
    os.makedirs(args.out, exist_ok=True)
    top = tempfile.mkdtemp(prefix="screens-")
    try:
        for name in names:
            os.makedirs(os.path.join(top, name))
            ctx = Context(args, os.path.join(top, name))
            SCENES[name](ctx)
            print("made", name)
    finally:
        shutil.rmtree(top, True)


if __name__ == "__main__":
    main()
