#!/usr/bin/env bash
# The foundation (app/core) includes nothing from the subsystems built on it,
# and logic (qem_app) never includes a Widgets header. Prints every offending
# line and fails when there is one.
set -u
app=${1:?usage: check_layers.sh APP_DIR}
status=0

# Every quoted include in app/core must name a file of app/core itself.
while IFS= read -r hit; do
  file=${hit%%:*}
  included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:*:}")
  if [[ $included == */* ]]; then
    [[ $included == core/* && -f "$app/$included" ]] && continue
  else
    [[ -f "$(dirname "$file")/$included" ]] && continue
  fi
  echo "app/core reaches outside the foundation: ${hit#"$app"/}"
  status=1
done < <(grep -rnE '^\s*#\s*include\s+"' "$app/core")

# Logic folders (everything except ui/ folders and the shared app/ui) stay free of Widgets.
while IFS= read -r hit; do
  echo "logic includes a Widgets header: ${hit#"$app"/}"
  status=1
done < <(find "$app" -path "$app/ui" -prune -o -path '*/ui' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
           xargs -0 grep -nE '^\s*#\s*include\s+<(QtWidgets/|QWidget|QApplication|QDialog|QLabel|QPushButton|QMainWindow|QLayout|QVBoxLayout|QHBoxLayout|QGridLayout)' 2>/dev/null)

exit $status
