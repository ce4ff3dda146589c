#!/usr/bin/env python3
"""Rewrites every type chunk of an APK's resources.arsc in the sparse form
(entry index and offset pairs instead of a full offset table), as newer
packers write it: make_sparse.py IN.apk OUT.apk
"""

import io
import struct
import sys
import zipfile

NO_ENTRY = 0xFFFFFFFF


def sparse_type(chunk):
    ctype, hsize, size = struct.unpack_from("<HHI", chunk)
    count, start = struct.unpack_from("<II", chunk, 12)
    offsets = struct.unpack_from(f"<{count}I", chunk, hsize)
    pairs = [(i, off) for i, off in enumerate(offsets) if off != NO_ENTRY]
    assert all(off % 4 == 0 and off // 4 <= 0xFFFF for _, off in pairs)
    header = bytearray(chunk[:hsize])
    header[9] |= 0x01
    table = b"".join(struct.pack("<HH", i, off // 4) for i, off in pairs)
    entries = chunk[start:size]
    struct.pack_into("<II", header, 12, len(pairs), hsize + len(table))
    out = bytes(header) + table + entries
    return out[:4] + struct.pack("<I", len(out)) + out[8:]


def rebuild(chunk, children_from, rewrite):
    """A container chunk with each child passed through rewrite()."""
    hsize, = struct.unpack_from("<H", chunk, 2)
    pos, body = children_from if children_from else hsize, b""
    body_start = pos
    size, = struct.unpack_from("<I", chunk, 4)
    while pos < size:
        csize, = struct.unpack_from("<I", chunk, pos + 4)
        body += rewrite(chunk[pos:pos + csize])
        pos += csize
    out = chunk[:body_start] + body
    return out[:4] + struct.pack("<I", len(out)) + out[8:]


def sparse_table(arsc):
    def in_package(child):
        return sparse_type(child) if struct.unpack_from("<H", child)[0] == 0x0201 else child

    def in_table(child):
        return rebuild(child, None, in_package) if struct.unpack_from("<H", child)[0] == 0x0200 else child

    return rebuild(arsc, None, in_table)


def main():
    src, dst = sys.argv[1:3]
    buf = io.BytesIO()
    with zipfile.ZipFile(src) as zi, zipfile.ZipFile(buf, "w") as zo:
        for info in zi.infolist():
            data = zi.read(info.filename)
            if info.filename == "resources.arsc":
                data = sparse_table(data)
            zo.writestr(info, data, compress_type=info.compress_type)
    open(dst, "wb").write(buf.getvalue())


if __name__ == "__main__":
    main()
