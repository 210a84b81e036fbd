"""CONFIG.SYS files that the DOS tests of RASK share, and the memory it needs."""
import os
import re

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "drive_c",
                      "CONFIG.SYS")


def crlf(lines):
    """Lines as a DOS text file: each one ended by CR LF."""
    return b"".join(l + b"\r\n" for l in lines)


def worst_case():
    """349 lines of 149 characters, laid out so that RASK 2 remarks them all."""
    w = 149
    lines = [b"DEVICE=C:\\BOOTMUX.SYS /".ljust(w, b"x"), b'DEVICE=BOOTMUX "One'.ljust(w - 1, b"x") + b'"']
    lines += [(b"SET L%03d=" % i).ljust(w, b"v") for i in range(345)]
    lines += [b'DEVICE=BOOTMUX "Two'.ljust(w - 1, b"x") + b'"',
              b"DEVICE=BOOTMUX" + b" " * (w - 17) + b"END"]
    assert len(lines) == 349 and all(len(l) == w for l in lines)
    return crlf(lines)


# A SET line after END: the driver keeps it from DOS, so RASK 1 remarks it too;
# the plain line after it stays.
TAIL = crlf([b"DEVICE=C:\\RASK\\BIN\\BOOTMUX.SYS", b'DEVICE=BOOTMUX "One"', b'DEVICE=BOOTMUX "Two"',
             b"DEVICE=BOOTMUX END", b"DEVICE=BOOTMUX SET AFTER=END", b"FILES=30"])
TAIL_MARKED = TAIL.replace(b"\nDEV", b"\nREM {!!}DEV").replace(b"DEVICE=C:", b"REM {!!}DEVICE=C:")

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def table_end(build):
    """Where RASK.COM's memory must reach, as an offset in its segment: the
    end of its data (build/dos/RASK.map), the stack room it keeps and its
    table (TblNeed, worked out from rask/rask.h)."""
    names = {}
    with open(os.path.join(TOP, "rask", "rask.h")) as f:
        enum = re.search(r"enum \{(.*?)\};", f.read(), re.S).group(1)
    for name, expr in re.findall(r"^\s*(\w+) = ([^,/\n]+)", enum, re.M):
        names[name] = eval(expr, {}, names)   # noqa: S307  (our own header)
    with open(os.path.join(TOP, "platform", "dos", "memory.cpp")) as f:
        stack_room = int(re.search(r"StackRoom = (\d+);", f.read()).group(1))
    with open(os.path.join(build, "dos", "RASK.map")) as f:
        heap = int(re.search(r"^0000:([0-9a-f]{4})\s+_HeapBase$", f.read(), re.M).group(1), 16)
    return heap + stack_room + names["TblNeed"]


with open(SAMPLE, "rb") as f:
    SAMPLE_DATA = f.read()
# The worst case as RASK 2 leaves it: every line marked, 157 characters.
MARKED = crlf([b"REM {!!}" + l for l in worst_case().split(b"\r\n")[:-1]])
