#!/usr/bin/env bash
# Memory of the demo over a long run, under a virtual X server, the advanced
# dashboard on screen: bench/demo_heap.sh [MINUTES] [WIDTHxHEIGHT] [STEP_SECONDS]
# (default 60 minutes at 1920x1080, a reading a minute). Each reading gives
# the heap (the private dirty memory of the program's [heap] and anonymous
# mappings, from /proc/PID/smaps) and the resident size; the end line gives the
# heap's growth per hour between the first reading after start-up and the
# last one: a flat heap grows by no more than its noise.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QEM_BUILD_DIR:-$root/build}"
minutes=${1:-60}
size=${2:-1920x1080}
step=${3:-60}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents/QEM Zezidevevav"
printf '{"simpleMode":false}' > "$home/Documents/QEM Zezidevevav/reglages.json"

export HOME="$home" QEM_FONTS_DIR="${QEM_FONTS_DIR:-/root/.cache/qem-zoro/fonts}"
xvfb-run -a -s "-screen 0 2000x1200x24" "$build/host/qem_obd" --demo --window-size "$size" 2>/dev/null &
runner=$!
sleep 10 # start-up and the first trends filling are not what is measured
pid=$(pgrep -x qem_obd -P "$runner")
# Private dirty KiB of the heap and of anonymous mappings (where malloc puts
# its other arenas and large blocks).
heap() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { anon = ($6 == "" || $6 == "[heap]") }
       anon && /^Private_Dirty:/ { sum += $2 } END { print sum }' "/proc/$pid/smaps"
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
first=$(heap)
echo "minute heap_KiB rss_KiB"
echo "0 $first $(rss)"
readings=$((minutes * 60 / step))
for i in $(seq "$readings"); do
  sleep "$step"
  kill -0 "$pid" 2>/dev/null || { echo "demo_heap: the program ended" >&2; exit 1; }
  echo "$(awk -v s=$((i * step)) 'BEGIN { printf "%.1f", s / 60 }') $(heap) $(rss)"
done
last=$(heap)
kill "$pid"
wait || true
awk -v a="$first" -v b="$last" -v m="$minutes" \
  'BEGIN { printf "heap growth: %.0f KiB over %d min, %.2f MiB an hour\n", b - a, m, (b - a) / 1024 * 60 / m }'
