#!/usr/bin/env python3
"""Writes a texture-pack-like archive: 20,000 entries, about 800 MB. Half are
stored incompressible bytes (like PNG files), half deflated bytes of about
five bits of entropy each (like uncompressed DDS/TGA images)."""
import os
import random
import sys
import zipfile

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
rng = random.Random(1996)
noise = os.urandom(1 << 21)
low_entropy = bytes((b & 0x1F) | 0x40 for b in range(256))
with zipfile.ZipFile(out + ".tmp", "w") as z:
    for i in range(count):
        size = rng.randint(30000, 70000)
        start = rng.randrange(0, len(noise) - size)
        name = f"textures/{i // 1000:02d}/{i:05d}-{rng.getrandbits(32):08x}"
        if i % 2 == 0:
            z.writestr(zipfile.ZipInfo(name + ".png"), noise[start:start + size], zipfile.ZIP_STORED)
        else:
            body = noise[start:start + size].translate(low_entropy)
            z.writestr(name + ".dds", body, zipfile.ZIP_DEFLATED, 6)
os.replace(out + ".tmp", out)
