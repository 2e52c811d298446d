#!/usr/bin/python3
"""Line shapefiles of a given number of vertices for the large-vector benchmark:

  ./make_tiled.py DIR 1000000 10000000 100000000 [--full-precision]

makes DIR/lines_<N>.shp (.shx, .dbf, .prj): lines of 20 vertices (steps of about 20 m, as the
own-maps benchmark's lines) over squares of 30 km laid side by side, one square per million
vertices, in EPSG:31467. Coordinates are whole millimetres (as surveyed data has them) unless
--full-precision, which keeps every bit of the doubles. Written straight as shapefile records
with numpy, a million lines at a time: 100 million vertices in about a minute.
"""
import os
import struct
import sys

import numpy as np

PER_LINE = 20
LEFT, TOP, SIDE = 3400000.0, 5600000.0, 30000.0
PRJ = ('PROJCS["DHDN / 3-degree Gauss-Kruger zone 3",GEOGCS["DHDN",DATUM["Deutsches_Hauptdreiecksnetz",'
       'SPHEROID["Bessel 1841",6377397.155,299.1528128]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],'
       'PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],'
       'PARAMETER["scale_factor",1],PARAMETER["false_easting",3500000],PARAMETER["false_northing",0],'
       'UNIT["metre",1]]')


def header(code_len_words, shape_type, box):
    return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, code_len_words)
            + struct.pack("<2i4d4d", 1000, shape_type, *box, 0, 0, 0, 0))


def make(path, vertices, full):
    lines = vertices // PER_LINE
    per_tile = 1_000_000 // PER_LINE
    tiles = max(1, lines // per_tile)
    cols = int(np.ceil(np.sqrt(tiles)))
    rec_words = (44 + 4 + 16 * PER_LINE) // 2          # content length in 16-bit words
    rec_bytes = 8 + 2 * rec_words
    rng = np.random.default_rng(vertices)
    box = [np.inf, np.inf, -np.inf, -np.inf]
    with open(path + ".shp", "wb") as shp, open(path + ".shx", "wb") as shx, open(path + ".dbf", "wb") as dbf:
        shp.write(b"\0" * 100)
        shx.write(b"\0" * 100)
        # dBase III: one numeric field ID, 10 wide.
        dbf.write(struct.pack("<BBBBIHH20x", 3, 126, 1, 1, lines, 32 + 32 + 1, 11))
        dbf.write(struct.pack("<11sc4xBB14x", b"ID", b"N", 10, 0) + b"\r")
        done = 0
        for t in range(tiles):
            n = min(per_tile, lines - done)
            if n <= 0:
                break
            x0 = LEFT + (t % cols) * SIDE
            y0 = TOP - (t // cols) * SIDE
            start = np.column_stack([rng.uniform(x0, x0 + SIDE, n), rng.uniform(y0 - SIDE, y0, n)])
            steps = rng.normal(0, 30, (n, PER_LINE, 2))
            steps[:, :, 0] += 20
            steps[:, 0] = 0
            xy = start[:, None, :] + np.cumsum(steps, axis=1)
            if not full:
                xy = np.round(xy * 1000) / 1000
            mins, maxs = xy.min(axis=1), xy.max(axis=1)
            box = [min(box[0], mins[:, 0].min()), min(box[1], mins[:, 1].min()),
                   max(box[2], maxs[:, 0].max()), max(box[3], maxs[:, 1].max())]
            rec = np.zeros(n, dtype=np.dtype([("num", ">i4"), ("len", ">i4"), ("type", "<i4"), ("box", "<f8", 4),
                                              ("parts", "<i4"), ("points", "<i4"), ("part0", "<i4"),
                                              ("xy", "<f8", (PER_LINE, 2))]))
            rec["num"] = np.arange(done + 1, done + n + 1)
            rec["len"] = rec_words
            rec["type"] = 3
            rec["box"] = np.column_stack([mins, maxs])
            rec["parts"] = 1
            rec["points"] = PER_LINE
            rec["xy"] = xy
            shp.write(rec.tobytes())
            index = np.zeros(n, dtype=np.dtype([("off", ">i4"), ("len", ">i4")]))
            index["off"] = (100 + (done + np.arange(n)) * rec_bytes) // 2
            index["len"] = rec_words
            shx.write(index.tobytes())
            ids = np.char.rjust(np.arange(done + 1, done + n + 1).astype("S10"), 10)
            dbf.write(b"".join(b" " + i for i in ids))
            done += n
        dbf.write(b"\x1a")
        shp_len = (100 + done * rec_bytes) // 2
        shx_len = (100 + done * 8) // 2
        shp.seek(0)
        shp.write(header(shp_len, 3, box))
        shx.seek(0)
        shx.write(header(shx_len, 3, box))
    with open(path + ".prj", "w") as prj:
        prj.write(PRJ)
    return done * PER_LINE


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    full = "--full-precision" in sys.argv
    out = args[0]
    os.makedirs(out, exist_ok=True)
    for v in args[1:]:
        n = int(v)
        name = os.path.join(out, f"lines_{n}" + ("_full" if full else ""))
        print(name, make(name, n, full), "vertices", flush=True)


if __name__ == "__main__":
    main()
