#!/usr/bin/env bash
# GET /api/lan/state of a 2 MiB document against nginx serving the same bytes as a static
# file, both on 127.0.0.1, taking turns: three runs each with many connections (wrk with as
# many threads as the machine has cores) and three with one connection. Prints the min /
# median / max of the rates and mean latencies, wrk's error counts, and the ratios of the
# medians. Leaves out: the network (loopback only) and TLS (neither serves it).
# Usage: state_vs_nginx.sh <lan_bench_server binary> [duration] [connections]
set -euo pipefail
server_bin=$1
duration=${2:-5s}
connections=${3:-64}
cores=$(nproc)

work=$(mktemp -d)
cleanup() {
  [ -n "${nginx_pid:-}" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "${lan_pid:-}" ] && { exec 3>&-; wait "$lan_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# The LAN server: its stdin is our fd 3, so closing fd 3 stops it.
mkdir -p "$work/www"
lan_port=$(free_port)
mkfifo "$work/lan.in"
"$server_bin" "$work/www/state.json" "$lan_port" <"$work/lan.in" >"$work/lan.out" &
lan_pid=$!
exec 3>"$work/lan.in"
for _ in $(seq 100); do [ -s "$work/lan.out" ] && break; sleep 0.1; done
read -r _ token <"$work/lan.out"
chmod -R a+rX "$work"  # nginx's workers may run as another user

nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  sendfile on;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    default_type application/json;
  }
}
CONF
/usr/sbin/nginx -e "$work/nginx/error.log" -c "$work/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/state.json" && break; sleep 0.1; done

# Both answer the same bytes.
curl -sf -H "Authorization: Bearer $token" "http://127.0.0.1:$lan_port/api/lan/state" -o "$work/lan.json"
cmp -s "$work/lan.json" "$work/www/state.json" || { echo "replies differ" >&2; exit 1; }
size=$(stat -c %s "$work/lan.json")

# The CPU time (user and system, in clock ticks) the processes named have used so far.
cpu_ticks() {
  local total=0 pid
  for pid in "$@"; do total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0))); done
  echo "$total"
}
ticks_per_second=$(getconf CLK_TCK)

# One wrk run: "<requests/s> <mean latency in ms> <errors> <server CPU ms per request>";
# errors are socket errors and replies other than 2xx or 3xx. The server's processes are
# named by the variable given first.
wrk_once() {
  local pids=$1 conns=$2 url=$3 before after
  shift 3
  before=$(cpu_ticks ${!pids})
  wrk -t"$((cores < conns ? cores : conns))" -c"$conns" -d"$duration" "$@" "$url" >"$work/wrk.out"
  after=$(cpu_ticks ${!pids})
  awk -v ticks=$((after - before)) -v hz="$ticks_per_second" '
    /requests in/ {requests = $1}
    /Requests\/sec/ {rate = $2}
    /^ +Latency/ {lat = $2; if (lat ~ /us$/) lat = lat / 1000; else if (lat ~ /ms$/) lat = lat + 0; else lat = lat * 1000}
    /Socket errors/ {gsub(",", ""); errors += $4 + $6 + $8 + $10}
    /Non-2xx/ {errors += $NF}
    END {printf "%s %.3f %d %.3f\n", rate, lat, errors + 0, requests ? ticks * 1000 / hz / requests : 0}' "$work/wrk.out"
}
spread() { sort -g | awk '{v[NR] = $1} END {printf "min %s / median %s / max %s", v[1], v[2], v[3]}'; }
median() { sort -g | sed -n 2p; }

lan_pids=$lan_pid
nginx_pids="$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"
echo "GET of a $size-byte document on 127.0.0.1, wrk -d$duration, 3 runs each, taking turns"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
for conns in "$connections" 1; do
  : >"$work/lan.runs"
  : >"$work/nginx.runs"
  for _ in 1 2 3; do
    wrk_once lan_pids "$conns" "http://127.0.0.1:$lan_port/api/lan/state" -H "Authorization: Bearer $token" \
      >>"$work/lan.runs"
    wrk_once nginx_pids "$conns" "http://127.0.0.1:$nginx_port/state.json" >>"$work/nginx.runs"
  done
  echo " $conns connection(s), $((cores < conns ? cores : conns)) wrk thread(s):"
  for who in lan nginx; do
    printf '  %-6s requests/s %s; mean latency (ms) %s; server CPU per request (ms) %s; errors %s\n' "$who" \
      "$(cut -d' ' -f1 "$work/$who.runs" | spread)" "$(cut -d' ' -f2 "$work/$who.runs" | spread)" \
      "$(cut -d' ' -f4 "$work/$who.runs" | spread)" "$(cut -d' ' -f3 "$work/$who.runs" | paste -sd+ | bc)"
  done
  lan_rate=$(cut -d' ' -f1 "$work/lan.runs" | median)
  nginx_rate=$(cut -d' ' -f1 "$work/nginx.runs" | median)
  lan_latency=$(cut -d' ' -f2 "$work/lan.runs" | median)
  nginx_latency=$(cut -d' ' -f2 "$work/nginx.runs" | median)
  awk -v a="$lan_rate" -v b="$nginx_rate" -v c="$lan_latency" -v d="$nginx_latency" \
    'BEGIN { printf "  LAN/nginx: rate %.2f (goal at least 1.0 with many connections), latency %.2f (goal at most 1.2 with one)\n", a / b, c / d }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
