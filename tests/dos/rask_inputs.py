"""CONFIG.SYS files that the DOS tests of RASK share."""
import os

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

with open(SAMPLE, "rb") as f:
    SAMPLE_DATA = f.read()
# The worst case as RASK 2 leaves it: every line marked, 157 characters.
MARKED = crlf([b"REM {!!}" + l for l in worst_case().split(b"\r\n")[:-1]])
