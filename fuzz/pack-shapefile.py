#!/usr/bin/env python3
"""Packs a shapefile triple into one input of fuzz_shapefile (see fuzz/readers.cpp):
u32 LE length of .shp, u32 LE length of .shx, a flag byte, a symbol byte, .shp, .shx, .dbf.

  fuzz/pack-shapefile.py BASE OUT [FLAGS [SYMBOL]]

BASE is the path without extension. FLAGS: 1 no .shx, 2 no .dbf, 4 write a .cpg (8: UTF-8,
else 1252), 16 label the first field chosen by SYMBOL. SYMBOL: bits 0-2 style, 3-5 size - 1,
6-7 label alignment."""
import struct
import sys


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    base, out = sys.argv[1], sys.argv[2]
    flags = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    symbol = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    shp, shx, dbf = read(base + ".shp"), read(base + ".shx"), read(base + ".dbf")
    with open(out, "wb") as f:
        f.write(struct.pack("<IIBB", len(shp), len(shx), flags, symbol) + shp + shx + dbf)


if __name__ == "__main__":
    main()
