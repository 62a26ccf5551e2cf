#!/usr/bin/env python3
"""Writes a texture-pack-like archive: 20,000 entries, about 800 MB. Half are
stored incompressible bytes (like PNG files), half deflated images with
repetition (like uncompressed DDS/TGA)."""
import os
import random
import sys
import zipfile

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
rng = random.Random(1996)
noise = os.urandom(1 << 20)
with zipfile.ZipFile(out + ".tmp", "w") as z:
    for i in range(count):
        size = rng.randint(20000, 60000)
        start = rng.randrange(0, len(noise) - size)
        name = f"textures/{i // 1000:02d}/{i:05d}-{rng.getrandbits(32):08x}"
        if i % 2 == 0:
            z.writestr(zipfile.ZipInfo(name + ".png"), noise[start:start + size], zipfile.ZIP_STORED)
        else:
            tile = noise[start:start + 64] * 4 + bytes(rng.getrandbits(8) for _ in range(64))
            body = (tile * (size // len(tile) + 1))[:size]
            z.writestr(name + ".dds", body, zipfile.ZIP_DEFLATED, 6)
os.replace(out + ".tmp", out)
