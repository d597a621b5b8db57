#!/usr/bin/env bash
# Soak of the live link: `qem_diag live` against the simulated adapter in a
# hostile mode for MINUTES (default 10): noise bytes (NUL, FF), late prompts
# (some after the link's time-out, so that its ATI stops the reply: STOPPED),
# BUFFER FULL and lost lines, each now and then. Prints the updates per second,
# the faults the simulator put on the line, and how soon values came again
# after each of them. Fails when the link broke down (qem_diag ended in error),
# or when values stopped coming for longer than RECOVERY_LIMIT seconds after a
# fault.
#
#   bench/soak_live.sh [MINUTES] [MODE]  # needs a build: scripts/build
#
# MODE (default hostile) picks the adapter's faults instead, the clones users own:
#   hostile     the faults above
#   echo        an echo that stays on after ATE0
#   chatter     Bluetooth module status lines (+CONNECTING<<…, CONNECT OK) in and between replies
#   duplicates  CAN frames delivered twice and the previous answer inside the next reply
#   can29       four modules on 29-bit CAN, the engine answering from 18DAF111
#   kline       a KWP car the automatic search gives up on (BUS INIT: ...ERROR)
#   stall       a two-second stall every 40 answers
#   bluetooth   a 60 ms Bluetooth round trip
#   reset       a warm start that reboots the Bluetooth module: the port goes for 3 s
#
# QEM_BUILD_DIR names another build folder; SOAK_SEED fixes the simulator's
# random faults.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QEM_BUILD_DIR:-$root/build}"
minutes="${1:-10}"
mode="${2:-hostile}"
recovery_limit="${RECOVERY_LIMIT:-10}"
seed="${SOAK_SEED:-$RANDOM}"

sim="$build/tests/support/elm327_sim/elm327_sim"
diag="$build/tools/qem_diag/qem_diag"
for program in "$sim" "$diag"; do
  [ -x "$program" ] || { echo "soak: $program is missing (run scripts/build)" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The adapter: a flex-fuel car on CAN, with the faults of cheap clones. In the
# hostile mode the link's PID time-out is 1.5 s: late prompts from 1.55 to
# 2.5 s come either while the link waits for them or after, when its ATI stops
# the reply.
scenario="$root/tests/support/elm327_sim/scenarios/flex_fuel_can11.json"
port_path=""
case "$mode" in
  hostile)
    faults=(--noise 0.02 --set 'late_prompt_ms=[1550,2500]' --late-prompt-rate 0.005
            --buffer-full 0.005 --lost-line 0.005) ;;
  echo) faults=(--echo-stuck) ;;
  chatter) faults=(--bt-chatter 0.05) ;;
  duplicates) faults=(--duplicate-frames 0.05 --stale-answers 0.05) ;;
  can29)
    scenario="$work/can29_four.json"
    cat >"$scenario" <<'JSON'
{"protocol": "7", "baud": 38400, "ecus": [
  {"id": "18DAF111", "pids": {"0C": "0FA0", "0D": "28", "05": "7B", "0F": "44", "06": "84", "07": "8D",
                              "11": "33", "52": "C8"}, "stored_dtcs": ["P0299"], "vin": "WVWZZZ1KZAW000001"},
  {"id": "18DAF118", "pids": {"0D": "28"}, "stored_dtcs": ["P0700"], "mil": false},
  {"id": "18DAF128", "pids": {"0D": "28"}, "stored_dtcs": ["C0035"], "mil": false},
  {"id": "18DAF140", "stored_dtcs": ["B1000"], "mil": false}]}
JSON
    faults=() ;;
  kline)
    scenario="$root/tests/support/elm327_sim/scenarios/kwp_car.json"
    faults=(--auto-kline-fails) ;;
  stall) faults=(--stall-every 40 --stall-ms 2000) ;;
  bluetooth) faults=(--latency 60) ;;
  reset)
    port_path="$work/rfcomm0"
    faults=(--reset-drop 3000 --link "$port_path") ;;
  *) echo "soak: unknown mode $mode" >&2; exit 2 ;;
