#!/usr/bin/env python3
"""Writes a small seed corpus of ZIP archives for the reader's fuzz target."""
import io
import os
import struct
import sys
import zipfile
import zlib


def archive(entries, comment=b"", method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            if name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name), b"")
            else:
                z.writestr(name, data)
        z.comment = comment
    return buf.getvalue()


def zip64_archive(entries, streamed):
    """ZIP64 records and extra fields for small entries, as streaming writers make them."""
    out = bytearray()
    central = bytearray()
    for name, data in entries:
        name = name.encode()
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        crc = zlib.crc32(data)
        at = len(out)
        flags = 0x08 if streamed else 0
        local_extra = struct.pack("<HHQQ", 1, 16, 0 if streamed else len(data), 0 if streamed else len(packed))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, flags, 8, 0, 0x21, 0 if streamed else crc,
                           0xFFFFFFFF, 0xFFFFFFFF, len(name), len(local_extra)) + name + local_extra + packed
        if streamed:
            out += struct.pack("<IIQQ", 0x08074B50, crc, len(packed), len(data))
        extra = struct.pack("<HHQQQ", 1, 24, len(data), len(packed), at)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, flags, 8, 0, 0x21, crc,
                               0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0xFFFFFFFF) + name + extra
    dir_at = len(out)
    out += central
    record_at = len(out)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(entries), len(entries), len(central), dir_at)
    out += struct.pack("<IIQI", 0x07064B50, 0, record_at, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return bytes(out)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    words = b"kalvaro textur pack ebene " * 40
    seeds = {
        "empty.zip": archive([]),
        "stored.zip": archive([("a.txt", b"hallo"), ("dir/", b"")], method=zipfile.ZIP_STORED),
        "deflated.zip": archive([("t/0001.png", words), ("t/empty", b""), ("b.bin", bytes(range(256)))]),
        "comment.zip": archive([("c.txt", b"comment follows")], comment=b"PK\x05\x06 inside a comment"),
        "names.zip": archive([("../up.txt", b"1"), ("back\\slash", b"2"), ("C:x", b"3"), ("/abs", b"4")],
                             method=zipfile.ZIP_STORED),
        "stub.zip": b"MZ stub before the archive" + archive([("python.exe", words[:300])]),
        "zip64.zip": zip64_archive([("t/0001.png", words), ("t/empty", b"")], streamed=False),
        "zip64-streamed.zip": zip64_archive([("a.png", words), ("b/c.png", bytes(range(256)) * 4)], streamed=True),
    }
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "zip-seeds")
