#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs
# from an unrelated folder, as a user would: they must need nothing from the
# source or build tree (fonts, icons, libraries).
# usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "check_install: $*" >&2; exit 1; }
for f in bin/qem_obd bin/qem_diag share/applications/fr.qem.zoro.desktop share/metainfo/fr.qem.zoro.metainfo.xml \
    share/mime/packages/fr.qem.zoro.xml \
    share/icons/hicolor/48x48/apps/fr.qem.zoro.png share/icons/hicolor/256x256/apps/fr.qem.zoro.png \
    share/icons/hicolor/scalable/apps/fr.qem.zoro.svg share/man/man1/qem_obd.1.gz share/doc/qem-zoro/copyright; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done

# A fresh user elsewhere: its own home, no font folder, the system libserialport.
home="$work/home"
mkdir -p "$home/Documents" "$work/elsewhere"
cd "$work/elsewhere"
unset QEM_FONTS_DIR LIBSERIALPORT_PATH QEM_FAKE_SERIAL_PORTS
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qem.*.debug=false"

"$prefix/bin/qem_obd" --demo --window-size 1280x720 --screenshot shot.png 2>"$work/obd.err" ||
  { cat "$work/obd.err" >&2; fail "the installed qem_obd failed"; }
[ -s shot.png ] || fail "no screenshot"
if grep -q "fonts not found" "$work/obd.err"; then
  cat "$work/obd.err" >&2
  fail "the installed qem_obd did not find its fonts"
fi

# The desktop entry opens logs of the MIME type the package installs.
grep -qx 'MimeType=application/x-qemlog;' "$prefix/share/applications/fr.qem.zoro.desktop" ||
  fail "the desktop entry does not name the logs' MIME type"
grep -q 'type="application/x-qemlog"' "$prefix/share/mime/packages/fr.qem.zoro.xml" ||
  fail "the MIME type of the logs is not installed"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/fr.qem.zoro.desktop" || fail "the desktop entry is not valid"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$prefix/share/mime/packages/fr.qem.zoro.xml" || fail "the MIME file is not valid XML"
fi

"$prefix/bin/qem_diag" ports >"$work/ports.json" 2>"$work/diag.err" ||
  { cat "$work/diag.err" >&2; fail "the installed qem_diag cannot list ports (libserialport)"; }
"$prefix/bin/qem_diag" info --demo >"$work/info.json" 2>>"$work/diag.err" ||
  { cat "$work/diag.err" >&2; fail "the installed qem_diag failed on the demo"; }
grep -q '"vin"' "$work/info.json" || fail "qem_diag info --demo printed no VIN"
echo "check_install: installed into a temporary prefix; qem_obd and qem_diag run from elsewhere with their fonts"
