#!/usr/bin/python3
"""Time Pelarix's map control (through pelarix-render) drawing the benchmark maps made by make_data.py.

  ./render_pelarix.py [region|large|huge|all] [--reps N] [--data DIR] [--render PATH] [--tag NAME]

Same layers, colours, sizes, extents and output lines as render_qgis.py and render_mapnik.py;
saves the last image of each case as DIR/out/pelarix_<set>_<extent>_<w>x<h>.png. Each set runs
in a fresh pelarix-render process that opens the layers once (the first load), then times every
case: one warm-up, then N renders, each a whole new image (white background, all layers).
pelarix-render is taken from --render, else $PELARIX_RENDER, else build/pelarix-render of the
repository this script lies in. --tag names the renderer in the result lines and images (default
"pelarix"), so that two builds can be measured in the same run.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_RENDER = os.path.join(HERE, "..", "..", "build", "pelarix-render")

# Bottom to top, path:#rrggbb:size[:label field]; ort2 is opened but not drawn, as in QGIS's run.
REGION = ["abb_region.tif", "wld.shp:#008000", "sfl.shp:#808080", "gre.shp:#c0dcc0:3", "str.shp:#800000:1",
          "gew.shp:#0000ff:1", "ort2.shp:#ffffd0:3", "ort1.shp:#ffffd0:3:GEMEINDE"]
LARGE = ["large.tif", "lines.shp:#800000:1"]

# label:WxH:extent, as in the other scripts: a quarter of the width and height, or 2 km square.
REGION_CASES = [f"{lbl}:{w}x{h}:{ext}" for lbl, ext in (("full", "full"), ("zoom", "part=0.25"))
                for w, h in ((416, 416), (1920, 1080))]
LARGE_CASES = ["full:1920x1080:full", "zoom:1920x1080:box=2000,2000"]


def run(opts, name, layers, full_of, cases):
    d = os.path.join(opts.data, name)
    cmd = [opts.render, "--tag", opts.tag, "--set", name, "--repeat", str(opts.reps), "--warmup", "1",
           "--full-extent-of", full_of, "--out-dir", os.path.join(opts.data, "out"),
           "--label-font", "DejaVu Sans", "--label-size", "12", "--no-halo", "--hide", "ort2"]
    for c in cases:
        cmd += ["--case", c]
    cmd += [os.path.join(d, layer) for layer in layers]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, text=True)
    sys.stdout.write(out.stdout)
    sys.stdout.flush()
    if out.returncode:
        sys.exit(out.returncode)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("set", nargs="?", default="all", choices=["region", "large", "huge", "all"])
    ap.add_argument("--reps", type=int, default=15)
    ap.add_argument("--data", default="/tmp/peerdata")
    ap.add_argument("--render", default=os.environ.get("PELARIX_RENDER", DEFAULT_RENDER))
    ap.add_argument("--tag", default="pelarix")
    opts = ap.parse_args()
    opts.render = os.path.abspath(opts.render)
    os.makedirs(os.path.join(opts.data, "out"), exist_ok=True)
    print(f"# {opts.tag}: {opts.render}", flush=True)
    if opts.set in ("region", "all"):
        run(opts, "region", REGION, "gre", REGION_CASES)
    if opts.set in ("large", "all"):
        run(opts, "large", LARGE, "large", LARGE_CASES)
    if opts.set == "huge":
        run(opts, "huge", LARGE, "large", LARGE_CASES)


if __name__ == "__main__":
    main()
