# Shared by scripts/run, scripts/test and scripts/package: installs what is missing,
# configures and builds.
# Sourced, not run: it sets ROOT and BUILD.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${PELARIX_BUILD:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libgdal-dev gdal-bin
  fonts-liberation fonts-dejavu-core
  xvfb xauth poppler-utils
  appstream man-db groff-base
)

# The map servers that serve the figures (scripts/serve) and that the tests start themselves.
SERVE_PACKAGES=(cgi-mapserver mapproxy nginx fcgiwrap gunicorn curl procps)

install_packages() {
  local missing=()
  if command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
    for p in "${PACKAGES[@]}"; do
      if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
      fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
      return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
      sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "This system has no apt-get. Please install the equivalents of:" >&2
    echo "  ${PACKAGES[*]}" >&2
    exit 1
  fi
}

# Builds everything, or only the targets in the array TARGETS when it is set and not empty.
configure_and_build() {
  local extra=("$@")
  if [ ! -f "$BUILD/build.ninja" ] || [ ${#extra[@]} -gt 0 ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
  fi
  local only=()
  if [ -n "${TARGETS+x}" ] && [ ${#TARGETS[@]} -gt 0 ]; then
    only=(--target "${TARGETS[@]}")
  fi
  cmake --build "$BUILD" -j"$(nproc 2>/dev/null || echo 2)" "${only[@]}"
}