esac
"$sim" --scenario "$scenario" "${faults[@]}" --seed "$seed" --report-faults \
  >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.1
done
pty=$(head -n 1 "$work/sim.out")
[ -n "$pty" ] || { echo "soak: the simulator did not start" >&2; cat "$work/sim.err" >&2; exit 1; }
# The reset mode's port is the link that follows the terminal coming back, as /dev/rfcomm0 does.
[ -n "$port_path" ] && pty="$port_path"

printf '{"ports": [{"name": "COM9", "path": "%s", "description": "USB Serial Port", "transport": "usb"}]}\n' \
  "$pty" >"$work/ports.json"
export LIBSERIALPORT_PATH="$build/tests/support/fake_serialport/lib"
export QEM_FAKE_SERIAL_PORTS="$work/ports.json"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

echo "soak: ${minutes} min of qem_diag live on $pty, mode $mode (simulator seed $seed)" >&2
start=$EPOCHREALTIME
status=0
# Each line of values gets the wall-clock time it arrived, to compare with the faults'.
"$diag" live --port COM9 --seconds "$((minutes * 60))" --lang en 2>"$work/diag.err" |
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$work/live.txt" ||
  status=$?
end=$EPOCHREALTIME

python3 - "$work/live.txt" "$work/sim.err" "$start" "$end" "$recovery_limit" "$status" "$mode" <<'EOF'
import json
import statistics
import sys

live_path, faults_path, start, end, limit, status, mode = sys.argv[1:]
start, end, limit, status = float(start), float(end), float(limit), int(status)

arrivals = []  # wall-clock seconds of each line of values
summary = None
for line in open(live_path):
    stamp, _, text = line.partition(" ")
    record = json.loads(text)
    if "summary" in record:
        summary = record["summary"]
    else:
        arrivals.append(float(stamp))

faults = []  # (seconds, kind)
for line in open(faults_path):
    words = line.split()
    if len(words) == 4 and words[1] == "fault":
        faults.append((int(words[3]) / 1000.0, words[2]))

kinds = {}
for _, kind in faults:
    kinds[kind] = kinds.get(kind, 0) + 1

# How long after each fault the next values came; a fault in the last moments
# of the run may have none to wait for.
recoveries, unanswered = [], []
for at, kind in faults:
    later = [t for t in arrivals if t > at]
    if later:
        recoveries.append(later[0] - at)
    elif end - at > limit:
        unanswered.append((at - start, kind))

gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
print(f"mode                {mode}")
print(f"duration            {end - start:.0f} s")
if summary:
    updates = sum(summary["updates"].values())
    rates = summary["per_second"]
    print(f"updates             {updates} ({updates / summary['seconds']:.1f} per second, "
          f"rpm {rates.get('rpm', 0)}/s, speed {rates.get('speed', 0)}/s)")
print(f"lines of values     {len(arrivals)}")
print(f"faults injected     {len(faults)} " + ", ".join(f"{k} {n}" for k, n in sorted(kinds.items())))
if recoveries:
    print(f"values again after  median {statistics.median(recoveries) * 1000:.0f} ms, "
          f"max {max(recoveries) * 1000:.0f} ms")
if gaps:
    print(f"longest silence     {max(gaps) * 1000:.0f} ms")
failed = False
if status != 0 or summary is None:
    print("FAILED: qem_diag live ended in error (link lost?)")
    failed = True
if unanswered:
    print(f"FAILED: no values after {len(unanswered)} fault(s), first at {unanswered[0][0]:.0f} s "
          f"({unanswered[0][1]})")
    failed = True
if recoveries and max(recoveries) > limit:
    print(f"FAILED: values took more than {limit:.0f} s to come back after a fault")
    failed = True
print("FAILED" if failed else "OK: no crash, no stuck link, values came back after every fault")
sys.exit(1 if failed else 0)
EOF
