#!/bin/sh
# A measured run under Xvfb: how long the converter's File menu takes to
# open while the program opens five generated 24 MP files, beside the same
# menu of the same program when it does nothing. The program starts with no
# file; the probe first opens its menu again and again for a while (the
# baseline); then a second start hands the five files over and the probe
# goes on while they are read and developed. The longest wait while opening
# must stay within 300 ms.
#
#   bench/tools/menu_latency.sh <build-folder> [seconds] [baseline-seconds]
#
# Needs xvfb-run. Works in a temporary home of its own. With SHOT set to a
# file name, a picture of the screen is taken at the end. Prints the load
# average of the machine before and after: on a loaded machine the figures
# hold the waits for a processor, which the probe tells apart for the
# program's user-interface thread.
set -e
build=$(cd "$1" && pwd)
seconds=${2:-30}
baseline=${3:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in 1 2 3 4 5; do
  "$build/tests/fixtures/rawfixture" --size 6000x4000 --seed $i "$work/big$i.VZK" >/dev/null
done
cat > "$work/run.sh" <<INNER
#!/bin/sh
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/home/run
# On the X server, whatever platform the caller's environment names.
unset QT_QPA_PLATFORM
mkdir -p \$XDG_RUNTIME_DIR && chmod 700 \$XDG_RUNTIME_DIR
"$build/tessaro/tessaro" &
pid=\$!
echo "--- baseline: no file opening"
"$build/bench/menu_latency_probe" tessaro $baseline 1000000 f \$pid > $work/baseline.txt
tail -n 2 $work/baseline.txt
echo "--- five 24 MP files handed over"
"$build/tessaro/tessaro" $work/big1.VZK $work/big2.VZK $work/big3.VZK $work/big4.VZK $work/big5.VZK
"$build/bench/menu_latency_probe" tessaro $seconds 300 f \$pid > $work/opening.txt
rc=\$?
cat $work/opening.txt
# SHOT=<file.png>: a picture of the screen at the end (ImageMagick).
[ -n "\$SHOT" ] && import -window root "\$SHOT"
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
base=\$(sed -n 's/.*median \([0-9.]*\) ms, longest [0-9.]* ms, longest after the first \([0-9.]*\) ms.*/\1 \2/p' $work/baseline.txt)
open=\$(sed -n 's/.*median \([0-9.]*\) ms, longest \([0-9.]*\) ms.*/\1 \2/p' $work/opening.txt)
echo "\$base \$open" | awk '{ printf "baseline (the menu made) median %.1f ms, longest %.1f ms; while opening median %.1f ms, longest %.1f ms (%.1f x the baseline longest)\n", \$1, \$2, \$3, \$4, (\$2 > 0 ? \$4 / \$2 : 0) }'
exit \$rc
INNER
chmod +x "$work/run.sh"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
set +e
xvfb-run -a -s "-screen 0 1600x1000x24" "$work/run.sh"
rc=$?
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $rc
