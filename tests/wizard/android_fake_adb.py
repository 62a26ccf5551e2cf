#!/usr/bin/env python3
"""A stand-in for adb, which tests put on PATH as "adb": no phone can be
attached to the machines the tests run on.

It answers the two commands the project's Android script uses, the way adb
does, and appends every call to a log:

    adb devices -l                  the device list of KVR_FAKE_ADB_DEVICES
                                    ("serial state [key:value ...]" entries
                                    separated by ";"; empty: no device)
    adb -s SERIAL install -r APK    checks that APK is a ZIP with an
                                    AndroidManifest.xml and that SERIAL is a
                                    listed device in state "device", then
                                    prints "Success"

KVR_FAKE_ADB_LOG: file that gets one JSON line per call (the arguments, and
for an install the APK's entry names). KVR_FAKE_ADB_INSTALL=refuse makes the
phone refuse the APK; =refuse-exit0 does the same with exit code 0, as older
adb versions do.
"""
import json
import os
import sys
import zipfile


def devices():
    text = os.environ.get("KVR_FAKE_ADB_DEVICES", "")
    return [entry.split() for entry in text.split(";") if entry.strip()]


def log(record):
    path = os.environ.get("KVR_FAKE_ADB_LOG", "")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")


def main(argv):
    if argv == ["devices", "-l"]:
        log({"args": argv})
        print("List of devices attached")
        for parts in devices():
            print("%-22s %s" % (parts[0], " ".join(parts[1:])))
        print()
        return 0
    if len(argv) == 5 and argv[0] == "-s" and argv[2:4] == ["install", "-r"]:
        serial, apk = argv[1], argv[4]
        record = {"args": argv}
        ready = [p[0] for p in devices() if len(p) > 1 and p[1] == "device"]
        if serial not in [p[0] for p in devices()]:
            log(record)
            print("adb: device '%s' not found" % serial)
            return 1
        if serial not in ready:
            log(record)
            print("adb: device unauthorized.")
            return 1
        try:
            with zipfile.ZipFile(apk) as z:
                record["entries"] = z.namelist()
                bad = z.testzip()
        except (OSError, zipfile.BadZipFile) as e:
            log(record)
            print("adb: failed to install %s: Failure [INSTALL_PARSE_FAILED_NOT_APK: %s]" % (apk, e))
            return 1
        log(record)
        print("Performing Streamed Install")
        mode = os.environ.get("KVR_FAKE_ADB_INSTALL", "")
        if bad or "AndroidManifest.xml" not in record["entries"] or mode.startswith("refuse"):
            print("adb: failed to install %s: Failure [INSTALL_FAILED_INVALID_APK]" % apk)
            return 0 if mode == "refuse-exit0" else 1
        print("Success")
        return 0
    print("adb: unknown command %s" % " ".join(argv))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
