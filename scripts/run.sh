#!/usr/bin/env bash
# Sets up the machine and builds the whole suite (optimised, with
# benchmarks); then the main job: a generated 24 MP .VZK and .QM2 file,
# each developed from the file on disk to 16-bit RGB in memory on every
# processor, with its time, megapixels per second and peak memory; then
# every benchmark once, briefly; last the converter shows the developed
# .QM2 file and pellora a folder of generated images (RAW files of the three
# formats and JPEGs): in windows for the user when there is a display (the
# script ends when both are closed), otherwise (or with XP_RUN_HEADLESS=1)
# each saves a picture of its main window, and the converter an export of
# the developed image, whose paths they print. A program that fails its run
# fails the script.
set -euo pipefail
source "$(dirname "$0")/checkout.sh"
xp_enter_checkout "$(dirname "$0")/.."

bash scripts/setup.sh

build=${XP_BUILD_DIR:-build/release}
[[ $build == /* ]] || build=$PWD/$build
# CMake learns where the system keeps its libraries from the link line the
# compiler shows it, and loses its way when that line names a temporary
# folder whose path holds a quote (the test libraries are then not found):
# the first configuration gets one without.
configure_tmp=${TMPDIR:-/tmp}
[[ $configure_tmp == *[\'\"]* ]] && configure_tmp=/tmp
TMPDIR=$configure_tmp cmake -S "$PWD" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXP_BUILD_BENCH=ON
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

echo "== a folder of generated images for pellora"
# RAW files of the three formats in a few sizes and orientations, JPEGs of
# flat colours, and the "/input" list naming them.
pics="$run_dir/pellora-images"
rm -rf "$pics"
mkdir -p "$pics"
rawfixture="$build/tests/fixtures/rawfixture"
jpegfixture="$build/tests/fixtures/jpegfixture"
"$rawfixture" --size 640x480 "$pics/scene.VZK"
# A portrait is a wide sensor's mosaic turned by its orientation tag.
"$rawfixture" --size 640x480 --orientation 6 "$pics/portrait.VZK"
"$rawfixture" --size 512x384 --model 1 "$pics/scene.QM2"
"$rawfixture" --size 512x384 --model 1 --orientation 8 "$pics/portrait.QM2"
"$rawfixture" --size 512x384 --model 1 "$pics/scene.QMT"
"$jpegfixture" --size 320x240 --colour 230,200,30 "$pics/yellow.jpg"
"$jpegfixture" --size 240x320 --colour 50,70,200 "$pics/blue.jpg"
list="$run_dir/pellora-input.plist"
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<plist version="1.0"><dict><key>ContentsGroupList</key><array><dict><key>ContentsList</key><array><dict><key>Files</key><array>'
  # (Each path written as XML text: a folder named "R&D" stays readable.)
  for f in "$pics"/*; do
    f=${f//&/\&amp;}
    f=${f//</\&lt;}
    echo "<string>$f</string>"
  done
  echo '</array></dict></array></dict></array></dict></plist>'
} > "$list"

echo "== tessaro on the developed file"
# Settings and runtime folders of its own: always a first instance, and the
# user's settings stay untouched.
home="$run_dir/home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/registry" "$home/runtime"
chmod 700 "$home/runtime"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" XP_REGISTRY_DIR="$home/registry"
# The build tree keeps each program in a folder of its own; on PATH they
# find each other (Open in tessaro, Start pellora) as when installed side by
# side.
export PATH="$build/tessaro:$build/pellora:$PATH"
tessaro="$build/tessaro/tessaro"
pellora="$build/pellora/pellora"
if [ "${XP_RUN_HEADLESS:-0}" != 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "(pellora opens beside it on the generated images; close both windows to end)"
  "$pellora" /input "$list" &
  pellora_pid=$!
  "$tessaro" "$run_dir/develop.VZK"
  wait "$pellora_pid"
else
  # under_xvfb PROGRAM ARGS...: runs the program on a virtual screen.
  # xvfb-run hands the path of its authority file to the server unquoted, so
  # that a temporary folder with a blank in its path breaks it: it is given
  # a file of its own in /tmp instead.
  under_xvfb() {
    local auth status=0
    auth=$(mktemp /tmp/xvfb-auth.XXXXXX)
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
      xvfb-run -a -f "$auth" -s "-screen 0 1280x800x24" "$@" || status=$?
    rm -f "$auth"
    return "$status"
  }
  shot="$run_dir/tessaro-main-window.png"
  jpeg="$run_dir/develop.JPG"
  rm -f "$shot" "$jpeg"
  run_mode=(--screenshot "$shot" --export "$jpeg" --time-limit 600 "$run_dir/develop.VZK")
  if command -v xvfb-run >/dev/null 2>&1; then
    under_xvfb "$tessaro" "${run_mode[@]}"
  else
    QT_QPA_PLATFORM=offscreen "$tessaro" "${run_mode[@]}"
  fi
  echo "main window: $shot"
  echo "developed image: $jpeg"

  echo "== pellora on the generated images"
  pshot="$run_dir/pellora-main-window.png"
  rm -f "$pshot"
  pellora_mode=(--screenshot "$pshot" --time-limit 600 /input "$list")
  if command -v xvfb-run >/dev/null 2>&1; then
    under_xvfb "$pellora" "${pellora_mode[@]}"
  else
    QT_QPA_PLATFORM=offscreen "$pellora" "${pellora_mode[@]}"
  fi
  echo "pellora's main window: $pshot"
fi
