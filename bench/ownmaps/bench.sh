#!/bin/sh
# The own-maps benchmarks (see README, "Own maps"): a 100 000 x 100 000 paletted GeoTIFF beside a
# demo figure, 1 000 000 lines as GeoPackage beside the shapefile, a raster reprojected beside
# the same raster in the map's own system, and a cloud-optimised GeoTIFF from nginx on
# 127.0.0.1 (installed when missing, started and stopped here); 1 000 000 labelled points as
# GeoPackage (set "points").
#
#   sh bench/ownmaps/bench.sh BUILD_DIR [DATA_DIR]
#
# BUILD_DIR holds pelarix-render, pelarix-ownmaps-data and pelarix-bench-remote (an optimised
# build, e.g. build-perf); DATA_DIR (default /tmp/ownmapsdata, about 2 GB) keeps the data for
# later runs. SETS (default "huge lines points raster remote") picks the sets run, and only their
# data is made; the demo figure is rendered beside each of huge and raster, in the same minute.
set -eu
B=$(cd "${1:-build-perf}" && pwd)
D=${2:-/tmp/ownmapsdata}
PORT=8089
mkdir -p "$D"
D=$(cd "$D" && pwd)
export QT_QPA_PLATFORM=offscreen

SETS=${SETS:-huge lines points raster remote}
has() { case " $SETS " in *" $1 "*) return 0 ;; esac; return 1; }

# The generated data, only for the sets that use it (the points make their own below).
if has huge || has lines || has raster || has remote; then
    [ -f "$D/huge.tif" ] || "$B/pelarix-ownmaps-data" "$D"
fi
if has lines; then
    [ -f "$D/lines.gpkg" ] || ogr2ogr -f GPKG "$D/lines.gpkg" "$D/lines.shp" -nln lines
fi
if has raster && [ ! -f "$D/native_25832.tif" ]; then
    gdalwarp -q -t_srs EPSG:25832 -r near -tr 5 5 -co TILED=YES -co COMPRESS=DEFLATE "$D/native.tif" "$D/native_25832.tif"
    gdaladdo -q -r nearest "$D/native_25832.tif" 2 4 8 16
fi
# A 20 000 x 20 000 cut of the huge raster as a cloud-optimised GeoTIFF (tiles 512, overviews).
if has remote; then
    [ -f "$D/cog.tif" ] || gdal_translate -q -of COG -co COMPRESS=DEFLATE -srcwin 40000 40000 20000 20000 \
        "$D/huge.tif" "$D/cog.tif"
fi

R="$B/pelarix-render"
FIG="$B/data/tifs/abb442.tif"
EXTENTS="--case full:1920x1080:full --case part10:1920x1080:part=0.1 --case part1:1920x1080:part=0.01 --case part01:1920x1080:part=0.001"

if has huge; then
    # ROUNDS (default 5) rounds of the figure and the raster, one right after the other, then
    # for each extent the median over the rounds of the raster's time over the figure's: a
    # noisy neighbour in one round then moves both.
    echo "# demo figure and the 100 000 x 100 000 raster, ${ROUNDS:=5} rounds"
    LOG=$(mktemp)
    for r in $(seq 1 "$ROUNDS"); do
        "$R" --tag figure --set "figure_$r" $EXTENTS "$FIG" | tee -a "$LOG"
        "$R" --tag pelarix --own 31467 --set "huge_$r" $EXTENTS "$D/huge.tif" | tee -a "$LOG"
    done
    awk '$5 == "median" { split($2, s, "_"); t[$1, s[2], $3] = $6; c[$3] = 1; n = s[2] > n ? s[2] : n }
        END { for (e in c) { k = 0; for (r = 1; r <= n; r++) if ((("pelarix", r, e) in t) && t["figure", r, e] > 0)
                  v[++k] = t["pelarix", r, e] / t["figure", r, e]
              for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
              m = k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
              printf "# raster / figure, %s: median of %d rounds %.2f (%.2f to %.2f)\n", e, k, m, v[1], v[k] } }' "$LOG"
    rm -f "$LOG"
