#!/usr/bin/env bash
# Starts the application; without a display it runs under a virtual X server.
set -euo pipefail
build_dir=$1; shift
app="$build_dir/host/shell/quorix-telu"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-app: no display found, starting the application under Xvfb"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
fi
exec "$app" "$@"
