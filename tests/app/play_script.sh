#!/usr/bin/env bash
# scripts/play on a copy of the scripts, with cmake, dpkg-query and the player
# stood in for: it configures a build folder that has none, then only builds
# while nothing changed, and configures again once the presets change.
# play_script.sh SOURCE_DIR
set -u
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "play_script: $*"
  failed=1
}

mkdir -p "$work/root/scripts" "$work/bin" "$work/here"
cp "$source_dir/scripts/play" "$source_dir/scripts/common.sh" "$work/root/scripts/"
cp "$source_dir/CMakePresets.json" "$work/root/"
log="$work/calls.txt"
# cmake: a configure makes the build folder's configuration and the player.
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
echo "cmake \$*" >>"$log"
if [ "\$1" = "--preset" ]; then
  echo "-- Configuring done"
  mkdir -p "$work/root/build/app"
  touch "$work/root/build/CMakeCache.txt" "$work/root/build/build.ninja"
  printf '#!/usr/bin/env bash\necho "player \$PWD \$*" >>"$log"\n' >"$work/root/build/app/quenbrath"
  chmod +x "$work/root/build/app/quenbrath"
fi
STUB
printf '#!/usr/bin/env bash\necho "install ok installed"\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"

play() {
  : >"$log"
  (cd "$work/here" && PATH="$work/bin:$PATH" bash "$work/root/scripts/play" "$@" >"$work/out.txt" 2>&1) ||
    fail "scripts/play failed: $(cat "$work/out.txt")"
}
configured() { grep -q '^cmake --preset default' "$log"; }
built() { grep -q '^cmake --build --preset default' "$log"; }
started() { grep -qx "player $work/here $*" "$log"; }

play /sm
configured || fail "a fresh folder is not configured"
built || fail "the first run does not build"
started /sm || fail "the first run does not start the player in the calling folder: $(cat "$log")"

play /sm
configured && fail "the second run configures again"
grep -q "Configuring" "$work/out.txt" && fail "the second run's output shows a configure step"
built || fail "the second run does not build"
started /sm || fail "the second run does not start the player"

sleep 1
touch "$work/root/CMakePresets.json"
play
configured || fail "changed presets are not configured"
play
configured && fail "a run after the reconfigure configures again"

rm "$work/root/build/CMakeCache.txt"
play
configured || fail "a build folder without its cache is not configured"

exit $failed
