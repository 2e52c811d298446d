#!/usr/bin/env bash
# scripts/serve on this machine: MapServer and MapProxy answer behind nginx on 127.0.0.1, tiles
# land in the cache, and a stop leaves no process and no run folder behind.
set -euo pipefail
SOURCE="$1"
export PELARIX_BUILD="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

PORT="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
LOG="$(mktemp)"
setsid "$SOURCE/scripts/serve" --no-build --port "$PORT" >"$LOG" 2>&1 &
SERVE=$!
cleanup() { kill -TERM "$SERVE" 2>/dev/null || true; rm -f "$LOG"; }
trap cleanup EXIT

BASE="http://127.0.0.1:$PORT"
for _ in $(seq 300); do
  grep -q "^Laufordner:" "$LOG" && break
  kill -0 "$SERVE" 2>/dev/null || { cat "$LOG" >&2; fail "scripts/serve ended"; }
  sleep 0.1
done
RUN="$(sed -n 's/^Laufordner: //p' "$LOG")"
[ -n "$RUN" ] || { cat "$LOG" >&2; fail "no run folder"; }

caps="$(curl -fsS "$BASE/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities")" || fail "WMS capabilities"
grep -q "<Name>abb525</Name>" <<<"$caps" || fail "abb525 not offered by MapServer"
grep -q "$BASE/wms" <<<"$caps" || fail "MapServer names another address than its own"

wmts="$(curl -fsS "$BASE/tiles/wmts/1.0.0/WMTSCapabilities.xml")" || fail "WMTS capabilities"
grep -q "<ows:Identifier>abb525</ows:Identifier>" <<<"$wmts" || fail "abb525 not offered by MapProxy"
grep -q "<ows:Identifier>wendmark_gk3</ows:Identifier>" <<<"$wmts" || fail "no Gauss-Krueger grid"

tile="$RUN/t.png"
code="$(curl -sS -o "$tile" -w '%{http_code} %{content_type}' "$BASE/tiles/tms/1.0.0/abb525/wendmark_gk3/2/1/1.png")"
[ "$code" = "200 image/png" ] || fail "tile: $code"
file "$tile" 2>/dev/null | grep -q "PNG image data, 256 x 256" || head -c 4 "$tile" | grep -q PNG || fail "tile is no PNG"
[ -n "$(find "$RUN/published/cache" -name '*.png' -print -quit)" ] || fail "the tile was not cached"

# A stop ends every server and removes the run folder.
kill -TERM "$SERVE"
for _ in $(seq 150); do kill -0 "$SERVE" 2>/dev/null || break; sleep 0.1; done
kill -0 "$SERVE" 2>/dev/null && fail "scripts/serve did not end"
sleep 0.5
left="$(pgrep -af "$RUN" || true)"
[ -z "$left" ] || fail "left running: $left"
[ ! -e "$RUN" ] || fail "run folder left: $RUN"
curl -s -o /dev/null "$BASE/wms" && fail "port $PORT still answers"
echo "PASS"
