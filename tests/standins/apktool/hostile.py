#!/usr/bin/env python3
"""Derives damaged APKs from a good one: hostile.py GOOD.apk LOOP.apk OUTDIR

Each output must make the reader fail cleanly. LOOP.apk is an APK whose label
resolves through a reference loop; it is copied as it is.
"""

import io
import shutil
import struct
import sys
import zipfile


def members(apk):
    with zipfile.ZipFile(io.BytesIO(apk)) as z:
        return [(i.filename, z.read(i.filename), i.compress_type) for i in z.infolist()]


def rezip(items):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, method in items:
            z.writestr(zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0)), data, compress_type=method)
    return buf.getvalue()


def replace_member(apk, name, transform):
    items = members(apk)
    assert any(n == name for n, _, _ in items), name
    return rezip([(n, transform(d) if n == name else d, m) for n, d, m in items])


def chunks(data, start, end):
    """(offset, type, header size, size) of the chunks between start and end."""
    pos = start
    while pos < end:
        ctype, hsize, size = struct.unpack_from("<HHI", data, pos)
        yield pos, ctype, hsize, size
        pos += size


def first_chunk(data, parent_hsize, ctype):
    for pos, t, hsize, size in chunks(data, parent_hsize, len(data)):
        if t == ctype:
            return pos, hsize, size
    raise SystemExit(f"hostile: no chunk of type {ctype:#x}")


def patch32(data, offset, value):
    out = bytearray(data)
    struct.pack_into("<I", out, offset, value)
    return bytes(out)


def cut_inside_child(xml):
    # The document's own size agrees with the cut, so the damage shows only in
    # the element chunk that now runs past the end.
    pos, _, size = first_chunk(xml, 8, 0x0102)
    cut = xml[: pos + size // 2]
    return patch32(cut, 4, len(cut))


def string_index_out_of_range(xml):
    # The first element's first attribute names string 0xFFFFFF.
    pos, hsize, _ = first_chunk(xml, 8, 0x0102)
    ext = pos + hsize
    attr_start, = struct.unpack_from("<H", xml, ext + 8)
    return patch32(xml, ext + attr_start + 4, 0x00FFFFFF)


def pool_count_huge(xml):
    pos, _, _ = first_chunk(xml, 8, 0x0001)
    return patch32(xml, pos + 8, 0x7FFFFFFF)


def table_size_huge(arsc):
    return patch32(arsc, 4, 0xFFFFFFF0)


def type_entries_huge(arsc):
    pkg, _, _ = first_chunk(arsc, 12, 0x0200)
    _, phsize, psize = struct.unpack_from("<HHI", arsc, pkg)
    for pos, t, _, _ in chunks(arsc, pkg + phsize, pkg + psize):
        if t == 0x0201:
            return patch32(arsc, pos + 12, 0x3FFFFFFF)
    raise SystemExit("hostile: no type chunk")


def central_entry(apk, name):
    end = apk.rindex(b"PK\x05\x06")
    count, = struct.unpack_from("<H", apk, end + 10)
    pos, = struct.unpack_from("<I", apk, end + 16)
    for _ in range(count):
        nlen, elen, clen = struct.unpack_from("<HHH", apk, pos + 28)
        if apk[pos + 46:pos + 46 + nlen] == name.encode():
            return pos
        pos += 46 + nlen + elen + clen
    raise SystemExit(f"hostile: {name} not in the central directory")


def member_size_huge(apk):
    return patch32(apk, central_entry(apk, "AndroidManifest.xml") + 24, 0xFFFFFFF0)


def directory_offset_huge(apk):
    return patch32(apk, apk.rindex(b"PK\x05\x06") + 16, 0x7FFFFFF0)


def crc_mismatch(apk):
    return patch32(apk, central_entry(apk, "resources.arsc") + 16, 0x12345678)


def main():
    good_path, loop_path, outdir = sys.argv[1:4]
    good = open(good_path, "rb").read()
    cases = {
        "truncated_zip": good[: len(good) * 2 // 3],
        "not_zip": b"This is a plain text file, not an archive.\n" * 10,
        "empty_file": b"",
        "no_manifest": rezip([m for m in members(good) if m[0] != "AndroidManifest.xml"]),
        "manifest_truncated": replace_member(good, "AndroidManifest.xml", lambda x: x[: len(x) // 2]),
        "manifest_cut_child": replace_member(good, "AndroidManifest.xml", cut_inside_child),
        "manifest_not_xml": replace_member(good, "AndroidManifest.xml", lambda x: b"<manifest package='x'/>"),
        "string_index": replace_member(good, "AndroidManifest.xml", string_index_out_of_range),
        "pool_count_huge": replace_member(good, "AndroidManifest.xml", pool_count_huge),
        "table_size_huge": replace_member(good, "resources.arsc", table_size_huge),
        "type_entries_huge": replace_member(good, "resources.arsc", type_entries_huge),
        "member_size_huge": member_size_huge(good),
        "directory_offset_huge": directory_offset_huge(good),
        "crc_mismatch": crc_mismatch(good),
    }
    for name, data in cases.items():
        with open(f"{outdir}/{name}.apk", "wb") as f:
            f.write(data)
    shutil.copyfile(loop_path, f"{outdir}/reference_loop.apk")


if __name__ == "__main__":
    main()
