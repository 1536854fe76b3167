# Shared by scripts/play and scripts/test: the Debian packages the project needs,
# installed once when any is missing.
set -euo pipefail

QB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The presets are found in the working directory: run from the repository's
# root, wherever the script was started (QB_START_DIR keeps where that was).
QB_START_DIR="$PWD"
cd "$QB_ROOT"

QB_BUILD_PACKAGES=(cmake ninja-build pkg-config g++ libsdl2-dev libfltk1.3-dev fluid
  libglew-dev libglu1-mesa-dev libgl1-mesa-dri libegl-dev libmpg123-dev libpng-dev
  zlib1g-dev libopenjp2-7-dev libjpeg62-turbo-dev libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev)
QB_TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick libopenjp2-tools sox
  libsox-fmt-mp3 lame)

qb_install() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure and build one preset
qb_build() {
  local preset="$1"
  cmake --preset "$preset" -S "$QB_ROOT"
  cmake --build --preset "$preset" -j "$(nproc)"
}
