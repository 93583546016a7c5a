#!/usr/bin/env bash
# Start-up and idle memory of the real window with a stored document: each run makes a fresh
# profile whose database holds a 1,000-invoice document, starts the application on a private
# Xvfb, waits until the page has loaded the document (it writes it back right after loading,
# which sets the row's time), lets the idle page settle, then sums the proportional set size
# (PSS) of the window, web and network processes and of Xvfb. Three runs; prints each and the
# min / median / max. Run with nothing else using WebKit: PSS splits shared pages between all
# processes that map them, so a second WebKit program makes the figure look smaller.
# Usage: measure-startup-memory.sh <path to quorix-telu> [settle seconds, default 5]
set -euo pipefail
app=$(realpath "$1")
settle=${2:-5}
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'stop_run; rm -rf "$work"' EXIT

node "$root/web/e2e/bench/sample-document.mjs" "$work/document.json"
create_sql="CREATE TABLE IF NOT EXISTS app_state_store (id INTEGER PRIMARY KEY CHECK (id = 1), state_json TEXT NOT NULL, updated_at TEXT NOT NULL)"

descendants() {
  local pid=$1
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid"); do descendants "$child"; done
}
pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

stop_run() {
  [ -n "${app_pid:-}" ] && { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
  [ -n "${xvfb_pid:-}" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  app_pid= xvfb_pid=
}

one_run() {
  local profile=$work/run-$1 db log
  db=$profile/data/com.pelmacori.desktop/pelmacori.db
  log=$profile/app.log
  mkdir -p "$(dirname "$db")"
  sqlite3 "$db" "$create_sql; INSERT INTO app_state_store VALUES (1, CAST(readfile('$work/document.json') AS TEXT), '0')"

  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$profile/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$profile/display" ] && break; sleep 0.05; done
  DISPLAY=":$(head -n 1 "$profile/display")" HOME=$profile XDG_DATA_HOME=$profile/data \
    XDG_CACHE_HOME=$profile/cache XDG_CONFIG_HOME=$profile/config NO_AT_BRIDGE=1 "$app" >"$log" 2>&1 &
  app_pid=$!

  for _ in $(seq 300); do
    [ "$(sqlite3 "$db" "SELECT updated_at FROM app_state_store" 2>/dev/null)" != 0 ] && grep -q "first render" "$log" && break
    sleep 0.1
  done
  local render
  render=$(grep -o "first render [0-9]* ms" "$log" | grep -o "[0-9]*") || { echo "no first render logged"; cat "$log"; exit 1; }
  [ "$(sqlite3 "$db" "SELECT updated_at FROM app_state_store")" != 0 ] || { echo "the page did not load the document"; exit 1; }
  sleep "$settle"

  local total=0 pss
  for pid in $(descendants "$app_pid") "$xvfb_pid"; do
    pss=$(pss_kb "$pid")
    total=$((total + pss))
    printf '    %-22s %7.1f MiB\n' "$(cat "/proc/$pid/comm")" "$(echo "$pss / 1024" | bc -l)" >>"$work/detail-$1"
  done
  stop_run
  echo "$render $(echo "$total / 1024" | bc -l)"
}

: >"$work/runs"
for run in 1 2 3; do
  one_run "$run" >>"$work/runs"
  read -r ms mib < <(tail -n 1 "$work/runs")
  printf 'run %d: first render %d ms after process start; PSS %.1f MiB\n' "$run" "$ms" "$mib"
  cat "$work/detail-$run"
done
spread() { sort -g | awk '{v[NR] = $1} END {printf "min %.1f / median %.1f / max %.1f", v[1], v[2], v[3]}'; }
echo "first render after process start (ms): $(cut -d' ' -f1 "$work/runs" | spread)  (goal under 600)"
echo "PSS, window + web + network + Xvfb (MiB): $(cut -d' ' -f2 "$work/runs" | spread)  (goal at most 190)"
