#!/usr/bin/env python3
"""Writes a RAR 4 archive of stored entries with whatever names it is given.

rar itself cleans up names such as "..\\x" or "C:\\x" before storing them, so
archives that carry hostile names are written here, byte by byte; so are
Windows attributes and NTFS streams, which rar on Linux does not store.

    rar4_writer.py OUT.rar [--unpver N] [--stream NAME=:STREAM] [--size NAME=BYTES]
                   [NAME[@ATTR] ...]

Each entry holds the text "payload of NAME\\n" and, with @ATTR (hex), those
Windows attributes instead of the archive bit. A NAME ending in a backslash is
a folder entry (attributes: the folder bit unless given). --unpver sets the version
needed to unpack (default 20, as RAR 2 wrote; 29 as RAR 3 and 4 do).
--stream stores an NTFS stream after the entry NAME, holding "stream of
NAME\\n". --size makes the header of entry NAME declare BYTES unpacked bytes
whatever it holds (a package that claims to unpack to more than a drive has
free), or leave its size open with "unknown" (the library then unpacks it to
the end of its data). No names: an empty archive. Other tests import it to
store real files and folders under names of their choice (write_archive).
"""
import struct
import sys
import zlib

MARKER = b"Rar!\x1a\x07\x00"
HEAD_MAIN, HEAD_FILE, HEAD_SERVICE, HEAD_END = 0x73, 0x74, 0x7A, 0x7B
LONG_BLOCK = 0x8000
LARGE_FILE = 0x0100  # 64-bit sizes: the high halves follow the attributes
UNKNOWN_SIZE = "unknown"
DIRECTORY_FLAGS = 0x00E0  # the dictionary-size bits all set mark a folder
ATTR_DIRECTORY = 0x10
HOST_WIN32 = 2
METHOD_STORE = 0x30
UNPACK_VERSION = 20
ATTR_ARCHIVE = 0x20
DOS_TIME_2020 = (40 << 25) | (1 << 21) | (1 << 16)


def block(head_type, flags, body, data=b""):
    size = 7 + len(body)
    rest = struct.pack("<BHH", head_type, flags, size) + body
    crc = zlib.crc32(rest) & 0xFFFF
    return struct.pack("<H", crc) + rest + data


def file_block(name, data, attributes=ATTR_ARCHIVE, unpver=UNPACK_VERSION, head=HEAD_FILE, extra=b"", flags=0,
               declared=None):
    """declared: the unpacked size the header states (len(data) by default,
    UNKNOWN_SIZE for none)."""
    raw_name = name.encode("ascii")
    unpacked = len(data) if declared is None else 0xFFFFFFFF if declared == UNKNOWN_SIZE else declared
    high = b""
    if unpacked > 0xFFFFFFFF:
        flags |= LARGE_FILE
        high = struct.pack("<II", 0, unpacked >> 32)
    body = struct.pack("<IIBIIBBHI", len(data), unpacked & 0xFFFFFFFF, HOST_WIN32,
                       zlib.crc32(data) & 0xFFFFFFFF, DOS_TIME_2020,
                       unpver, METHOD_STORE, len(raw_name), attributes)
    return block(head, LONG_BLOCK | flags, body + high + raw_name + extra, data)


def stream_block(stream, data, unpver):
    """A service header "STM" whose extra data is the stream name in UTF-16."""
    return file_block("STM", data, 0, unpver, HEAD_SERVICE, stream.encode("utf-16-le"))


def write_archive(path, entries, declared=None):
    """entries: (name, bytes) for a file, (name, None) for a folder, in archive
    order; declared: {name: size the header states} (see --size)."""
    declared = declared or {}
    out = [MARKER, block(HEAD_MAIN, 0, b"\0" * 6)]
    for name, data in entries:
        if data is None:
            out.append(file_block(name, b"", ATTR_DIRECTORY, flags=DIRECTORY_FLAGS))
        else:
            out.append(file_block(name, data, declared=declared.get(name)))
    out.append(block(HEAD_END, 0x4000, b""))
    with open(path, "wb") as f:
        f.write(b"".join(out))


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    out_path, unpver, streams, sizes, names = args.pop(0), UNPACK_VERSION, {}, {}, []
    while args:
        arg = args.pop(0)
        if arg == "--unpver":
            unpver = int(args.pop(0))
        elif arg == "--stream":
            name, stream = args.pop(0).split("=", 1)
            streams[name] = stream
        elif arg == "--size":
            name, size = args.pop(0).split("=", 1)
            sizes[name] = size if size == UNKNOWN_SIZE else int(size)
        else:
            names.append(arg)
    out = [MARKER, block(HEAD_MAIN, 0, b"\0" * 6)]
    for entry in names:
        name, _, attributes = entry.partition("@")
        if name.endswith("\\"):
            name = name.rstrip("\\")
            attributes = int(attributes, 16) if attributes else ATTR_DIRECTORY
            out.append(file_block(name, b"", attributes, unpver, flags=DIRECTORY_FLAGS))
            continue
        attributes = int(attributes, 16) if attributes else ATTR_ARCHIVE
        out.append(file_block(name, f"payload of {name}\n".encode("ascii"), attributes, unpver,
                              declared=sizes.get(name)))
        if name in streams:
            out.append(stream_block(streams[name], f"stream of {name}\n".encode("ascii"), unpver))
    out.append(block(HEAD_END, 0x4000, b""))
    with open(out_path, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
