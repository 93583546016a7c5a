#!/usr/bin/env bash
# Starts the application with a fresh profile under Xvfb, reports the page's first render
# after process start, then the proportional set size summed over the whole process tree
# (UI, web and network processes) once the idle page has settled.
# Usage: measure-startup-memory.sh <path to quorix-telu> [settle seconds, default 5]
set -euo pipefail
app=$1
settle=${2:-5}
profile=$(mktemp -d)
log=$profile/app.log
# The run gets a process group of its own, so that the application and Xvfb end with it.
trap 'kill -- -"$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; rm -rf "$profile"' EXIT

HOME=$profile XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache XDG_CONFIG_HOME=$profile/config \
  NO_AT_BRIDGE=1 setsid xvfb-run -a -s "-screen 0 1600x1000x24" "$app" >"$log" 2>&1 &
app_pid=$!

for _ in $(seq 1 300); do
  grep -q "first render" "$log" && break
  sleep 0.1
done
grep -o "first render [0-9]* ms after process start" "$log" || { echo "no first render logged"; cat "$log"; exit 1; }
sleep "$settle"

descendants() {
  local pid=$1
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid"); do descendants "$child"; done
}
ui_pid=$(pgrep -f -n -- "^$app" || true)
total=0
for pid in $(descendants "$ui_pid"); do
  [ -r "/proc/$pid/smaps_rollup" ] || continue
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")
  printf '  %-24s %8d kB\n' "$(cat "/proc/$pid/comm")" "$pss"
  total=$((total + pss))
done
printf 'PSS over the process tree: %d kB (%.1f MB)\n' "$total" "$(echo "$total / 1024" | bc -l)"
