#!/usr/bin/env python3
"""Runs the worked AUTOEXEC.BAT of ENVLIFT.TXT, as printed there, on real DOS
under QEMU (FreeDOS, and MS-DOS 4.00 where its image is there), with
ENVLIFT.COM from the unpacked package, once for each of a set of selection
numbers, and checks the branch it takes and the environment it leaves.

  autoexec_test.py ENVLIFT.TXT ENVLIFT.COM SHARED

SHARED is the folder that holds freedos/boot.img and msdos4/boot.img.
Exits with 77 (skipped) when QEMU, mtools or the FreeDOS image are missing.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
from skipped import skip  # noqa: E402


def setsel(v):
    """A .COM that leaves selection v in the slot of vector B0h and a null
    list pointer in that of B1h, as the boot driver would."""
    v &= 0xFFFFFFFF
    code = b'\x31\xc0\x8e\xc0'                                    # xor ax,ax; mov es,ax
    for off, word in ((0x2C0, v & 0xFFFF), (0x2C2, v >> 16), (0x2C4, 0), (0x2C6, 0)):
        code += b'\x26\xc7\x06' + struct.pack('<HH', off, word)  # mov word [es:off],word
    return code + b'\xb8\x00\x4c\xcd\x21'                         # mov ax,4C00h; int 21h


def says(text):
    """A .COM that prints one line."""
    return b'\xba\x0c\x01\xb4\x09\xcd\x21\xb8\x00\x4c\xcd\x21' + text.encode() + b'\r\n$'


QUIT = b'\xb0\x00\xe6\xf4\xb8\x00\x4c\xcd\x21'   # out 0F4h,al: QEMU's isa-debug-exit ends the run

# Selection: (lines that must be printed, lines that must not be).
CASES = {
    0: (['No boot selection (BOOTMUX=0): is BOOTMUX.SYS loaded?', 'BOOTMUX=0', 'PROMPT=[0] $P$G'],
        ['startnet ran', 'BLASTER=A220 I5 D1']),
    1: (['BOOTMUX=1', 'PROMPT=[1] $P$G'], ['startnet ran', 'No boot selection', 'BLASTER=']),
    2: (['startnet ran', 'netstat ran', 'BOOTMUX=2'], ['BLASTER=', 'has no part']),
    3: (['BLASTER=A220 I5 D1', 'BOOTMUX=3'], ['startnet ran']),
    7: (['Boot selection 7 has no part of its own here.', 'BOOTMUX=7'], ['startnet ran', 'BLASTER=']),
    258: (['startnet ran', 'BOOTMUX=258', 'PROMPT=[258] $P$G'], ['netstat ran']),
}


def worked_batch(doc):
    m = re.search(r'^    @ECHO OFF\n.*?^    PROMPT[^\n]*\n', doc, re.S | re.M)
    assert m, 'ENVLIFT.TXT holds no AUTOEXEC.BAT from @ECHO OFF to PROMPT'
    return [line[4:] for line in m.group(0).splitlines()]


def run(image, files, tmp):
    img = os.path.join(tmp, 'boot.img')
    shutil.copyfile(image, img)
    env = dict(os.environ, MTOOLS_SKIP_CHECK='1')
    subprocess.run(['mmd', '-i', img, '::RASK', '::RASK/BIN', '::NET'], check=True, env=env)
    for name, data in files.items():
        path = os.path.join(tmp, 'file')
        with open(path, 'wb') as f:
            f.write(data)
        subprocess.run(['mcopy', '-o', '-i', img, path, '::' + name], check=True, env=env)
    out = os.path.join(tmp, 'serial.txt')
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(['qemu-system-i386', '-accel', 'tcg', '-m', '16',
                    '-drive', f'file={img},if=floppy,format=raw', '-boot', 'a', '-display', 'none',
                    '-no-reboot', '-serial', f'file:{out}', '-parallel', 'none', '-net', 'none',
                    '-device', 'isa-debug-exit,iobase=0xf4,iosize=0x04'],
                   stdin=subprocess.DEVNULL, timeout=60)
    return open(out, 'rb').read().decode('cp437').replace('\r', '').split('\n')


def main():
    doc, envlift, shared = sys.argv[1:4]
    images = [('FreeDOS', os.path.join(shared, 'freedos', 'boot.img')),
              ('MS-DOS 4.00', os.path.join(shared, 'msdos4', 'boot.img'))]
    missing = [t for t in ('qemu-system-i386', 'mmd', 'mcopy') if not shutil.which(t)]
    if missing or not os.path.exists(images[0][1]):
        skip('needs ' + (' '.join(missing) or images[0][1]))

    # The batch as the manual prints it, on drive A: of the boot floppy.
    batch = [line.replace('C:\\', 'A:\\') for line in worked_batch(open(doc, encoding='cp437').read())]
    failures = []
    for dos, image in images:
        if not os.path.exists(image):
            print(f'{dos}: no image, not run')
            continue
        for sel, (wanted, unwanted) in CASES.items():
            # CTTY sends the console to the serial port, where QEMU records it.
            autoexec = ['CTTY COM1', 'A:\\SETSEL'] + batch + ['SET', 'A:\\QUIT']
            files = {
                'CONFIG.SYS': b'SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P\r\n',
                'AUTOEXEC.BAT': ('\r\n'.join(autoexec) + '\r\n').encode('cp437'),
                'SETSEL.COM': setsel(sel),
                'QUIT.COM': QUIT,
                'RASK/BIN/ENVLIFT.COM': open(envlift, 'rb').read(),   # found through the PATH line
                # A batch file, as network start-ups usually are: without CALL
                # the rest of AUTOEXEC.BAT would never run.
                'NET/STARTNET.BAT': b'ECHO startnet ran\r\n',
                'NET/NETSTAT.COM': says('netstat ran'),
            }
            with tempfile.TemporaryDirectory() as tmp:
                try:
                    lines = run(image, files, tmp)
                except subprocess.TimeoutExpired:
                    failures.append(f'{dos}, selection {sel}: the run did not end')
                    continue
            for w in wanted:
                if w not in lines:
                    failures.append(f'{dos}, selection {sel}: no line "{w}"')
            for u in unwanted:
                if any(line.startswith(u) for line in lines):
                    failures.append(f'{dos}, selection {sel}: a line "{u}..."')
            if any(f.startswith(f'{dos}, selection {sel}:') for f in failures):
                print(f'--- {dos}, selection {sel}:', *lines, sep='\n')
    for f in failures:
        print('FAIL:', f)
    if failures:
        sys.exit(1)
    print('the worked AUTOEXEC.BAT took the right branch in every run')


if __name__ == '__main__':
    main()
