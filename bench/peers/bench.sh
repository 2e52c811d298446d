#!/bin/sh
# Run each renderer ROUNDS times in fresh processes, interleaved so that a noisy
# neighbour hits them alike, then print the Markdown tables. Usage: sh bench.sh [ROUNDS]
# Pelarix's pelarix-render comes from $PELARIX_RENDER (default: build/pelarix-render).
# Another renderer joins by printing the same result lines (see summarize.py) into $LOGS.
set -e
# A relative path means one from where the script was started.
if [ -n "$PELARIX_RENDER" ]; then
    PELARIX_RENDER=$(realpath "$PELARIX_RENDER")
    export PELARIX_RENDER
fi
cd "$(dirname "$0")"
ROUNDS=${1:-10}
LOGS=/tmp/peerdata/logs
mkdir -p "$LOGS"
rm -f "$LOGS"/*.txt "$LOGS"/*.err
for i in $(seq -w 1 "$ROUNDS"); do
    ./render_qgis.py all > "$LOGS/qgis_$i.txt" 2>> "$LOGS/qgis.err"
    ./render_mapnik.py all > "$LOGS/mapnik_$i.txt" 2>> "$LOGS/mapnik.err"
    ./render_qgis.py all --job parallel > "$LOGS/qgis-parallel_$i.txt" 2>> "$LOGS/qgis-parallel.err"
    ./render_qgis.py large --no-simplify > "$LOGS/qgis-nosimplify_$i.txt" 2>> "$LOGS/qgis-nosimplify.err"
    ./render_pelarix.py all > "$LOGS/pelarix_$i.txt" 2>> "$LOGS/pelarix.err"
done
./summarize.py "$LOGS"/*.txt
