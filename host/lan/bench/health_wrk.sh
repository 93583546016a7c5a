#!/usr/bin/env bash
# Request rates of GET /api/lan/health, GET /api/lan/diagnostics and the companion's fixed
# files with wrk, on 127.0.0.1, and the companion page's size as served (goal: under 150 KB).
# Usage: health_wrk.sh <lan_bench_server binary> [duration] [connections]
set -euo pipefail
server_bin=$1
duration=${2:-5s}
connections=${3:-32}
threads=2

work=$(mktemp -d)
cleanup() {
  [ -n "${lan_pid:-}" ] && { exec 3>&-; wait "$lan_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# The server serves until its stdin (our fd 3) closes; it prints "<port> <token>".
mkfifo "$work/lan.in"
"$server_bin" "$work/reply.json" 0 <"$work/lan.in" >"$work/lan.out" &
lan_pid=$!
exec 3>"$work/lan.in"
for _ in $(seq 100); do [ -s "$work/lan.out" ] && break; sleep 0.1; done
read -r port _ <"$work/lan.out"

page_bytes=$(curl --noproxy '*' -sf "http://127.0.0.1:$port/" | wc -c)
echo "companion page as served: $page_bytes bytes (goal: under 153600)"
echo "wrk -t$threads -c$connections -d$duration on 127.0.0.1"
for path in /api/lan/health /api/lan/diagnostics / /sw.js /manifest.webmanifest /pwa/icon/512.png; do
  curl -sf -o /dev/null "http://127.0.0.1:$port$path" || { echo "$path did not answer" >&2; exit 1; }
  wrk -t$threads -c"$connections" -d"$duration" --latency "http://127.0.0.1:$port$path" |
    awk -v p="$path" '/Requests\/sec/ {rate=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2}
      END {printf "  %-22s %10s requests/s   p50 %s   p99 %s\n", p, rate, p50, p99}'
done
