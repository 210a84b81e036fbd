#!/usr/bin/env python3
"""Instructions and peak memory of RASK and ENVLIFT against their floors.

    bench/bench.py [BUILD_DIR]      (default: build)

Builds the host programs in BUILD_DIR (an already configured CMake build),
makes the test files, runs every program under callgrind (instruction
counts are exact and repeatable, unlike times on a shared machine) and once
under /usr/bin/time -v for its peak memory, and prints Markdown tables.
The floor of RASK is cp copying the same file; the floor of ENVLIFT is a
program that maps the memory image, writes one byte and exits.
Where the build has the DOS programs, bench/dosbench.py then runs RASK.COM,
ENVLIFT.COM and BOOTMUX.SYS's INIT on an emulated 8088 (it needs
/usr/bin/python3 with Unicorn, Debian's python3-unicorn, and nasm).
A report, not a test: nothing here passes or fails.
"""
import os
import re
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(TOP, "examples", "drive_c", "CONFIG.SYS")
WIDTH = 149


def pad(text, fill):
    return (text + " " + fill * WIDTH)[:WIDTH]


def worst_case(lines):
    """A driver line, the most blocks that fit (up to 14) and an END line;
    every line 149 characters, so the remarked ones grow to 157."""
    blocks = min(14, (lines - 2) // 2)
    body = lines - 2
    out = [pad("DEVICE=C:\\BOOTMUX.SYS /V", "X")]
    for b in range(blocks):
        n = body // blocks + (1 if b < body % blocks else 0)
        out.append(pad('DEVICE=BOOTMUX "Block %d"' % (b + 1), "X"))
        out += [pad("DEVICE=C:\\DRV\\B%02dL%03d.SYS /opt=value" % (b + 1, k), "a")
                for k in range(n - 1)]
    out.append(("DEVICE=BOOTMUX END" + " " * WIDTH)[:WIDTH])
    assert len(out) == lines and all(len(l) == WIDTH for l in out)
    return "".join(l + "\r\n" for l in out).encode()


class Bench:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.work = os.path.join(self.build, "bench")   # a fixed path keeps counts repeatable
        self.env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}

    def prog(self, name):
        return os.path.join(self.build, name)

    def fresh(self, files):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        for name, data in files.items():
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)

    def run(self, argv, files, env=None, setup=None):
        """(instructions, peak KiB, status) of argv run in a fresh folder."""
        e = dict(self.env, DOS_DRIVE_C=self.work, **(env or {}))
        results = []
        for wrapper in (["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"],
                        ["/usr/bin/time", "-v"]):
            self.fresh(files)
            if setup:
                setup()
            r = subprocess.run(wrapper + argv, cwd=self.work, env=e, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True)
            results.append(r)
        cg, tm = results
        m = re.search(r"Collected : (\d+)", cg.stderr)
        kib = re.search(r"Maximum resident set size \(kbytes\): (\d+)", tm.stderr)
        if not m or not kib:
            sys.exit("bench: could not measure %s:\n%s%s" % (argv, cg.stderr, tm.stderr))
        return int(m.group(1)), int(kib.group(1)), tm.returncode

    def marked(self, data, block="2"):
        """The file as `rask 2` leaves it."""
        self.fresh({"CONFIG.SYS": data})
        r = subprocess.run([self.prog("rask"), block], cwd=self.work,
                           env=dict(self.env, DOS_DRIVE_C=self.work), capture_output=True)
        if r.returncode != 0:
            sys.exit("bench: rask %s failed: %s" % (block, r.stdout))
        with open(os.path.join(self.work, "CONFIG.SYS"), "rb") as f:
            return f.read()

    def rask_rows(self, data):
        """cp, rask 2 and rask remove (on the marked file) on one CONFIG.SYS."""
        marked = self.marked(data)
        rows = [("`cp CONFIG.SYS X.SYS`", self.run(["cp", "CONFIG.SYS", "X.SYS"], {"CONFIG.SYS": data})),
                ("`rask 2`", self.run([self.prog("rask"), "2"], {"CONFIG.SYS": data})),
                ("`rask remove` (the file marked by `rask 2`)",
                 self.run([self.prog("rask"), "remove"], {"CONFIG.SYS": marked}))]
        for name, (_, _, status) in rows:
            if status != 0:
                sys.exit("bench: %s ended with status %d" % (name, status))
        return rows, len(data), len(marked)

    def envlift_rows(self):
        image = os.path.join(self.work, "MEMORY.IMG")

        def make():
            subprocess.run([self.prog("dosmem"), "make", image, "-s", "2", "-l", "TEMP=C:\\TMP"],
                           check=True, capture_output=True)
        env = {"DOS_MEMORY": image}
        return [("map the image, write one byte", self.run([self.mapfloor], {}, env, make)),
                ("`envlift`", self.run([self.prog("envlift")], {}, env, make))]

    def build_all(self):
        if not os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
            sys.exit("bench: %s is not a CMake build; run cmake -S . -B %s first"
                     % (self.build, self.build))
        # The DOS programs too, where the build makes them (WATCOM set).
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            self.dos = re.search(r"^WATCOM:PATH=.", f.read(), re.M) is not None
        subprocess.run(["cmake", "--build", self.build, "--target", "rask", "envlift", "dosmem"]
                       + (["dos_programs"] if self.dos else []) + ["-j4"], check=True, stdout=subprocess.DEVNULL)
        self.mapfloor = os.path.join(self.build, "bench-mapfloor")
        subprocess.run(["c++", "-O2", "-o", self.mapfloor, os.path.join(TOP, "bench", "mapfloor.cpp")],
                       check=True)


