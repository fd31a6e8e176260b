#!/bin/sh
# A measured run under Xvfb: the converter opens five generated 24 MP files
# from its command line while the probe opens its File menu again and again;
# the longest wait for the menu must stay within 300 ms.
#
#   bench/tools/menu_latency.sh <build-folder> [seconds]
#
# Needs xvfb-run. Works in a temporary home of its own.
set -e
build=$(cd "$1" && pwd)
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in 1 2 3 4 5; do
  "$build/tests/fixtures/rawfixture" --size 6000x4000 --seed $i "$work/big$i.VZK" >/dev/null
done
cat > "$work/run.sh" <<INNER
#!/bin/sh
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/home/run
mkdir -p \$XDG_RUNTIME_DIR && chmod 700 \$XDG_RUNTIME_DIR
"$build/tessaro/tessaro" $work/big1.VZK $work/big2.VZK $work/big3.VZK $work/big4.VZK $work/big5.VZK &
pid=\$!
"$build/bench/menu_latency_probe" tessaro $seconds 300 f
rc=\$?
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
exit \$rc
INNER
chmod +x "$work/run.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" "$work/run.sh"
