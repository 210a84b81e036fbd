"""The DOS programs are 8086 code: the code segment of each .COM and the
code segments of the driver (their ranges taken from the linker map) are
disassembled and must hold no instruction that an 8086 lacks. A control
shows that the check finds 186/286/386 code."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
from skipped import skip  # noqa: E402
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
if BUILD == "--not-built":
    skip("the DOS programs are not built (WATCOM is not set)")
DOS = os.path.join(os.path.abspath(BUILD), "dos")
PROGRAMS = ["RASK", "ENVLIFT", "SHELL"]
DRIVERS = ["BOOTMUX"]
DEVICE_HEADER = 18   # data at the start of a driver's first code segment

ALLOWED_PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}   # segment, lock, rep
FOREIGN_PREFIXES = set(range(0x64, 0x68))                       # fs, gs, operand and address size
FOREIGN_OPCODES = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9} | set(range(0x60, 0x70))


def code_range(map_text):
    """The load addresses [start, end) of _TEXT, from the wlink map."""
    m = re.search(r"^_TEXT\s+CODE\s+\S+\s+([0-9a-f]{4}):([0-9a-f]{4})\s+([0-9a-f]{8})\s*$", map_text,
                  re.M | re.I)
    if not m:
        raise AssertionError("no _TEXT segment in the map")
    start = int(m.group(1), 16) * 16 + int(m.group(2), 16)
    # The segment begins at 0 with the start-up's org 100h: the image begins at 100h.
    return max(start, 0x100), start + int(m.group(3), 16)


def driver_code_ranges(map_text):
    """[start, end) of each code segment of a driver's map (loaded at offset 0)."""
    ranges = []
    for m in re.finditer(r"^(\w+)\s+CODE\s+\S+\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s*$", map_text, re.M | re.I):
        start, size = int(m.group(2), 16), int(m.group(3), 16)
        if size:
            ranges.append((max(start, DEVICE_HEADER), start + size))
    if not ranges:
        raise AssertionError("no code segment in the map")
    return ranges


def disassemble(image, start, end, base=0x100):
    """(address, bytes) of each instruction of a .COM image (or of an image
    loaded at BASE) between start and end."""
    with tempfile.NamedTemporaryFile(suffix=".COM") as f:
        f.write(image)
        f.flush()
        out = subprocess.run(["objdump", "-D", "-b", "binary", "-m", "i8086", "--adjust-vma=%#x" % base,
                              "--start-address=%#x" % start, "--stop-address=%#x" % end, f.name],
                             check=True, capture_output=True, text=True).stdout
    insns = []
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t(.*)$", line)
        if m:   # lines without a mnemonic continue the bytes of a long instruction
            insns.append((int(m.group(1), 16), bytes.fromhex(m.group(2)), m.group(3)))
    return insns


def foreign(insns):
    """The instructions an 8086 does not have."""
    bad = []
    for addr, code, text in insns:
        i = 0
        while i < len(code) - 1 and code[i] in ALLOWED_PREFIXES:
            i += 1
        if code[i] in FOREIGN_PREFIXES or code[i] in FOREIGN_OPCODES:
            bad.append("%04X: %s  %s" % (addr, code.hex(" "), text))
    return bad


class EightySixOnly(unittest.TestCase):
    def test_programs_hold_only_8086_instructions(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                with open(os.path.join(DOS, name + ".map")) as f:
                    start, end = code_range(f.read())
                with open(os.path.join(DOS, name + ".COM"), "rb") as f:
                    image = f.read()
                self.assertLess(start, end)
                self.assertLessEqual(end - 0x100, len(image))
                insns = disassemble(image, start, end)
                self.assertGreater(len(insns), (end - start) // 6)   # the whole range was read
                self.assertEqual(foreign(insns), [])

    def test_driver_holds_only_8086_instructions(self):
        for name in DRIVERS:
            with open(os.path.join(DOS, name + ".map")) as f:
                ranges = driver_code_ranges(f.read())
            with open(os.path.join(DOS, name + ".SYS"), "rb") as f:
                image = f.read()
            for start, end in ranges:
                with self.subTest(driver=name, code="%04X-%04X" % (start, end)):
                    self.assertLessEqual(end, len(image))
                    insns = disassemble(image, start, end, base=0)
                    self.assertGreater(len(insns), (end - start) // 6)
                    self.assertEqual(foreign(insns), [])

    def test_the_check_finds_later_instructions(self):
        later = [
            "66 31 c0",      # xor eax,eax
            "67 8b 07",      # mov ax,[edi]
            "64 8a 07",      # mov al,fs:[bx]
            "65 8a 07",      # mov al,gs:[bx]
            "0f b6 c0",      # movzx ax,al
            "2e 0f 01 16 00 00",   # lgdt cs:[0]
            "f3 66 a5",      # rep movsd
            "60", "61",      # pusha, popa
            "6a 05",         # push 5
            "68 34 12",      # push 1234h
            "6b c0 0a",      # imul ax,ax,10
            "6c",            # insb
            "c0 e0 03",      # shl al,3
            "c1 e0 03",      # shl ax,3
            "c8 04 00 00",   # enter 4,0
            "c9",            # leave
        ]
        # Every 8086 instruction the compiler emits, or one like it.
        clean = bytes.fromhex("53 8e c0 26 8a 07 f3 aa d1 e0 d1 d2 cd 21 1b c0 e8 00 00 26 89 47 02 5b c3")
        self.assertEqual(foreign(disassemble(clean, 0x100, 0x100 + len(clean))), [])
        for hexcode in later:
            with self.subTest(code=hexcode):
                image = clean + bytes.fromhex(hexcode) + clean
                bad = foreign(disassemble(image, 0x100, 0x100 + len(image)))
                self.assertEqual(len(bad), 1, bad)
                self.assertTrue(bad[0].startswith("%04X:" % (0x100 + len(clean))), bad)


if __name__ == "__main__":
    unittest.main(verbosity=2)
