#!/usr/bin/env bash
# A map window's view of a served figure, from the local servers (scripts/serve on 127.0.0.1):
# the layer abb525 as "Kartendienst hinzufügen..." adds it, from MapProxy's WMTS and from
# MapServer's WMS, each with an empty tile cache, in a map control of 1600 x 900 pixels.
#
#   sh bench/services/window.sh [BUILD]        BUILD defaults to build/
#
# Prints for each: the first image (from asking the layer to the image on screen), each pan
# frame while the tiles of the views left behind arrive, and the longest the user-interface
# thread did not take input (see bench/ownmaps/bench_remote.cpp).
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
export PELARIX_BUILD="${1:-$ROOT/build}"
PORT="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
LOG="$(mktemp)"
setsid "$ROOT/scripts/serve" --no-build --port "$PORT" >"$LOG" 2>&1 &
SERVE=$!
trap 'kill -TERM $SERVE 2>/dev/null; wait $SERVE 2>/dev/null; rm -f "$LOG"' EXIT
for _ in $(seq 600); do grep -q "^Beenden mit" "$LOG" && break; sleep 0.1; done
grep -q "^Beenden mit" "$LOG" || { cat "$LOG" >&2; exit 1; }

BASE="http://127.0.0.1:$PORT"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# MapProxy's cache starts empty (its tiles drawn by MapServer as they are asked); the second
# WMTS run finds them in MapProxy's cache, as from a seeded server. Pelarix's own cache is
# empty in every run.
for service in "WMTS $BASE/tiles/wmts/1.0.0/WMTSCapabilities.xml" "WMTS(cached) $BASE/tiles/wmts/1.0.0/WMTSCapabilities.xml" \
               "WMS $BASE/wms"; do
  set -- $service
  echo "== $1 (abb525, a quarter of the region)"
  "$PELARIX_BUILD/pelarix-bench-remote" "$2" --layer abb525 --size 1600x900 --zoom 0.5 --pans 12
done
