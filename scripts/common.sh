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

# The preset's build folder, as CMakePresets.json names it.
qb_build_dir() {
  case "$1" in
    default) echo "$QB_ROOT/build" ;;
    *) echo "$QB_ROOT/build-$1" ;;
  esac
}

# Build one preset, configuring it first only when its folder has no
# configuration yet or the presets changed since: the build itself runs the
# configure step again when any other CMake input changed.
qb_build() {
  local preset="$1" dir stamp
  dir="$(qb_build_dir "$preset")"
  stamp="$dir/.qb-configured"
  if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] ||
    [ "$QB_ROOT/CMakePresets.json" -nt "$stamp" ]; then
    cmake --preset "$preset" -S "$QB_ROOT"
    touch "$stamp"
  fi
  cmake --build --preset "$preset" -j "$(nproc)"
}
