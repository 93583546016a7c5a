#!/usr/bin/env bash
# GET /api/lan/state of a 2 MiB document against nginx serving the same bytes as a static
# file, both on 127.0.0.1, one after the other in one run. Prints both rates and their ratio.
# Usage: state_vs_nginx.sh <lan_bench_server binary> [duration] [connections]
set -euo pipefail
server_bin=$1
duration=${2:-5s}
connections=${3:-16}
threads=2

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

rate() { awk '/Requests\/sec/ {print $2}'; }
lan_rate=$(wrk -t$threads -c"$connections" -d"$duration" -H "Authorization: Bearer $token" \
  "http://127.0.0.1:$lan_port/api/lan/state" | rate)
nginx_rate=$(wrk -t$threads -c"$connections" -d"$duration" "http://127.0.0.1:$nginx_port/state.json" | rate)

echo "GET of a $size-byte document, wrk -t$threads -c$connections -d$duration"
echo "  LAN server /api/lan/state: $lan_rate requests/s"
echo "  nginx static file:         $nginx_rate requests/s"
awk -v a="$lan_rate" -v b="$nginx_rate" 'BEGIN { printf "  ratio LAN/nginx:           %.2f\n", a / b }'
