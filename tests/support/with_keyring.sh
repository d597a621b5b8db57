#!/bin/sh
# Runs a test program inside a private D-Bus session where gnome-keyring serves
# the Secret Service, unlocked, with its keyring in a throw-away folder; the
# test then finds QEM_TEST_KEYRING=1. Where either tool is missing, or the
# keyring cannot start, the test runs as it is and tests the private-file
# fallback instead (it says so).
if [ -z "$QEM_KEYRING_SESSION" ] && command -v dbus-run-session >/dev/null 2>&1 &&
  command -v gnome-keyring-daemon >/dev/null 2>&1; then
  QEM_KEYRING_SESSION=1 exec dbus-run-session -- "$0" "$@" 2>&1
fi
if [ -n "$QEM_KEYRING_SESSION" ]; then
  keyring_home=$(mktemp -d)
  trap 'rm -rf "$keyring_home"' EXIT
  mkdir -p "$keyring_home/run" && chmod 700 "$keyring_home/run"
  if printf 'qem-test-keyring' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/share" \
    XDG_RUNTIME_DIR="$keyring_home/run" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    export QEM_TEST_KEYRING=1
  fi
fi
"$@"
status=$?
exit $status
