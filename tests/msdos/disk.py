"""A FAT16 hard disk image that MS-DOS 4.00 and mtools read alike.

MS-DOS 4.00 takes the BPB of a hard disk partition only when the boot
sector's OEM name begins with MSDOS or IBM (mkfs.fat's does not); otherwise
it computes one from the partition's size in the MBR. Either way it puts the
FAT right behind the boot sector, one reserved sector, whatever the BPB
says. mkfs.fat's layout (4 reserved sectors, its own cluster size, a size
rounded to 1 KiB) therefore sits at other sectors than DOS looks. So the
whole disk is built here: an MBR whose CHS fields fit the geometry QEMU is
given (the harness's 16 heads and 63 sectors), and a boot sector whose BPB
says what DOS would compute: 1 reserved sector, 2 FATs, 512 root entries, 4
sectors per cluster, the smallest FAT that covers the clusters.

With SYSTEM (the folder holding MS-DOS 4.00) the disk boots: the MBR is
MBR.asm, the partition's boot sector is MSBOOT.BIN with this BPB, and
IO.SYS and MSDOS.SYS are the first two root entries, IO.SYS from cluster 2,
since that boot sector reads IO.SYS's first sectors from the start of the
data area without looking at the FAT. COMMAND.COM follows them.
"""
import os
import struct
import subprocess

HEADS = 16
SECTORS = 63            # per track
CYLINDERS = 33          # 33 * 16 * 63 sectors = 16.2 MiB
MAX_CYLINDERS = 65      # the partition stays below 32 MiB: a 16-bit sector count, type 04h
SECTOR = 512
START = SECTORS         # the partition's first sector: head 1 of cylinder 0, as FDISK puts it
RESERVED = 1
FATS = 2
ROOT_ENTRIES = 512
CLUSTER = 4             # sectors
MEDIA = 0xF8
PART_TYPE = 0x04        # FAT16 below 32 MiB


def offset():
    """Byte offset of the partition, for mtools' IMG@@OFFSET."""
    return START * SECTOR


def fat_sectors(size):
    root = ROOT_ENTRIES * 32 // SECTOR
    return -(-(size - RESERVED - root + 2 * CLUSTER) // (CLUSTER * SECTOR // 2 + FATS))


def chs(lba):
    c, rest = divmod(lba, HEADS * SECTORS)
    h, s = divmod(rest, SECTORS)
    return bytes([h, (s + 1) | (c >> 8) << 6, c & 0xFF])


def mbr(size, code=bytes(446)):
    entry = bytes([0x80]) + chs(START) + bytes([PART_TYPE]) + chs(START + size - 1) \
        + struct.pack("<II", START, size)
    m = bytearray(SECTOR)
    m[0:446] = code
    m[446:462] = entry
    m[510:512] = b"\x55\xaa"
    return bytes(m)


def boot_sector(size, serial=0x19871001, code=None):
    """CODE: a boot sector whose BPB is replaced (its jump and its code are kept)."""
    b = bytearray(code or SECTOR)
    b[0:3] = b"\xeb\x3c\x90"
    b[3:11] = b"MSDOS4.0"
    struct.pack_into("<HBHBHHBHHHIIBBBI11s8s", b, 11, SECTOR, CLUSTER, RESERVED, FATS, ROOT_ENTRIES,
                     size, MEDIA, fat_sectors(size), SECTORS, HEADS, START,
                     0, 0x80, 0, 0x29, serial, b"NO NAME    ", b"FAT16   ")
    if not code:
        b[62:64] = b"\xcd\x18"      # not bootable: hand back to the BIOS
    b[510:512] = b"\x55\xaa"
    return bytes(b)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mbr_code(workdir):
    out = os.path.join(workdir, "MBR.BIN")
    subprocess.run(["nasm", "-f", "bin", "-o", out, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "MBR.asm")], check=True)
    return read(out)


def make(path, cylinders=CYLINDERS, system=None):
    """Writes an empty, formatted disk image of CYLINDERS to path; with
    SYSTEM, a bootable one. Returns the partition's byte offset."""
    size = cylinders * HEADS * SECTORS - START
    clusters = (size - RESERVED - fat_sectors(size) * FATS - ROOT_ENTRIES * 32 // SECTOR) // CLUSTER
    assert cylinders <= MAX_CYLINDERS and clusters >= 4085, "FAT16 below 32 MiB"
    fat = bytearray(fat_sectors(size) * SECTOR)
    fat[0:4] = bytes([MEDIA, 0xFF, 0xFF, 0xFF])
    mbr_bytes, boot = bytes(446), None
    if system:
        mbr_bytes = mbr_code(os.path.dirname(os.path.abspath(path)))
        boot = read(os.path.join(system, "MSBOOT.BIN"))
    with open(path, "wb") as f:
        f.truncate((START + size) * SECTOR)
        f.write(mbr(size, mbr_bytes))
        f.seek(offset())
        f.write(boot_sector(size, code=boot))
        f.seek(offset() + RESERVED * SECTOR)
        for _ in range(FATS):
            f.write(fat)
    if system:
        put_system(path, system)
    return offset()


def put_system(path, system):
    """Copies the system files to the empty disk at PATH, in the order the
    boot sector needs, and checks where they landed."""
    env = dict(os.environ, MTOOLSRC=os.devnull, MTOOLS_SKIP_CHECK="1")
    image = "%s@@%d" % (path, offset())
    for name in ("IO.SYS", "MSDOS.SYS", "COMMAND.COM"):
        subprocess.run(["mcopy", "-i", image, os.path.join(system, name), "::/" + name],
                       check=True, capture_output=True, env=env)
    subprocess.run(["mattrib", "-i", image, "+r", "+s", "+h", "::/IO.SYS", "::/MSDOS.SYS"],
                   check=True, capture_output=True, env=env)
    with open(path, "rb") as f:
        f.seek(offset() + 22)
        fat_len = struct.unpack("<H", f.read(2))[0]
        f.seek(offset() + (RESERVED + FATS * fat_len) * SECTOR)
        root = f.read(64)
    assert root[0:11] == b"IO      SYS" and root[32:43] == b"MSDOS   SYS", "the system files come first"
    assert struct.unpack_from("<H", root, 26)[0] == 2, "IO.SYS starts at cluster 2"


if __name__ == "__main__":
    import sys
    make(sys.argv[1], *map(int, sys.argv[2:]))
