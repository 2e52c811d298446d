#!/bin/sh
# Run each renderer ROUNDS times in fresh processes, interleaved so that a noisy
# neighbour hits them alike, then print the Markdown tables. Usage: sh bench.sh [ROUNDS]
# Pelarix's pelarix-render comes from $PELARIX_RENDER (default: build/pelarix-render); a second
# build named by $PELARIX_BASE joins each round as "pelarix-base", right after it. The data is
# read from $PEERDATA (default /tmp/peerdata, as made by make_data.py) and the logs go there.
# Another renderer joins by printing the same result lines (see summarize.py) into $LOGS.
set -e
# A relative path means one from where the script was started.
if [ -n "$PELARIX_RENDER" ]; then
    PELARIX_RENDER=$(realpath "$PELARIX_RENDER")
    export PELARIX_RENDER
fi
if [ -n "$PELARIX_BASE" ]; then
    PELARIX_BASE=$(realpath "$PELARIX_BASE")
fi
DATA=$(realpath "${PEERDATA:-/tmp/peerdata}")
cd "$(dirname "$0")"
ROUNDS=${1:-10}
LOGS=$DATA/logs
mkdir -p "$LOGS"
rm -f "$LOGS"/*.txt "$LOGS"/*.err
for i in $(seq -w 1 "$ROUNDS"); do
    ./render_qgis.py all --data "$DATA" > "$LOGS/qgis_$i.txt" 2>> "$LOGS/qgis.err"
    ./render_mapnik.py all --data "$DATA" > "$LOGS/mapnik_$i.txt" 2>> "$LOGS/mapnik.err"
    ./render_qgis.py all --job parallel --data "$DATA" > "$LOGS/qgis-parallel_$i.txt" 2>> "$LOGS/qgis-parallel.err"
    ./render_qgis.py large --no-simplify --data "$DATA" > "$LOGS/qgis-nosimplify_$i.txt" 2>> "$LOGS/qgis-nosimplify.err"
    ./render_pelarix.py all --data "$DATA" > "$LOGS/pelarix_$i.txt" 2>> "$LOGS/pelarix.err"
    if [ -n "$PELARIX_BASE" ]; then
        ./render_pelarix.py all --data "$DATA" --render "$PELARIX_BASE" --tag pelarix-base \
            > "$LOGS/pelarix-base_$i.txt" 2>> "$LOGS/pelarix-base.err"
    fi
done
./summarize.py "$LOGS"/*.txt
