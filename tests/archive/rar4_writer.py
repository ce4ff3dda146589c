#!/usr/bin/env python3
"""Writes a RAR 4 archive of stored entries with whatever names it is given.

rar itself cleans up names such as "..\\x" or "C:\\x" before storing them, so
archives that carry hostile names are written here, byte by byte.

    rar4_writer.py OUT.rar [NAME ...]

Each entry holds the text "payload of NAME\\n". No names: an empty archive.
Other tests import it to store real files and folders under names of their
choice (write_archive).
"""
import struct
import sys
import zlib

MARKER = b"Rar!\x1a\x07\x00"
HEAD_MAIN, HEAD_FILE, HEAD_END = 0x73, 0x74, 0x7B
LONG_BLOCK = 0x8000
HOST_WIN32 = 2
METHOD_STORE = 0x30
UNPACK_VERSION = 20
ATTR_ARCHIVE = 0x20
ATTR_DIRECTORY = 0x10
FLAG_DIRECTORY = 0xE0  # the dictionary-size bits all set mark a folder
DOS_TIME_2020 = (40 << 25) | (1 << 21) | (1 << 16)


def block(head_type, flags, body, data=b""):
    size = 7 + len(body)
    rest = struct.pack("<BHH", head_type, flags, size) + body
    crc = zlib.crc32(rest) & 0xFFFF
    return struct.pack("<H", crc) + rest + data


def file_block(name, data, directory=False):
    raw_name = name.encode("ascii")
    body = struct.pack("<IIBIIBBHI", len(data), len(data), HOST_WIN32,
                       zlib.crc32(data) & 0xFFFFFFFF, DOS_TIME_2020,
                       UNPACK_VERSION, METHOD_STORE, len(raw_name),
                       ATTR_DIRECTORY if directory else ATTR_ARCHIVE)
    flags = LONG_BLOCK | (FLAG_DIRECTORY if directory else 0)
    return block(HEAD_FILE, flags, body + raw_name, data)


def write_archive(path, entries):
    """entries: (name, bytes) for a file, (name, None) for a folder, in archive order."""
    out = [MARKER, block(HEAD_MAIN, 0, b"\0" * 6)]
    for name, data in entries:
        out.append(file_block(name, b"", directory=True) if data is None else file_block(name, data))
    out.append(block(HEAD_END, 0x4000, b""))
    with open(path, "wb") as f:
        f.write(b"".join(out))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    write_archive(sys.argv[1], [(name, f"payload of {name}\n".encode("ascii")) for name in sys.argv[2:]])


if __name__ == "__main__":
    main()
