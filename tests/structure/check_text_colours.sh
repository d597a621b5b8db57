#!/usr/bin/env bash
# Labels are never made in the shapes' grey (theme::dim, about 2.3:1 on a
# panel): quiet text takes theme::dimText. Prints every offending line.
set -u
app=${1:?usage: check_text_colours.sh APP_DIR}
hits=$(grep -rnE '(label|codeui::setColour|[Bb]adge->setColour)\([^;]*theme::dim\b' "$app" --include=*.cpp)
if [ -n "$hits" ]; then
  echo "text in theme::dim (use theme::dimText):"
  echo "$hits"
  exit 1
fi
