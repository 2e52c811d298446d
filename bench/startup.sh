#!/bin/sh
# Start-up time of Pelarix, measured from outside: the program is started under Xvfb and the
# time until its chooser window ("Sie können wählen ... !") is mapped is taken, RUNS times.
# Prints each start and the median in milliseconds. Needs Xvfb and xdotool.
#
#   sh bench/startup.sh [PROGRAM] [RUNS]        # default build/pelarix, 9 runs
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=${1:-$ROOT/build/pelarix}
RUNS=${2:-9}
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "startup.sh: $tool is missing (apt-get install xvfb xdotool)" >&2; exit 2; }
done
[ -x "$PROGRAM" ] || { echo "startup.sh: no program at $PROGRAM" >&2; exit 2; }

# A display of its own, free of other windows; the program's working folder in a temporary home.
DISPLAY_NUM=${STARTUP_DISPLAY:-:97}
HOME_DIR=$(mktemp -d)
Xvfb "$DISPLAY_NUM" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; rm -rf "$HOME_DIR"' EXIT
export DISPLAY="$DISPLAY_NUM"
i=0
while ! xdotool getdisplaygeometry >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 200 ] && { echo "startup.sh: Xvfb did not start" >&2; exit 2; }
    sleep 0.05
done

TIMES=""
run=1
while [ $run -le "$RUNS" ]; do
    start=$(date +%s%N)
    HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR" QT_QPA_PLATFORM=xcb "$PROGRAM" >"$HOME_DIR/log" 2>&1 &
    PID=$!
    # Polled every 10 ms rather than with xdotool's --sync, which looks only every half second.
    n=0
    until xdotool search --onlyvisible --name "Sie können wählen" >/dev/null 2>&1; do
        n=$((n + 1))
        if [ $n -gt 1000 ] || ! kill -0 $PID 2>/dev/null; then
            echo "startup.sh: no chooser window (run $run)" >&2; tail -5 "$HOME_DIR/log" >&2; kill $PID 2>/dev/null; exit 1
        fi
        sleep 0.01
    done
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    echo "start $run: $ms ms"
    TIMES="$TIMES $ms"
    kill $PID 2>/dev/null
    wait $PID 2>/dev/null || true
    run=$((run + 1))
done
echo "$TIMES" | tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2; printf "start-up to the chooser on screen: median %d ms of %d starts (min %d ms)\n", m, NR, v[1]}'
