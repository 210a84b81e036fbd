#!/usr/bin/env python3
"""What BOOTMUX.SYS costs at boot: MS-DOS 4.00 under QEMU, from QEMU's start
to the end of AUTOEXEC.BAT, with a three-block CONFIG.SYS and the driver at
/T:0, against the same file without the driver's line (DOS then runs every
block and reports each DEVICE=BOOTMUX line) and against the one block the
driver leaves (the file as RASK would remark it, without the driver).
Then the driver's own share, closer up: TSC.SYS on the line before the
driver's and on the line after it reads the time stamp counter, so the
difference is DOS loading the driver plus its INIT, against the same two
lines with nothing between them; once in QEMU's usual mode (the host's
counter) and once with -icount shift=0, where the guest's clock advances
1 ns per guest instruction (a 1,000 MIPS machine; waits for the disk count
as time too).

    bench/bootmux_boot.py [BUILD_DIR [RUNS]]     (default: build, 15)

Boots one at a time, the kinds in turn; prints the median and the spread of
each in Markdown. Times on a shared machine: a report, not a test.
"""
import re
import subprocess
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


def tsc_run(m, config, icount):
    """Guest time stamp counter from the first TSC.SYS line to the second."""
    m.debugcon = os.path.join(m.workdir, "E9.LOG")
    m.start(config, [], ["-icount", "shift=0"] if icount else [])
    try:
        m.status = m.proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        m.stop()
    stamps = [int(t, 16) for t in re.findall(rb"\x02T([0-9A-F]{16})\x03", m.port_e9())]
    if m.status != dm.BATCH_DONE or len(stamps) != 2:
        sys.exit("the TSC boot did not end")
    return stamps[1] - stamps[0]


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

    tsc = os.path.join(top, "TSC.SYS")
    subprocess.run(["nasm", "-f", "bin", "-i", os.path.join(TOP, "tests", "qemu", ""), "-o", tsc,
                    os.path.join(TOP, "bench", "TSC.asm")], check=True)
    body = three_blocks("DEVICE=A:\\BOOTMUX.SYS /T:0 /D:2")
    pairs = [("DOS loads BOOTMUX.SYS, its INIT", ["DEVICE=A:\\TSC.SYS"] + body[:1] + ["DEVICE=A:\\TSC.SYS"] + body[1:]),
             ("nothing between the two lines", ["DEVICE=A:\\TSC.SYS", "DEVICE=A:\\TSC.SYS"] + body[1:])]
    m = dm.Machine(os.path.join(top, "tsc"), floppy_image=MSDOS_BOOT,
                   programs={"BOOTMUX.SYS": driver, "TSC.SYS": tsc}, hard_disk_mb=0)
    print()
    print("| between the TSC.SYS lines | host time, median | guest clock with -icount shift=0 (ns), median |")
    print("|---|---|---|")
    for name, config in pairs:
        host = [tsc_run(m, config, False) for _ in range(runs)]
        virt = [tsc_run(m, config, True) for _ in range(3)]
        print("| %s | %.2f ms (TSC %d) | %d |" % (name, statistics.median(host) / host_tsc_hz() * 1e3,
                                                  statistics.median(host), statistics.median(virt)))


def host_tsc_hz():
    """The host's TSC rate, which QEMU's TCG passes through: the CPU's MHz from /proc/cpuinfo."""
    with open("/proc/cpuinfo") as f:
        return float(re.search(r"cpu MHz\s*:\s*([\d.]+)", f.read()).group(1)) * 1e6


if __name__ == "__main__":
    main()
