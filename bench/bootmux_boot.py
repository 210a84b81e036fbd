#!/usr/bin/env python3
"""What BOOTMUX.SYS costs at boot: MS-DOS 4.00 under QEMU, from QEMU's start
to the end of AUTOEXEC.BAT, with a three-block CONFIG.SYS and the driver at
/T:0, against the same file without the driver's line (DOS then runs every
block and reports each DEVICE=BOOTMUX line) and against the one block the
driver leaves (the file as RASK would remark it, without the driver).

    bench/bootmux_boot.py [BUILD_DIR [RUNS]]     (default: build, 15)

Boots one at a time, the three kinds in turn; prints the median and the
spread of each in Markdown. Wall-clock times on a shared machine: a report,
not a test.
"""
import os
import statistics
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "qemu"))
sys.dont_write_bytecode = True
import dosmachine as dm  # noqa: E402

MSDOS_BOOT = os.path.normpath(os.path.join(TOP, "..", "shared", "msdos4", "boot.img"))
SHELL = "SHELL=A:\\COMMAND.COM A:\\ /E:512 /P"


def three_blocks(driver):
    lines = ([driver] if driver else []) + ["FILES=20", "DEVICE=BOOTMUX SET TEMP=A:\\"]
    for k in (1, 2, 3):
        lines += ['DEVICE=BOOTMUX "Block %d"' % k, "FILES=%d" % (20 + k), "LASTDRIVE=%s" % "EFG"[k - 1]]
    return lines + ["DEVICE=BOOTMUX END", SHELL]


KINDS = [
    ("with BOOTMUX.SYS /T:0 /D:2", three_blocks("DEVICE=A:\\BOOTMUX.SYS /T:0 /D:2")),
    ("same file, no driver line", three_blocks(None)),
    ("block 2 alone, no driver", ["FILES=20", "FILES=22", "LASTDRIVE=F", SHELL]),
]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    driver = os.path.join(build, "dos", "BOOTMUX.SYS")
    top = tempfile.mkdtemp(prefix="bootmux-bench-")
    times = {name: [] for name, _ in KINDS}
    machines = {name: dm.Machine(os.path.join(top, str(i)), floppy_image=MSDOS_BOOT,
                                 programs={"BOOTMUX.SYS": driver}, hard_disk_mb=0)
                for i, (name, _) in enumerate(KINDS)}
    for _ in range(runs):
        for name, config in KINDS:
            start = time.monotonic()
            if machines[name].boot(config, [], timeout=60) != dm.BATCH_DONE:
                sys.exit("%s: the boot did not end" % name)
            times[name].append(time.monotonic() - start)
    print("| CONFIG.SYS | median | min - max (%d boots) |" % runs)
    print("|---|---|---|")
    for name, _ in KINDS:
        t = times[name]
        print("| %s | %.3f s | %.3f - %.3f s |" % (name, statistics.median(t), min(t), max(t)))


if __name__ == "__main__":
    main()
