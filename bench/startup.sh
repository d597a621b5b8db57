#!/usr/bin/env bash
# Start-up time: from the launch of the process to its first painted frame,
# the median of ten starts (after one start not counted, which also writes the
# first settings), and the part of it from the start of main:
#     bench/startup.sh [RUNS] [offscreen|x11] [ARGS...]
# x11 runs every start under one virtual X server. ARGS go to the program
# (default --demo).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QEM_BUILD_DIR:-$root/build}"

# One line per counted start: milliseconds from launch, and from main.
if [ "${1:-}" = --starts ]; then
  runs=$2
  shift 2
  for i in $(seq 0 "$runs"); do
    launched=$EPOCHREALTIME
    line=$("$build/host/qem_obd" "$@" --quit-after-first-frame 2>/dev/null | grep '^first frame:')
    # "first frame: N ms after main, at T"
    main=${line#first frame: }
    main=${main%% ms*}
    at=${line##* at }
    [ "$i" -eq 0 ] && continue
    awk -v at="$at" -v l="$launched" -v m="$main" 'BEGIN { printf "%.1f %d\n", at - l * 1000, m }'
  done
  exit 0
fi

runs=${1:-10}
platform=${2:-offscreen}
shift $(($# > 2 ? 2 : $#))
[ $# -gt 0 ] || set -- --demo
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents"
fonts="${QEM_FONTS_DIR:-$HOME/.cache/qem-zoro/fonts}"
export HOME="$home" QEM_FONTS_DIR="$fonts"

if [ "$platform" = x11 ]; then
  results=$(xvfb-run -a -s "-screen 0 2000x1200x24" "$0" --starts "$runs" "$@")
else
  results=$(QT_QPA_PLATFORM=offscreen "$0" --starts "$runs" "$@")
fi
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f", v[int((NR + 1) / 2)] }'; }
total=$(echo "$results" | awk '{ print $1 }' | median)
main=$(echo "$results" | awk '{ print $2 }' | median)
low=$(echo "$results" | awk '{ print $1 }' | sort -n | head -1)
high=$(echo "$results" | awk '{ print $1 }' | sort -n | tail -1)
echo "start to first frame ($platform, $runs starts): median $total ms (min $low, max $high); from main: median $main ms"
