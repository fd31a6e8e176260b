#!/usr/bin/env bash
# Sets up the machine and builds the whole suite (optimised, with
# benchmarks); then the main job: a generated 24 MP .VZK and .QM2 file,
# each developed from the file on disk to 16-bit RGB in memory on every
# processor, with its time, megapixels per second and peak memory; then
# every benchmark once, briefly; last the converter shows the developed
# .QM2 file: in a window for the user when there is a display, otherwise
# (or with XP_RUN_HEADLESS=1) it saves a picture of its main window and an
# export of the developed image, whose paths it prints.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${XP_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXP_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

# The generated files stay for the converter at the end.
case "$build" in
  /*) run_dir="$build/run" ;;
  *) run_dir="$PWD/$build/run" ;;
esac
mkdir -p "$run_dir"
echo "== development of generated 24 MP files"
"$build"/bench/xp_develop_report --keep "$run_dir"

for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.01
done

echo "== tessaro on the developed file"
# Settings and runtime folders of its own: always a first instance, and the
# user's settings stay untouched.
home="$run_dir/home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/registry" "$home/runtime"
chmod 700 "$home/runtime"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" XP_REGISTRY_DIR="$home/registry"
tessaro="$build/tessaro/tessaro"
if [ "${XP_RUN_HEADLESS:-0}" != 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "(close its window to end)"
  "$tessaro" "$run_dir/develop.VZK"
else
  shot="$run_dir/tessaro-main-window.png"
  jpeg="$run_dir/develop.JPG"
  rm -f "$shot" "$jpeg"
  run_mode=(--screenshot "$shot" --export "$jpeg" --time-limit 600 "$run_dir/develop.VZK")
  if command -v xvfb-run >/dev/null 2>&1; then
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1280x800x24" "$tessaro" "${run_mode[@]}"
  else
    QT_QPA_PLATFORM=offscreen "$tessaro" "${run_mode[@]}"
  fi
  echo "main window: $shot"
  echo "developed image: $jpeg"
fi
