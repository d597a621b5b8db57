#!/usr/bin/env bash
# The floor check itself: in a copy of app/, an include planted on each floor
# must fail it when it reaches up or sideways, and pass when it reaches down.
# The untouched copy passes.
set -u
check=${1:?usage: test_check_layers.sh CHECK_LAYERS APP_DIR}
source_app=${2:?usage: test_check_layers.sh CHECK_LAYERS APP_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app="$work/app"
cp -r "$source_app" "$app"
# Drive review may not be written yet: it gets a header so its floor can be planted on.
if [[ ! -d "$app/review" ]]; then
  mkdir -p "$app/review"
  echo '#pragma once' > "$app/review/planted_review.h"
fi
failures=0

# A header of FOLDER (below app/), to be included.
header_of() {
  find "$app/$1" -maxdepth 1 -name '*.h' -printf '%P\n' | sort | head -n 1 | sed "s#^#$1/#"
}

# plant EXPECTED(pass|fail) FOLDER LINE: adds a file with LINE to FOLDER and runs the check.
plant() {
  local expected=$1 folder=$2 line=$3
  local file="$app/$folder/planted_include.cpp"
  if [[ ! -d "$app/$folder" || $line == *'""'* ]]; then
    echo "FAIL nothing to plant: $folder/ $line"
    failures=$((failures + 1))
    return
  fi
  printf '%s\n' "$line" > "$file"
  local output verdict=pass
  output=$("$check" "$app" 2>&1) || verdict=fail
  rm -f "$file"
  if [[ $verdict == "$expected" ]]; then
    echo "ok   $expected: $folder/ $line"
  else
    echo "FAIL $folder/ $line: expected the check to $expected, it did $verdict"
    [[ -z $output ]] || sed 's/^/     /' <<<"$output"
    failures=$((failures + 1))
  fi
}

include_of() { echo "#include \"$(header_of "$1")\""; }

output=$("$check" "$app" 2>&1) || { echo "FAIL the untouched tree fails the check:"; echo "$output"; failures=1; }

# Up one floor, from every floor; across the floor recording and vehicle share.
plant fail core "$(include_of cloud)"
plant fail cloud "$(include_of link)"
plant fail link "$(include_of diagnostics)"
plant fail diagnostics "$(include_of connection)"
plant fail connection "$(include_of recording)"
plant fail connection "$(include_of vehicle)"
plant fail recording "$(include_of vehicle)"
plant fail vehicle "$(include_of recording)"
plant fail recording "$(include_of review)"
plant fail vehicle "$(include_of review)"
plant fail review "$(include_of shell)"
# The report sits above recording and vehicle, below the review.
plant fail recording "$(include_of report)"
plant fail vehicle "$(include_of report)"
plant fail report "$(include_of review)"
plant fail report "$(include_of shell)"
plant fail link '#include "shell/app_controller.h"'
# Logic never sees a screen, its own included, nor Widgets.
plant fail diagnostics "$(include_of diagnostics/ui)"
plant fail core "$(include_of ui)"
plant fail recording '#include <QWidget>'
# Screens sit below the shell's screens and the composition root, and above their own floor's
# screens only.
for folder in cloud connection diagnostics recording vehicle report review; do
  plant fail "$folder/ui" "$(include_of shell/ui)"
  plant fail "$folder/ui" '#include "shell/app_controller.h"'
done
plant fail diagnostics/ui "$(include_of recording/ui)"
# The LOGS tab and the driving-diagnosis card ask the window for the report; they never include its screens.
plant fail recording/ui "$(include_of report/ui)"
plant fail vehicle/ui "$(include_of report/ui)"
plant fail cloud/ui "$(include_of report/ui)"
plant fail report/ui "$(include_of review/ui)"
plant fail recording/ui "$(include_of vehicle/ui)"
plant fail vehicle/ui "$(include_of recording/ui)"
plant fail diagnostics/ui "$(include_of shell)"
# app/ui sits under every screen.
plant fail ui "$(include_of diagnostics)"
plant fail ui "$(include_of cloud/ui)"
# Names that lead nowhere.
plant fail diagnostics '#include "diagnostics/no_such_header.h"'
plant fail diagnostics '#include "no_such_header.h"'

# Downward includes stay allowed.
plant pass shell "$(include_of core)"
plant pass connection "$(include_of diagnostics)"
plant pass review "$(include_of recording)"
plant pass review "$(include_of report)"
plant pass report "$(include_of recording)"
plant pass report/ui "$(include_of recording)"
plant pass review/ui "$(include_of report/ui)"
plant pass recording/ui "$(include_of diagnostics/ui)"
plant pass vehicle/ui "$(include_of connection)"
plant pass diagnostics/ui "$(include_of connection)"
plant pass diagnostics/ui "$(include_of recording)"
plant pass shell/ui "$(include_of vehicle/ui)"
plant pass ui "$(include_of core)"

if ((failures)); then
  echo "$failures case(s) failed"
  exit 1
fi
