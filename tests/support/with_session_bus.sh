#!/bin/sh
# Runs a test program on a private D-Bus session bus of its own, so that the
# services it stands in for never meet the desktop's. Without dbus-run-session
# the test runs without a session bus (and skips what needs one).
if command -v dbus-run-session >/dev/null 2>&1; then
  exec dbus-run-session -- "$@"
fi
unset DBUS_SESSION_BUS_ADDRESS
exec "$@"
