#!/bin/sh
# Dense line shapefiles of 1, 10 and 100 million vertices (make_tiled.py), drawn at 1920 x 1080
# for the full extent, 10 % and 1 % of it and a 2 km square; first load, the first render of
# each case in its process, warm medians and the peak resident memory, round after round.
#
#   sh bench/ownmaps/largevectors.sh BUILD_DIR DATA_DIR ROUNDS SET... [-- BASE_BUILD_DIR]
#
# SET is a file name under DATA_DIR without .shp (lines_1000000, ...). With a second build after
# "--" both run in each round, one right after the other, so that a noisy neighbour hits them
# alike; compare the per-round ratios. Result lines go to stdout, as pelarix-render prints them,
# with "<tag> <set> peak <kB> kB" after each process.
set -eu
B=$(cd "$1" && pwd)
D=$2
ROUNDS=$3
shift 3
SETS=""
BASE=""
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then
        BASE=$(cd "$2" && pwd)
        break
    fi
    SETS="$SETS $1"
    shift
done
export QT_QPA_PLATFORM=offscreen
CASES="--case full:1920x1080:full --case part10:1920x1080:part=0.1 --case part1:1920x1080:part=0.01 --case km2:1920x1080:box=2000,2000"
one() { # build tag set
    /usr/bin/time -f "$2 $3 peak %M kB" "$1/pelarix-render" --tag "$2" --set "$3" --repeat 15 --warmup 1 \
        $CASES "$D/$3:#800000:1" 2>&1 | grep -v '^#'
}
for r in $(seq 1 "$ROUNDS"); do
    for s in $SETS; do
        one "$B" pelarix "$s"
        [ -z "$BASE" ] || one "$BASE" pelarix-base "$s"
    done
done