fi

if has lines; then
    echo "# 1 000 000 lines: shapefile and GeoPackage"
    LINES="--case full:1920x1080:full --case part10:1920x1080:part=0.1 --case part1:1920x1080:part=0.01"
    "$R" --tag shapefile --set lines $LINES "$D/lines"
    "$R" --tag geopackage --own 31467 --set lines $LINES "$D/lines.gpkg"
    # A zoomed view first: read through the GeoPackage's R-tree before the whole file is there.
    "$R" --tag geopackage --own 31467 --set lines-zoomed-first --first part1:1920x1080:part=0.01 --repeat 1 \
        --case part1:1920x1080:part=0.01 "$D/lines.gpkg"
fi

if has points; then
    echo "# 1 000 000 labelled points (field \"name\") as GeoPackage"
    if [ ! -f "$D/points.gpkg" ]; then
        # Spread over the study region like the lines, a name of its own for each.
        awk 'BEGIN { srand(7); print "x,y,name";
                     for (i = 0; i < 1000000; i++)
                         printf "%.1f,%.1f,Ort %d\n", 3470000 + rand() * 30000, 5424000 + rand() * 36000, i }' \
            > "$D/points.csv"
        ogr2ogr -q -f GPKG "$D/points.gpkg" "$D/points.csv" -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y \
            -a_srs EPSG:31467 -nln points -select name
        rm -f "$D/points.csv"
    fi
    P="$D/points.gpkg:#d62728:7:name"
    "$R" --tag labelled --own 31467 --set points --case full:1920x1080:full --case part10:1920x1080:part=0.1 \
        --case part1:1920x1080:part=0.01 "$P"
    # A zoomed view first: read through the R-tree before the whole file is there.
    "$R" --tag labelled --own 31467 --set points-zoomed-first --first part1:1920x1080:part=0.01 --repeat 1 \
        --case part1:1920x1080:part=0.01 "$P"
fi

if has raster; then
    echo "# the same raster in EPSG:31467 and in EPSG:25832 (reprojected), the demo figure beside"
    "$R" --tag figure --set figure $EXTENTS "$FIG"
    "$R" --tag native --own 31467 --set raster $EXTENTS "$D/native.tif"
    "$R" --tag reprojected --own 31467 --set raster $EXTENTS "$D/native_25832.tif"
fi

has remote || exit 0

echo "# cloud-optimised GeoTIFF over HTTP from nginx"
if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
    if [ "$(id -u)" = 0 ]; then apt-get install -y --no-install-recommends nginx-light || apt-get install -y --no-install-recommends nginx
    else sudo apt-get install -y --no-install-recommends nginx-light || sudo apt-get install -y --no-install-recommends nginx; fi
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
mkdir -p "$D/nginx"
cat > "$D/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $D/nginx/nginx.pid;
error_log $D/nginx/error.log;
events { worker_connections 64; }
http {
    access_log $D/nginx/access.log;
    client_body_temp_path $D/nginx/body;
    proxy_temp_path $D/nginx/proxy;
    fastcgi_temp_path $D/nginx/fastcgi;
    uwsgi_temp_path $D/nginx/uwsgi;
    scgi_temp_path $D/nginx/scgi;
    server {
        listen 127.0.0.1:$PORT;
        root $D;
        location / { }
    }
}
CONF
"$NGINX" -p "$D/nginx" -c "$D/nginx/nginx.conf"
trap '"$NGINX" -p "$D/nginx" -c "$D/nginx/nginx.conf" -s stop' EXIT
sleep 1
: > "$D/nginx/access.log"
"$B/pelarix-bench-remote" "http://127.0.0.1:$PORT/cog.tif" --pans 12
# Requests of the whole run, and those until the first image (the tool marks that moment with
# a request of its own for /first-image-mark, which nginx answers 404).
echo "requests $(wc -l < "$D/nginx/access.log") in all, $(sed -n '/first-image-mark/q;p' "$D/nginx/access.log" | wc -l) until the first image"
