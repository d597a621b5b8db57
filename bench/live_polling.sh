#!/usr/bin/env bash
# Signal updates per second of `qem_diag live` against the simulated flex-fuel
# car on CAN, at 20 and 50 ms of ECU latency, with grouped requests (six PIDs
# a request, the default) and without (the setting multiPid off), over a line
# at 115200 baud (each byte takes its time, as on a real adapter) and over an
# instant one (the simulator's --no-wire-time). Beside each figure, the
# physical limit: 1 / (latency + wire time of a single exchange) for single
# requests, 6 / (latency + wire time of a six-PID exchange) for grouped ones.
# Every value the grouped runs show must be one the single-request run showed
# for the same car: the car's state does not change, so each signal has exactly
# one value. Exits 1 when they differ, or when a grouped run did not group.
#
#   bench/live_polling.sh [SECONDS]      # per run, default 10; needs a build: scripts/build
#
# QEM_BUILD_DIR names another build folder. The figures are dominated by the
# latency, not the CPU, but a busy machine still lowers them: the load average
# is printed with them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QEM_BUILD_DIR:-$root/build}"
seconds="${1:-10}"

sim="$build/tests/support/elm327_sim/elm327_sim"
diag="$build/tools/qem_diag/qem_diag"
for program in "$sim" "$diag"; do
  [ -x "$program" ] || { echo "live_polling: $program is missing (run scripts/build)" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
cleanup() {
  stop_sim
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

export LIBSERIALPORT_PATH="$build/tests/support/fake_serialport/lib"
export QEM_FAKE_SERIAL_PORTS="$work/ports.json"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
unset XDG_DOCUMENTS_DIR
data="$HOME/Documents/QEM Zezidevevav"
mkdir -p "$data"

# One run: a fresh simulator at LATENCY ms (with the extra simulator flags of
# WIRE), qem_diag live with multiPid GROUPED for the given seconds; its output
# goes to NAME.live, its journal to NAME.journal.
run() {
  local name=$1 latency=$2 grouped=$3 wire=$4
  # shellcheck disable=SC2086 # $wire is empty or one flag
  "$sim" --scenario "$root/tests/support/elm327_sim/scenarios/flex_fuel_can11.json" \
    --ecu-latency "$latency" --search-time 30 $wire >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
  done
  local pty
  pty=$(head -n 1 "$work/sim.out")
  if [ -z "$pty" ]; then
    echo "live_polling: the simulator did not start" >&2
    cat "$work/sim.err" >&2
    kill -0 "$sim_pid" 2>/dev/null || { wait "$sim_pid" || echo "(it ended with status $?)" >&2; sim_pid=""; }
    exit 1
  fi
  printf '{"ports": [{"name": "COM9", "path": "%s", "description": "USB Serial Port", "transport": "usb"}]}\n' \
    "$pty" >"$work/ports.json"
  printf '{"language": "en", "multiPid": %s}\n' "$grouped" >"$data/reglages.json"
  "$diag" live --port COM9 --seconds "$seconds" --lang en >"$work/$name.live" 2>"$work/$name.err" || {
    echo "live_polling: qem_diag live failed ($name)" >&2
    cat "$work/$name.err" >&2
    exit 1
  }
  cp "$data/connexion_obd.txt" "$work/$name.journal"
  stop_sim
}

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
for latency in 20 50; do
  run "single_wire_$latency" "$latency" false ""
  run "grouped_wire_$latency" "$latency" true ""
  run "single_instant_$latency" "$latency" false --no-wire-time
  run "grouped_instant_$latency" "$latency" true --no-wire-time
done
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg)

python3 - "$work" "$seconds" "$load_before" "$load_after" "$(nproc)" <<'EOF'
import json
import sys

work, seconds, load_before, load_after, cores = sys.argv[1:]

def read(name):
    values = {}  # signal -> set of values shown
    summary = None
    for line in open(f"{work}/{name}.live"):
        record = json.loads(line)
        if "summary" in record:
            summary = record["summary"]
            continue
        for key, value in record.items():
            if key != "t":
                values.setdefault(key, set()).add(value)
    updates = sum(summary["updates"].values())
    return updates / summary["seconds"], values

# Bytes on the line, spaces and echo off: a single exchange is "010C1" CR and
# "410C1AF8" CR CR ">" (17 bytes), or 15 for a one-byte PID: 16 on average; a
# six-PID one (two 2-byte PIDs, four 1-byte ones) is the 16-byte request and a
# 55-byte answer of three frames with its byte count. 8N1: ten bits a byte.
BAUD = 115200
BYTE_MS = 10 * 1000 / BAUD
SINGLE_MS = 16 * BYTE_MS
GROUPED_MS = (16 + 55) * BYTE_MS

print(f"qem_diag live on the simulated flex-fuel car (CAN 11-bit), {seconds} s a run")
print(f"load average {load_before} before, {load_after} after, on {cores} cores")
print(f"wire time at {BAUD} baud: {SINGLE_MS:.2f} ms a single exchange, {GROUPED_MS:.2f} ms a six-PID one")
print(f"{'line':<8} {'latency':>7} {'single/s':>9} {'limit':>7} {'grouped/s':>10} {'limit':>7} "
      f"{'of limit':>9} {'grouped/single':>15}")
failed = False
for wire, wire_ms, grouped_wire_ms in (("wire", SINGLE_MS, GROUPED_MS), ("instant", 0, 0)):
    for latency in (20, 50):
        single, single_values = read(f"single_{wire}_{latency}")
        grouped, grouped_values = read(f"grouped_{wire}_{latency}")
        single_limit = 1000 / (latency + wire_ms)
        grouped_limit = 6 * 1000 / (latency + grouped_wire_ms)
        print(f"{wire:<8} {latency:>4} ms {single:>9.1f} {single_limit:>7.1f} {grouped:>10.1f} "
              f"{grouped_limit:>7.1f} {grouped / grouped_limit:>9.2f} {grouped / single:>14.2f}x")
        journal = open(f"{work}/grouped_{wire}_{latency}.journal", encoding="utf-8").read()
        if "-- requêtes groupées : " not in journal or "abandonnées" in journal:
            print(f"FAILED: the grouped run at {latency} ms ({wire}) did not keep to grouped requests")
            failed = True
        for signal in sorted(set(grouped_values) | set(single_values)):
            a, b = single_values.get(signal), grouped_values.get(signal)
            if a is None or b is None:
                # A run too short for a whole turn of the slow signals.
                print(f"note: {signal} at {latency} ms ({wire}) came in one run only: give more seconds")
            elif a != b:
                print(f"FAILED: {signal} at {latency} ms ({wire}): single {sorted(a)}, grouped {sorted(b)}")
                failed = True
            elif len(a) != 1:
                print(f"FAILED: {signal} changed value at {latency} ms ({wire}) although the car did not")
                failed = True
print("FAILED" if failed else "OK: every signal shows the same value grouped or not")
sys.exit(1 if failed else 0)
EOF
