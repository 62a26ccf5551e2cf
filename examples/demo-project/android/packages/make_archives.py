#!/usr/bin/env python3
"""Rebuilds the two Android packages of the demo project.

    kvr-demo-android-sdk.zip    stands in for the Android SDK; fetched into
                                .tools/android/ after its licence was accepted
    kvr-demo-sdl3-source.zip    stands in for the SDL3 source tree; fetched
                                into android/app/jni/SDL/

The archives are committed; run this only after changing their content, then
put the new sizes and SHA-256 digests (printed) into tools/kvr_android.py.
The output is byte-for-byte reproducible for a given zlib: fixed entry order,
times and permissions.
"""
import hashlib
import os
import zipfile

SDK_VERSION = "1.0.0"
SDL3_VERSION = "3.2.10-demo"

ARCHIVES = {
    "kvr-demo-android-sdk.zip": {
        "kvr-sdk.json": '{\n  "name": "kvr-demo-android-sdk",\n  "version": "%s"\n}\n' % SDK_VERSION,
        "README.txt": (
            "kvr-demo-android-sdk %s\n\n"
            "Stands in for the Android SDK that a real project downloads after the\n"
            "user accepted its licence. It holds no programs, only the folders a\n"
            "real SDK has, so that tools/kvr_android.py can show the whole flow.\n" % SDK_VERSION),
        "build-tools/35.0.0/README.txt": "Stand-in for the build tools (aapt2, zipalign, apksigner).\n",
        "platforms/android-35/README.txt": "Stand-in for the Android 15 platform (android.jar).\n",
        "ndk/README.txt": "Stand-in for the NDK: the demo compiles nothing for arm64-v8a.\n",
    },
    "kvr-demo-sdl3-source.zip": {
        "kvr-sdl3.json": '{\n  "name": "kvr-demo-sdl3-source",\n  "version": "%s"\n}\n' % SDL3_VERSION,
        "README.txt": (
            "kvr-demo-sdl3-source %s\n\n"
            "Stands in for the SDL3 source tree that the Android build of a real\n"
            "project compiles into libSDL3.so. tools/kvr_android.py fetch sdl3\n"
            "unpacks it into android/app/jni/SDL/.\n" % SDL3_VERSION),
        "android-project/README.txt": "Stand-in for SDL's Java activity and Gradle files.\n",
    },
}


def write_archive(target, files):
    tmp = target + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in sorted(files):
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            info.create_system = 3
            z.writestr(info, files[name].encode("utf-8"))
    os.replace(tmp, target)
    with open(target, "rb") as f:
        data = f.read()
    print("%s size %d sha256 %s" % (os.path.basename(target), len(data), hashlib.sha256(data).hexdigest()))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, files in ARCHIVES.items():
        write_archive(os.path.join(here, name), files)


if __name__ == "__main__":
    main()
