#!/usr/bin/env bash
# CPU use of the program running its demo, from /proc/PID/stat, under a
# virtual X server: bench/demo_cpu.sh [simple|advanced] [SECONDS] [WIDTHxHEIGHT]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QEM_BUILD_DIR:-$root/build}"
mode=${1:-advanced}
seconds=${2:-30}
size=${3:-1600x900}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents/QEM Zezidevevav"
simple=false
[ "$mode" = simple ] && simple=true
printf '{"simpleMode":%s}' "$simple" > "$home/Documents/QEM Zezidevevav/reglages.json"

export HOME="$home" QEM_FONTS_DIR="${QEM_FONTS_DIR:-/root/.cache/qem-zoro/fonts}"
xvfb-run -a -s "-screen 0 2000x1200x24" "$build/host/qem_obd" --demo --window-size "$size" 2>/dev/null &
runner=$!
sleep 4 # start-up and the first frames are not what is measured
# This run's program, not another one running on the machine.
pid=$(pgrep -x qem_obd -P "$runner")
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks)
sleep "$seconds"
end=$(ticks)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait || true
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" -v m="$mode" -v z="$size" -v r="$rss" \
  'BEGIN { printf "%s %s: %.1f %% of one core over %d s, RSS %.0f MiB\n", m, z, 100 * t / hz / s, s, r / 1024 }'