def table(rows, floor_name="floor"):
    base = rows[0][1][0]
    out = ["| run | instructions | ratio to the floor | peak memory |", "|---|--:|--:|--:|"]
    for name, (ins, kib, _) in rows:
        out.append("| %s | %s | %.2f | %s KiB |" % (name, format(ins, ","), ins / base, format(kib, ",")))
    return "\n".join(out)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build")
    for tool in ("valgrind", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("bench: needs %s (Debian packages valgrind and time)" % tool)
    b = Bench(build)
    b.build_all()

    worst = worst_case(349)
    rows, size, msize = b.rask_rows(worst)
    print("### RASK, worst case: 349 lines of 149 characters, 14 blocks (%s bytes; %s once marked)\n"
          % (format(size, ","), format(msize, ",")))
    print(table(rows) + "\n")

    with open(SAMPLE, "rb") as f:
        sample = f.read()
    rows, size, _ = b.rask_rows(sample)
    print("### RASK, typical file: `examples/drive_c/CONFIG.SYS` (%d lines, %s bytes)\n"
          % (sample.count(b"\n"), format(size, ",")))
    print(table(rows) + "\n")

    print("### RASK, cost against size (worst-case lines of 149 characters)\n")
    print("| lines | bytes | `cp` | `rask 2` | per added byte | `rask remove` | per added byte |")
    print("|--:|--:|--:|--:|--:|--:|--:|")
    prev = None
    for n in (10, 100, 349):
        rows, size, _ = b.rask_rows(worst_case(n))
        cp, blk, rem = (r[1][0] for r in rows)
        if prev:
            per = ["%.2f" % ((blk - prev[1]) / (size - prev[0])), "%.2f" % ((rem - prev[2]) / (size - prev[0]))]
        else:
            per = ["", ""]
        print("| %d | %s | %s | %s | %s | %s | %s |" % (n, format(size, ","), format(cp, ","), format(blk, ","),
                                                     per[0], format(rem, ","), per[1]))
        prev = (size, blk, rem)
    print()

    print("### ENVLIFT on an image from `dosmem make IMG -s 2 -l 'TEMP=C:\\TMP'`\n")
    print(table(b.envlift_rows()) + "\n")

    print("### The DOS programs\n")
    print("| program | size |")
    print("|---|--:|")
    for com in ("RASK.COM", "ENVLIFT.COM"):
        p = os.path.join(b.build, "dos", com)
        print("| `%s` | %s |" % (com, format(os.path.getsize(p), ",") + " bytes" if os.path.exists(p) else "not built"))
    shutil.rmtree(b.work, ignore_errors=True)

    print()
    if not b.dos:
        print("(No DOS figures: the build does not make the DOS programs; set WATCOM and configure again.)")
        return
    sys.stdout.flush()
    r = subprocess.run(["/usr/bin/python3", os.path.join(TOP, "bench", "dosbench.py"), b.build])
    if r.returncode != 0:
        sys.exit(r.returncode)


if __name__ == "__main__":
    main()
