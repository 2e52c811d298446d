#!/usr/bin/env bash
# A bounded load test of the served figures (scripts/serve) on 127.0.0.1 with ApacheBench:
# GetMap from MapServer (each request draws) and cached tiles from MapProxy, at 1, 8 and 32
# concurrent clients, each run a fixed number of requests or 20 s, whichever ends first.
#
#   sh bench/services/load.sh [BUILD]        BUILD defaults to build/
#
# Prints one line per case: requests per second, median and 99th percentile in ms.
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
export PELARIX_BUILD="${1:-$ROOT/build}"
command -v ab >/dev/null || { echo "ab fehlt (apache2-utils)" >&2; exit 1; }
PORT="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
LOG="$(mktemp)"
setsid "$ROOT/scripts/serve" --no-build --port "$PORT" >"$LOG" 2>&1 &
SERVE=$!
trap 'kill -TERM $SERVE 2>/dev/null; wait $SERVE 2>/dev/null; rm -f "$LOG"' EXIT
for _ in $(seq 600); do grep -q "^Beenden mit" "$LOG" && break; sleep 0.1; done
grep -q "^Beenden mit" "$LOG" || { cat "$LOG" >&2; exit 1; }

BASE="http://127.0.0.1:$PORT"
# A map window's view: a figure with boundary and rivers, 1600 x 900 pixels, a quarter of the region.
GETMAP="$BASE/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=abb525,gre,gew&STYLES=&CRS=EPSG:31467&BBOX=5433000,3477500,5451000,3492500&WIDTH=1600&HEIGHT=900&FORMAT=image/png"
TILE="$BASE/tiles/tms/1.0.0/abb525/wendmark_gk3/2/1/1.png"

run() { # label url concurrency requests
  ab -q -k -t 20 -n "$4" -c "$3" -s 60 "$2" 2>/dev/null | awk -v l="$1" -v c="$3" '
    /Requests per second/ { rps = $4 }
    /Failed requests/ { failed = $3 }
    /^  50%/ { p50 = $2 }
    /^  99%/ { p99 = $2 }
    END { printf "%-8s c=%-3d %8.1f req/s  median %5d ms  p99 %5d ms  failed %d\n", l, c, rps, p50, p99, failed }'
}
curl -fsS -o /dev/null "$TILE" # now in the cache: the tile case measures cached tiles
for c in 1 8 32; do
  run getmap "$GETMAP" "$c" $((c * 20 + 20))
  run tile "$TILE" "$c" $((c * 500 + 500))
done
