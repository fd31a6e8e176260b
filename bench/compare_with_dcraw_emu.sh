#!/bin/sh
# Develops one mosaic with the suite and, when it is installed, with
# dcraw_emu, in one run, so that the two times can be read side by side.
#
#   bench/compare_with_dcraw_emu.sh BUILD MOSAIC.pgm [SAME-MOSAIC.dng]
#
# BUILD is an optimised build folder (build/release). The 16-bit PGM mosaic
# (RGGB) becomes a .vzk through the fixture writer and is developed by
# xp_develop_report, which writes its 16-bit result as a PPM (as dcraw_emu
# writes its TIFF) and prints its open, develop and output times, CPU and
# system time and peak memory. dcraw_emu reads DNG, so it is given the
# same mosaic as a DNG file made elsewhere; it runs as
# "dcraw_emu -w -6 -T" under /usr/bin/time (wall, CPU, peak memory). When
# dcraw_emu is not installed, or no DNG is given, the script says so and
# reports the suite's figures alone.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD MOSAIC.pgm [SAME-MOSAIC.dng]" >&2
    exit 2
fi
build=$1
mosaic=$2
dng=${3:-}
fixture=$build/tests/fixtures/rawfixture
report=$build/bench/xp_develop_report
for tool in "$fixture" "$report"; do
    if [ ! -x "$tool" ]; then
        echo "$tool is missing: build the targets rawfixture and xp_develop_report in $build first" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixture" --pgm "$mosaic" --cfa RGGB "$work/mosaic.vzk"

echo "== the suite: develop to 16-bit RGB on every processor"
"$report" "$work/mosaic.vzk"

echo "== dcraw_emu -w -6 -T"
if ! command -v dcraw_emu >/dev/null 2>&1; then
    echo "dcraw_emu is not installed: no comparison in this run"
    exit 0
fi
if [ -z "$dng" ]; then
    echo "no DNG of the same mosaic was given: no comparison in this run"
    exit 0
fi
cp "$dng" "$work/mosaic.dng"
if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "dcraw_emu: %e s wall, %U s user, %S s system, peak memory %M KB" \
        dcraw_emu -w -6 -T "$work/mosaic.dng"
else
    start=$(date +%s.%N)
    dcraw_emu -w -6 -T "$work/mosaic.dng"
    end=$(date +%s.%N)
    echo "dcraw_emu: $(echo "$end - $start" | bc) s wall"
fi
