"""A FAT16 hard disk image that MS-DOS 4.00 and mtools read alike.

MS-DOS 4.00 does not take the BPB of a hard disk partition from its boot
sector: it computes one from the partition's size in the MBR (1 reserved
sector, 2 FATs, 512 root entries, 4 sectors per cluster for FAT16, the FAT
as small as it can be). mkfs.fat's layout (4 reserved sectors, a size rounded
to 1 KiB) therefore sits at other sectors than DOS looks. So the whole disk
is built here: an MBR whose CHS fields fit the geometry QEMU is given (the
harness's 16 heads and 63 sectors), and a boot sector whose BPB says exactly
what DOS computes, so that both sides agree.
"""
import struct

HEADS = 16
SECTORS = 63            # per track
CYLINDERS = 33          # 33 * 16 * 63 sectors = 16.2 MiB, a FAT16 partition
SECTOR = 512
RESERVED = 1
FATS = 2
ROOT_ENTRIES = 512
CLUSTER = 4             # sectors
MEDIA = 0xF8
PART_TYPE = 0x04        # FAT16 below 32 MiB


def total_sectors():
    return CYLINDERS * HEADS * SECTORS


def start():
    """The partition's first sector (head 1 of cylinder 0, as FDISK puts it)."""
    return SECTORS


def offset():
    """Byte offset of the partition, for mtools' IMG@@OFFSET."""
    return start() * SECTOR


def part_sectors():
    return total_sectors() - start()


def fat_sectors(size):
    root = ROOT_ENTRIES * 32 // SECTOR
    return -(-(size - RESERVED - root + 2 * CLUSTER) // (CLUSTER * SECTOR // 2 + FATS))


def chs(lba):
    c, rest = divmod(lba, HEADS * SECTORS)
    h, s = divmod(rest, SECTORS)
    return bytes([h, (s + 1) | (c >> 8) << 6, c & 0xFF])


def mbr():
    first, size = start(), part_sectors()
    entry = bytes([0x80]) + chs(first) + bytes([PART_TYPE]) + chs(first + size - 1) \
        + struct.pack("<II", first, size)
    m = bytearray(SECTOR)
    m[446:462] = entry
    m[510:512] = b"\x55\xaa"
    return bytes(m)


def boot_sector(serial=0x19871001):
    size = part_sectors()
    b = bytearray(SECTOR)
    b[0:3] = b"\xeb\x3c\x90"
    b[3:11] = b"MSDOS4.0"
    struct.pack_into("<HBHBHHBHHHIIBBBI11s8s", b, 11, SECTOR, CLUSTER, RESERVED, FATS, ROOT_ENTRIES,
                     size if size < 0x10000 else 0, MEDIA, fat_sectors(size), SECTORS, HEADS, start(),
                     size if size >= 0x10000 else 0, 0x80, 0, 0x29, serial, b"NO NAME    ", b"FAT16   ")
    b[62:64] = b"\xcd\x18"      # not bootable: hand back to the BIOS
    b[510:512] = b"\x55\xaa"
    return bytes(b)


def make(path):
    """Writes an empty, formatted disk image to path."""
    fats = fat_sectors(part_sectors())
    fat = bytearray(fats * SECTOR)
    fat[0:4] = bytes([MEDIA, 0xFF, 0xFF, 0xFF])
    with open(path, "wb") as f:
        f.truncate(total_sectors() * SECTOR)
        f.write(mbr())
        f.seek(offset())
        f.write(boot_sector())
        f.seek(offset() + RESERVED * SECTOR)
        for _ in range(FATS):
            f.write(fat)


if __name__ == "__main__":
    import sys
    make(sys.argv[1])
