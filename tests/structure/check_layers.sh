#!/usr/bin/env bash
# Keeps the floors of app/ (docs/ARCHITECTURE.md): each logic folder includes
# only the floors below it; the ui/ folders sit above all of the logic but the
# shell, keep the floor order among themselves and sit below the shell's
# screens; app/ui sits under every screen; logic never includes a Widgets
# header. Prints every offending line and fails when there is one.
set -u
app=${1:?usage: check_layers.sh APP_DIR}
status=0

# The floor table, lowest first. Folders on one line share a floor and may not
# include each other. A floor that does not exist yet keeps its place.
floors=(
  "core"
  "cloud"
  "link"
  "diagnostics"
  "connection"
  "recording vehicle"
  "report"
  "review"
  "shell"
)
declare -A rank
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do rank[$folder]=$i; done
done

fail() {
  echo "$1"
  status=1
}

# Sets kind and folder to where FILE sits: "logic FOLDER", "ui FOLDER" (a
# FOLDER/ui screen) or "shared" (app/ui).
place_of() {
  local relative=${1#"$app"/}
  local top=${relative%%/*} rest=${relative#*/}
  folder=$top
  if [[ $top == ui ]]; then
    kind=shared
  elif [[ $rest == ui/* ]]; then
    kind=ui
  else
    kind=logic
  fi
}

# Sets reason to why a file at kind/folder may not include INCLUDED (a path below app/); empty when it may.
refusal() {
  local included=$1
  local target=${included%%/*} rest=${included#*/}
  local target_kind=logic
  reason=
  if [[ $target == ui ]]; then
    target_kind=shared
  elif [[ $rest == ui/* ]]; then
    target_kind=ui
  fi
  if [[ -z ${rank[$target]+set} && $target != ui ]]; then
    reason="names no folder of app/"
    return
  fi
  case $kind in
    shared)
      [[ $target_kind == shared || $target == core ]] || reason="app/ui sits under every screen and above core only"
      ;;
    logic)
      if [[ $target_kind != logic ]]; then
        reason="logic includes a screen"
      elif [[ $target != "$folder" ]] && ((rank[$target] >= rank[$folder])); then
        reason="reaches the floor of $target from $folder"
      fi
      ;;
    ui)
      # Screens sit above all of the logic but the composition root; among
      # themselves they keep the floor order.
      if [[ $target_kind == logic && $target == shell && $folder != shell ]]; then
        reason="reaches the composition root from the screens of $folder"
      elif [[ $target_kind == ui && $target != "$folder" ]] && ((rank[$target] >= rank[$folder])); then
        reason="reaches the screens of $target from the screens of $folder"
      fi
      ;;
  esac
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)"'
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  [[ $text =~ $include_pattern ]] || continue
  included=${BASH_REMATCH[1]}
  relative=${file#"$app"/}
  if [[ $included != */* ]]; then
    [[ -f "${file%/*}/$included" ]] || fail "$relative:$line: \"$included\" is not beside it"
    continue
  fi
  if [[ ! -f "$app/$included" ]]; then
    fail "$relative:$line: \"$included\" is no file of app/"
    continue
  fi
  place_of "$file"
  refusal "$included"
  [[ -z $reason ]] || fail "$relative:$line: includes \"$included\": $reason"
done < <(find "$app" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
           xargs -0 grep -nHE '^\s*#\s*include\s+"')

# Logic folders (everything except ui/ folders and the shared app/ui) stay free of Widgets.
while IFS= read -r hit; do
  fail "logic includes a Widgets header: ${hit#"$app"/}"
done < <(find "$app" -path "$app/ui" -prune -o -path '*/ui' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
           xargs -0 grep -nE '^\s*#\s*include\s+<(QtWidgets/|QWidget|QApplication|QDialog|QLabel|QPushButton|QMainWindow|QLayout|QVBoxLayout|QHBoxLayout|QGridLayout)' 2>/dev/null)

exit $status
