#!/usr/bin/env bash
# The manual pages, in French and in English, name every command of qem_diag
# (as its own --help lists them) and every environment variable the programs read.
# usage: check_manual_pages.sh SOURCE_ROOT QEM_DIAG
set -euo pipefail
root="$1"
diag="$2"
pages=("$root"/packaging/man/qem_diag.1 "$root"/packaging/man/fr/qem_diag.1)
all_pages=("${pages[@]}" "$root"/packaging/man/qem_obd.1 "$root"/packaging/man/fr/qem_obd.1)
status=0
# The command list of "qem_diag --help": two-space indented words between "Commands:" and "Options:".
commands=$("$diag" --help --lang en | sed -n '/^Commands:/,/^Options:/p' | awk '/^  [a-z]/ {print $1}')
[ -n "$commands" ] || { echo "no command found in qem_diag --help" >&2; exit 1; }
for page in "${pages[@]}"; do
  for command in $commands; do
    grep -q "^\(\.TP\)\?.*\\\\fB$command\\\\fR\|^\.B $command\b\|^\.B $command$" "$page" ||
      { echo "$page: command $command missing" >&2; status=1; }
  done
done
# The variables the programs read, by name, in app/, host/ and tools/.
variables=$(grep -rhoE '"(QEM_[A-Z_]+|LIBSERIALPORT_PATH)"' "$root/app" "$root/host" "$root/tools" |
  tr -d '"' | sort -u)
[ -n "$variables" ] || { echo "no environment variable found in the sources" >&2; exit 1; }
for page in "${all_pages[@]}"; do
  for variable in $variables; do
    grep -q "$variable" "$page" || { echo "$page: variable $variable missing" >&2; status=1; }
  done
done
exit $status
