#!/usr/bin/env python3
"""Writes a program's own SHA-256 into the slot its code reserved for it.

The slot is 32 bytes right after the 16-byte marker below, which must stand exactly once in the
file. The digest is taken over the whole file with the slot zeroed, so a copy can be checked by
zeroing its slot again. Running it twice gives the same file."""
import hashlib
import sys

MARKER = b"VelquoraOwnSha2:"
SLOT = 32


def main(path: str) -> int:
    with open(path, "rb") as handle:
        data = bytearray(handle.read())
    first = data.find(MARKER)
    if first < 0 or data.find(MARKER, first + 1) >= 0:
        print(f"{path}: the digest marker must stand exactly once", file=sys.stderr)
        return 1
    slot = first + len(MARKER)
    data[slot:slot + SLOT] = bytes(SLOT)
    data[slot:slot + SLOT] = hashlib.sha256(data).digest()
    with open(path, "r+b") as handle:
        handle.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
