#!/usr/bin/env bash
# GET /api/lan/state of the 2 MiB sample document against nginx serving the same bytes as a
# static file, both on 127.0.0.1, like for like: as many nginx workers as the LAN server has
# threads, sendfile on both sides, no compression on either (wrk asks for none; the check below
# fails if a reply carries any), connections kept for the whole run on both (nginx would close
# each one after 1,000 requests), nginx's open file kept between requests. The two take turns
# in the same minutes, the first one changing every round (A B B A ...), with many connections
# (wrk with as many threads as the machine has cores) and then one. Prints for each side the min
# / median / max of the rates, mean latencies and server CPU per request, the ratio of each
# LAN run to the nginx run beside it (min / median / max), the load average at each run and
# the document's size.
# On a busy machine the rates move with the other work from one run to the next (twofold within
# a minute at a load of 40 on 8 cores): read each ratio beside the load it was measured at, and
# the CPU time per request beside it.
# Leaves out: the network (loopback only) and TLS (neither serves it).
# Usage: state_vs_nginx.sh <lan_bench_server binary> [duration] [connections] [rounds]
set -euo pipefail
server_bin=$1
duration=${2:-3s}
connections=${3:-64}
rounds=${4:-6}
cores=$(nproc)
# The LAN server's threads (HttpServerOptions' default).
workers=$((cores < 2 ? 2 : cores))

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
worker_processes $workers;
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
  tcp_nodelay on;
  gzip off;
  keepalive_requests 1000000;
  open_file_cache max=16;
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

lan_url="http://127.0.0.1:$lan_port/api/lan/state"
nginx_url="http://127.0.0.1:$nginx_port/state.json"
# Both answer the same bytes, uncompressed, on a kept connection.
curl -sf -D "$work/lan.head" -H "Authorization: Bearer $token" "$lan_url" -o "$work/lan.json"
curl -sf -D "$work/nginx.head" "$nginx_url" -o "$work/nginx.json"
cmp -s "$work/lan.json" "$work/www/state.json" || { echo "replies differ" >&2; exit 1; }
cmp -s "$work/nginx.json" "$work/www/state.json" || { echo "nginx's reply differs" >&2; exit 1; }
for who in lan nginx; do
  if grep -qi '^content-encoding:' "$work/$who.head" || grep -qi '^connection: *close' "$work/$who.head"; then
    echo "$who's reply is compressed or closes its connection" >&2
    exit 1
  fi
done
size=$(stat -c %s "$work/lan.json")

# The CPU time (user and system, in clock ticks) the processes named have used so far.
cpu_ticks() {
  local total=0 pid
  for pid in "$@"; do total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0))); done
  echo "$total"
}
ticks_per_second=$(getconf CLK_TCK)

# One wrk run: "<requests/s> <mean latency in ms> <errors> <server CPU ms per request> <load>";
# errors are socket errors and replies other than 2xx or 3xx; the load is the one-minute load
# average as the run starts. The server's processes are named by the variable given first.
wrk_once() {
  local pids=$1 conns=$2 url=$3 before after load
  shift 3
  load=$(cut -d' ' -f1 /proc/loadavg)
  before=$(cpu_ticks ${!pids})
  wrk -t"$((cores < conns ? cores : conns))" -c"$conns" -d"$duration" "$@" "$url" >"$work/wrk.out"
  after=$(cpu_ticks ${!pids})
  awk -v ticks=$((after - before)) -v hz="$ticks_per_second" -v load="$load" '
    /requests in/ {requests = $1}
    /Requests\/sec/ {rate = $2}
    /^ +Latency/ {lat = $2; if (lat ~ /us$/) lat = lat / 1000; else if (lat ~ /ms$/) lat = lat + 0; else lat = lat * 1000}
    /Socket errors/ {gsub(",", ""); errors += $4 + $6 + $8 + $10}
    /Non-2xx/ {errors += $NF}
    END {printf "%s %.3f %d %.3f %s\n", rate, lat, errors + 0, requests ? ticks * 1000 / hz / requests : 0, load}' "$work/wrk.out"
}
spread() {
  sort -g | awk '{v[NR] = $1} END {printf "min %s / median %s / max %s", v[1], v[int((NR + 1) / 2)], v[NR]}'
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
column() { cut -d' ' -f"$1" "$work/$2.runs"; }
# Each LAN run's figure over the nginx run of the same round.
paired_ratios() {
  paste -d' ' <(column "$1" lan) <(column "$1" nginx) | awk '{printf "%.2f\n", $1 / $2}'
}

lan_run() { wrk_once lan_pids "$1" "$lan_url" -H "Authorization: Bearer $token" >>"$work/lan.runs"; }
nginx_run() { wrk_once nginx_pids "$1" "$nginx_url" >>"$work/nginx.runs"; }

lan_pids=$lan_pid
nginx_pids="$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"
echo "GET of a $size-byte document (same bytes, uncompressed) on 127.0.0.1, wrk -d$duration, $rounds runs each, taking turns"
echo "LAN server threads $workers, nginx workers $workers (sendfile, open file kept, connections kept)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
for conns in "$connections" 1; do
  : >"$work/lan.runs"
  : >"$work/nginx.runs"
  for round in $(seq "$rounds"); do
    if ((round % 4 == 1 || round % 4 == 0)); then
      lan_run "$conns"
      nginx_run "$conns"
    else
      nginx_run "$conns"
      lan_run "$conns"
    fi
  done
  echo " $conns connection(s), $((cores < conns ? cores : conns)) wrk thread(s):"
  for who in lan nginx; do
    printf '  %-6s requests/s %s; mean latency (ms) %s; server CPU per request (ms) %s; errors %s\n' "$who" \
      "$(column 1 "$who" | spread)" "$(column 2 "$who" | spread)" "$(column 4 "$who" | spread)" \
      "$(column 3 "$who" | paste -sd+ | bc)"
  done
  echo "  LAN/nginx, each run over the one beside it: rate $(paired_ratios 1 | spread);" \
    "CPU per request $(paired_ratios 4 | spread)"
  echo "  load average (1 min) as the runs started: $(cat <(column 5 lan) <(column 5 nginx) | spread)"
  awk -v a="$(column 1 lan | median)" -v b="$(column 1 nginx | median)" \
    -v c="$(column 2 lan | median)" -v d="$(column 2 nginx | median)" \
    'BEGIN { printf "  LAN/nginx medians: rate %.2f (goal at least 1.0 with many connections), latency %.2f (goal at most 1.2 with one)\n", a / b, c / d }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
