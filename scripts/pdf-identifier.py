#!/usr/bin/env python3
"""Prints the 16-byte identifier of an exported PDF as 32 lower-case hex digits.

usage: pdf-identifier.py SOURCE WIDTH HEIGHT TOP LEADING BOTTOM TRAILING

Two 64-bit FNV-1a style accumulators run over the source bytes and then the
six geometry values (points, little-endian binary64); the second starts from
the basis with its halves exchanged and adds a constant to every byte.
"""
import struct
import sys

PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def identifier(source: bytes, geometry: list[float]) -> str:
    a = 0xCBF29CE484222325
    b = 0x84222325CBF29CE4

    def mix(data: bytes, addend: int) -> None:
        nonlocal a, b
        for byte in data:
            a = ((a ^ byte) * PRIME) & MASK
            b = ((b ^ ((byte + addend) & 0xFF)) * PRIME) & MASK

    mix(source, 0x5D)
    mix(b"".join(struct.pack("<d", value) for value in geometry), 0xA7)
    return (a.to_bytes(8, "big") + b.to_bytes(8, "big")).hex()


def main() -> int:
    if len(sys.argv) != 8:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as source:
        data = source.read()
    print(identifier(data, [float(value) for value in sys.argv[2:]]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
