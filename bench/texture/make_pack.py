#!/usr/bin/env python3
"""Writes a texture pack archive for the import and ZIP benchmarks, and next
to it ARCHIVE.sha256: the digest of every image, relative to the pack's
replacements folder, in the format of `sha256sum -c`.

  make_pack.py many ARCHIVE [COUNT]  COUNT images (default 20,000, ~800 MB):
                                     half stored incompressible bytes (like
                                     PNG files), half deflated bytes of about
                                     five bits of entropy each
  make_pack.py deflated ARCHIVE [COUNT]  the same images, every one deflated
  make_pack.py large ARCHIVE         four deflated images of 250 MB each
  make_pack.py zip64 ARCHIVE         21 stored images of 256 MB (5.4 GB): the
                                     archive and the later entries' offsets
                                     need ZIP64 records

Entries are written in pieces, so no image is held whole; the noise is a
fixed 4 MiB block read at varying offsets, so that writing is cheap."""
import hashlib
import os
import random
import sys
import zipfile

kind, out = sys.argv[1], sys.argv[2]
rng = random.Random(1996)
noise = os.urandom(1 << 22)
low_entropy = bytes((b & 0x1F) | 0x40 for b in range(256))
PIECE = 1 << 20


def body(size, squeeze):
    """Yields `size` bytes of noise in pieces, squeezed to low entropy when asked."""
    left = size
    while left > 0:
        n = min(PIECE, left)
        start = rng.randrange(0, len(noise) - n)
        piece = noise[start:start + n]
        yield piece.translate(low_entropy) if squeeze else piece
        left -= n


def plan():
    if kind in ("many", "deflated"):
        count = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
        for i in range(count):
            name = f"{i // 1000:02d}/{i:05d}-{rng.getrandbits(32):08x}.png"
            yield name, rng.randint(30000, 70000), kind == "deflated" or i % 2 == 1
    elif kind == "large":
        for i in range(4):
            yield f"big/{i:02d}.png", 250_000_000, True
    elif kind == "zip64":
        for i in range(21):
            yield f"huge/{i:02d}.png", 256_000_000, False
    else:
        sys.exit(f"unknown kind {kind}")


manifest = []
with zipfile.ZipFile(out + ".tmp", "w", allowZip64=True) as z:
    for name, size, deflate in plan():
        info = zipfile.ZipInfo("Pack/replacements/" + name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
        digest = hashlib.sha256()
        with z.open(info, "w", force_zip64=size >= 1 << 31) as f:
            for piece in body(size, deflate):
                digest.update(piece)
                f.write(piece)
        manifest.append(f"{digest.hexdigest()}  {name}\n")
with open(out + ".sha256.tmp", "w") as m:
    m.writelines(manifest)
os.replace(out + ".sha256.tmp", out + ".sha256")
os.replace(out + ".tmp", out)
