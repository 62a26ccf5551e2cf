#!/usr/bin/env python3
"""Writes the demo disc images that the reference project folder knows.

    python3 scripts/make_demo_discs.py OUT_DIR

Produces, in OUT_DIR (created when missing):

  kvr1996.cue + kvr1996.bin          raw image (MODE2/2352), one data track
  kvr1996.iso                        the same game as 2048-byte sectors
  kvr2000.cue + kvr2000 (Track 1).bin + kvr2000 (Track 2).bin
                                     raw image with a data and an audio track
  kvr2000.iso                        the data track as 2048-byte sectors
  unknown.iso                        a bad dump: first game's serial, one sector
                                     damaged, so its checksum matches nothing
  kvr1996.chd                        a file with a CHD header that no demo tool
                                     can read (its check is left to the build)

The content is synthetic (no game data at all) and fully deterministic, so the
SHA-1 values listed in examples/demo-project/games/<id>/game.toml match on
every machine. Standard library only.
"""
import hashlib
import os
import struct
import sys

USER = 2048
RAW = 2352

# id, serial, data sectors, audio sectors
GAMES = (
    ("kvr1996", "SLES-04417", 1100, 0),
    ("kvr2000", "SLES-05826", 1200, 300),
)


def bcd(n):
    return ((n // 10) << 4) | (n % 10)


def boot_name(serial):
    """SLES-04417 -> SLES_044.17, the executable name on a PlayStation disc."""
    prefix, number = serial.split("-")
    return "%s_%s.%s" % (prefix, number[:3], number[3:])


def user_sectors(game_id, serial, count):
    """The 2048-byte user data of every sector of the data track."""
    payload = hashlib.shake_256(("kvr-demo-disc:" + game_id).encode()).digest(count * USER)
    data = bytearray(payload)

    def put(sector, blob):
        start = sector * USER
        data[start:start + USER] = blob.ljust(USER, b"\0")

    for s in range(16):
        put(s, b"")
    put(0, b"KVR DEMO DISC - synthetic test image, contains no game data\n")
    # A primary volume descriptor in the usual place, enough to look like a CD.
    pvd = bytearray(USER)
    pvd[0:6] = b"\x01CD001"
    pvd[6] = 1
    pvd[8:40] = b"PLAYSTATION".ljust(32)
    pvd[40:72] = serial.replace("-", "_").encode().ljust(32)
    put(16, bytes(pvd))
    put(17, b"\xffCD001\x01")
    cnf = "BOOT = cdrom:\\%s;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n" % boot_name(serial)
    put(24, cnf.encode())
    return bytes(data)


def raw_track(user, first_lba):
    """Mode 2 form 1 raw sectors around the user data (EDC/ECC left zero)."""
    out = bytearray()
    sync = b"\x00" + b"\xff" * 10 + b"\x00"
    subheader = b"\x00\x00\x08\x00\x00\x00\x08\x00"
    tail = bytes(RAW - 24 - USER)
    for i in range(len(user) // USER):
        lba = first_lba + i + 150
        header = bytes((bcd(lba // 4500), bcd((lba // 75) % 60), bcd(lba % 75), 2))
        out += sync + header + subheader + user[i * USER:(i + 1) * USER] + tail
    return bytes(out)


def audio_track(game_id, count):
    return hashlib.shake_256(("kvr-demo-audio:" + game_id).encode()).digest(count * RAW)


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def msf(sectors):
    return "%02d:%02d:%02d" % (sectors // 4500, (sectors // 75) % 60, sectors % 75)


def make(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    written = []
    first_user = None
    for game_id, serial, data_count, audio_count in GAMES:
        user = user_sectors(game_id, serial, data_count)
        if first_user is None:
            first_user = user
        write(os.path.join(out_dir, game_id + ".iso"), user)
        written.append(game_id + ".iso")
        raw = raw_track(user, 0)
        if audio_count == 0:
            bin_name = game_id + ".bin"
            write(os.path.join(out_dir, bin_name), raw)
            cue = 'FILE "%s" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' % bin_name
            written.append(bin_name)
        else:
            data_name = "%s (Track 1).bin" % game_id
            audio_name = "%s (Track 2).bin" % game_id
            write(os.path.join(out_dir, data_name), raw)
            write(os.path.join(out_dir, audio_name), audio_track(game_id, audio_count))
            cue = ('FILE "%s" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
                   'FILE "%s" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 %s\n'
                   % (data_name, audio_name, msf(150)))
            written += [data_name, audio_name]
        write(os.path.join(out_dir, game_id + ".cue"), cue.encode())
        written.append(game_id + ".cue")

    bad = bytearray(first_user)
    bad[600 * USER:601 * USER] = bytes(USER)  # one unreadable sector, zero-filled by the ripper
    write(os.path.join(out_dir, "unknown.iso"), bytes(bad))
    written.append("unknown.iso")

    # A CHD v5 header (tag, header length, version) in front of opaque data.
    chd = b"MComprHD" + struct.pack(">II", 124, 5) + bytes(124 - 16)
    chd += hashlib.shake_256(b"kvr-demo-chd").digest(512 * 1024)
    write(os.path.join(out_dir, "kvr1996.chd"), chd)
    written.append("kvr1996.chd")
    return written


def main(argv):
    if len(argv) != 2 or argv[1].startswith("-"):
        sys.stderr.write("usage: make_demo_discs.py OUT_DIR\n")
        return 2
    for name in make(argv[1]):
        print(os.path.join(argv[1], name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
