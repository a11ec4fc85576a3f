#!/usr/bin/env python3
"""Writes a 6000 x 4000 PNG (a colour ramp) under each name given."""
import binascii
import sys
import zlib

WIDTH, HEIGHT = 6000, 4000


def chunk(kind, data):
    return len(data).to_bytes(4, "big") + kind + data + binascii.crc32(kind + data).to_bytes(4, "big")


row = b"\x00" + bytes(i * 7 % 256 for i in range(WIDTH * 3))
header = WIDTH.to_bytes(4, "big") + HEIGHT.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * HEIGHT, 1))
       + chunk(b"IEND", b""))
for name in sys.argv[1:]:
    with open(name, "wb") as out:
        out.write(png)
