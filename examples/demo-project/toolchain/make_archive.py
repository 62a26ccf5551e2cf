#!/usr/bin/env python3
"""Rebuilds kvr-demo-toolchain.zip, the toolchain package of the demo project.

The archive is committed; run this only after changing its content, then put
the new size and SHA-256 (printed) into tools/kvr_tools.py. The output is
byte-for-byte reproducible for a given zlib: fixed entry order, times and
permissions.
"""
import hashlib
import os
import zipfile

VERSION = "1.0.0"

FILES = {
    "toolchain.json": '{\n  "name": "kvr-demo-toolchain",\n  "version": "%s"\n}\n' % VERSION,
    "include/kvr_toolchain.h": (
        "/* Part of the demo toolchain package: the build compiles every game\n"
        " * against this header, so a build without the package fails early. */\n"
        "#ifndef KVR_TOOLCHAIN_H\n#define KVR_TOOLCHAIN_H\n"
        '#define KVR_TOOLCHAIN_VERSION "%s"\n#endif\n' % VERSION
    ),
    "README.txt": (
        "kvr-demo-toolchain %s\n\n"
        "Stands in for the recompiler toolchain that a real project downloads.\n"
        "tools/kvr_tools.py fetch toolchain unpacks it into .tools/toolchain/.\n" % VERSION
    ),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "kvr-demo-toolchain.zip")
    tmp = target + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in sorted(FILES):
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            z.writestr(info, FILES[name].encode("utf-8"))
    os.replace(tmp, target)
    with open(target, "rb") as f:
        data = f.read()
    print("size %d sha256 %s" % (len(data), hashlib.sha256(data).hexdigest()))


if __name__ == "__main__":
    main()
