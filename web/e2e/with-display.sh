#!/usr/bin/env bash
# Runs a command on a private virtual display and a private session bus: Xvfb picks a free
# display number itself (-displayfd), so several test files can run at the same time without
# racing for one; dbus-run-session gives the command a bus of its own and ends it afterwards,
# so no window autolaunches a bus (or an accessibility bus) that outlives the run. The bus
# listens in a folder of the run's (session-bus.conf), removed at the end with whatever socket
# a killed bus left there.
set -euo pipefail
number_file=$(mktemp)
bus_dir=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$number_file" "$bus_dir"' EXIT
# QT_XVFB_SCREEN: the screen's size and depth, larger than the window unless a test says otherwise.
Xvfb -displayfd 3 -screen 0 "${QT_XVFB_SCREEN:-1600x1000x24}" -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$number_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "with-display: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$number_file" ] || { echo "with-display: Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$number_file")"
# The display is named once its sockets exist; wait until it answers a client as well, as
# windows started at once on a loaded machine were refused.
for _ in $(seq 1 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.05
done
XDG_RUNTIME_DIR=$bus_dir dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$@"
