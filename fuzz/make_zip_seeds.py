#!/usr/bin/env python3
"""Writes a small seed corpus of ZIP archives for the reader's fuzz target."""
import io
import os
import sys
import zipfile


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
    }
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "zip-seeds")
