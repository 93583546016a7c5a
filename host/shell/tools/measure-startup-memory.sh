#!/usr/bin/env bash
# Start-up and idle memory of the real window. Each run makes a fresh profile, starts the
# application on a private virtual display and session bus (with-display.sh: nothing outlives
# the script) once to settle the profile as a user's would be, then again, and reads from the
# page's own log:
#   - the time from the process's start to the frame that shows the stored document in the
#     editor (the page marks the commit that shows it);
#   - the first frame of the page, and when the web process started (the timeline).
# After the page settles it sums the proportional set size (PSS) of the application's process
# tree: the window, web and network processes, without the virtual display. Memory is read
# without sharing with other programs: the libraries the tree links are run from private
# copies, so no other program maps their pages; what the tree still maps from the system's
# files (libraries loaded at run time: GL, GIO modules...) is reported apart, and other WebKit
# programs on the machine are named, as they share those.
# Three runs with none stored, then three with each stored document: the 1,000-invoice,
# 300-client sample, the business two years in (3,000 invoices) and at 10,000, and the heavy
# business (10,000 invoices of 1 to 40 long lines, about 28 MB; web/e2e/bench/business-document.mjs).
# The difference from the empty start is each document's own memory. Prints each run, then the
# min / median / max of each figure beside the document's size, so a reader sees how start-up and
# memory grow. Every start is measured beside its anchor, run by run in the same minutes:
# startup_anchor (built beside the window), a bare WebKitGTK window that loads a static page
# holding the same document and draws its first list with plain DOM.
# On a machine that other work keeps busy, QT_BENCH_NICE=-10 (say) runs the application at that
# scheduling priority, nearer to what a quiet machine gives; the output says so.
# Usage: measure-startup-memory.sh <path to quorix-telu> [settle seconds, default 5]
set -euo pipefail
# shellcheck source=../../../scripts/bench-report.sh
source "$(dirname "$0")/../../../scripts/bench-report.sh"
app=$(realpath "$1")
anchor=$(dirname "$app")/startup_anchor
settle=${2:-5}
root=$(cd "$(dirname "$0")/../../.." && pwd)
if [ -z "${QT_MEASURE_ON_DISPLAY:-}" ]; then
  QT_MEASURE_ON_DISPLAY=1 exec "$root/web/e2e/with-display.sh" "$0" "$app" "$settle"
fi

work=$(mktemp -d)
trap 'stop_run; rm -rf "$work"' EXIT
webkit_dir=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1

# Private copies of every library the window, web and network processes link.
mkdir -p "$work/lib"
ldd "$app" "$webkit_dir/WebKitWebProcess" "$webkit_dir/WebKitNetworkProcess" |
  awk '$2 == "=>" && $3 ~ /^\// {print $3}' | sort -u | while read -r lib; do
  cp -L "$lib" "$work/lib/"
done

node "$root/web/e2e/bench/sample-document.mjs" "$work/document-1000.json"
for invoices in 3000 10000 heavy; do
  node "$root/web/e2e/bench/business-document.mjs" "$invoices" "$work/document-$invoices.json" 2>/dev/null
done
sizes=(1000 3000 10000 heavy)
for size in "${sizes[@]}"; do
  node "$root/web/e2e/bench/startup-anchor-page.mjs" "$work/document-$size.json" "$work/anchor-$size.html"
done
# The store's own layout (64 KiB pages, write-ahead log), so no start converts the file.
create_sql="PRAGMA page_size = 65536; PRAGMA journal_mode = WAL;
  CREATE TABLE IF NOT EXISTS app_state_store (id INTEGER PRIMARY KEY CHECK (id = 1), state_json TEXT NOT NULL,
  updated_at TEXT NOT NULL)"

descendants() {
  local pid=$1
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid"); do descendants "$child"; done
}
# PSS in KiB: all of it, and the part mapped from files outside the private copies.
pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
shared_file_pss_kb() {
  awk -v private="$work/lib/" '
    /^[0-9a-f]+-[0-9a-f]+ / {path = $6; shared = path ~ /^\// && index(path, private) != 1 && path !~ /^\/(dev|memfd|SYSV)/}
    /^Pss:/ && shared {sum += $2}
    END {print sum + 0}' "/proc/$1/smaps" 2>/dev/null || echo 0
}
start_ticks() { awk '{sub(/.*\) /, ""); print $20}' "/proc/$1/stat"; }

other_webkit_processes() {
  local ours=" $* " pid comm
  ps -eo pid=,comm= | while read -r pid comm; do
    case $comm in WebKit*) [[ $ours == *" $pid "* ]] || echo "$pid $comm" ;; esac
  done
}

stop_run() {
  [ -n "${app_pid:-}" ] && { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; }
  app_pid=
}

# Starts the application on a profile and waits until it logs the painted document.
start_app() {
  local profile=$1 log=$2
  LD_LIBRARY_PATH=$work/lib HOME=$profile XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache \
    XDG_CONFIG_HOME=$profile/config NO_AT_BRIDGE=1 ${QT_BENCH_NICE:+nice -n "$QT_BENCH_NICE"} "$app" >"$log" 2>&1 &
  app_pid=$!
  for _ in $(seq 2400); do
    grep -q "document painted" "$log" 2>/dev/null && return
    kill -0 "$app_pid" 2>/dev/null || return
    sleep 0.05
  done
}

# One start of the anchor on the page of that size; prints its painted ms.
anchor_run() {
  local log=$work/anchor.log
  LD_LIBRARY_PATH=$work/lib HOME=$work/anchor-home NO_AT_BRIDGE=1 ${QT_BENCH_NICE:+nice -n "$QT_BENCH_NICE"} \
    "$anchor" "$work/anchor-$1.html" >"$log" 2>&1 &
  app_pid=$!
  for _ in $(seq 2400); do
    grep -q "document painted" "$log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  stop_run
  grep -o "document painted [0-9]* ms" "$log" | grep -o "[0-9]*" || { echo "the anchor logged no painted document" >&2; cat "$log" >&2; exit 1; }
}

# One start with the document of that size (0: none stored; heavy: the heavy business); prints
# "<painted ms> <first render ms> <web process start ms> <tree MiB> <shared-file MiB>".
one_run() {
  local name=$1 invoices=$2 profile db log
  profile=$work/$name
  db=$profile/data/com.pelmacori.desktop/pelmacori.db
  log=$profile/app.log
  mkdir -p "$(dirname "$db")"
  if [ "$invoices" != 0 ]; then
    sqlite3 "$db" "$create_sql; INSERT INTO app_state_store VALUES (1, CAST(readfile('$work/document-$invoices.json') AS TEXT), '0')" >/dev/null
  fi
  # A first start loads the document and leaves what every later start finds: the text as the
  # page writes it and the page's copy in web storage. The second start is measured.
  start_app "$profile" "$profile/priming.log"
  sleep 3
  stop_run
  start_app "$profile" "$log"
  local painted render shown
  painted=$(grep -o "document painted [0-9]* ms" "$log" | grep -o "[0-9]*") || {
    echo "no painted document logged" >&2
    cat "$log" >&2
    exit 1
  }
  shown=$(grep -o "document painted .*([0-9]* invoices" "$log" | grep -o "([0-9]*" | tr -d "(")
  local expected=$invoices
  [ "$invoices" = heavy ] && expected=10000
  [ "$shown" = "$expected" ] || { echo "the page showed $shown invoices, not $expected" >&2; exit 1; }
  render=$(grep -o "first render [0-9]* ms" "$log" | grep -o "[0-9]*")
  sleep "$settle"

  local pids total=0 shared=0 pss web_ms=0 ticks_per_second
  pids=$(descendants "$app_pid")
  ticks_per_second=$(getconf CLK_TCK)
  for pid in $pids; do
    pss=$(pss_kb "$pid")
    total=$((total + pss))
    shared=$((shared + $(shared_file_pss_kb "$pid")))
    printf '    %-22s %7.1f MiB\n' "$(cat "/proc/$pid/comm")" "$(echo "$pss / 1024" | bc -l)" >>"$work/detail-$name"
    if [ "$(cat "/proc/$pid/comm")" = WebKitWebProces ]; then
      web_ms=$(( ($(start_ticks "$pid") - $(start_ticks "$app_pid")) * 1000 / ticks_per_second ))
    fi
  done
  # shellcheck disable=SC2086
  other_webkit_processes $pids >"$work/others-$name"
  stop_run
  echo "$painted $render $web_ms $(echo "$total / 1024" | bc -l) $(echo "$shared / 1024" | bc -l)"
}

spread() { sort -g | awk '{v[NR] = $1} END {printf "min %.1f / median %.1f / max %.1f", v[1], v[2], v[3]}'; }
column() { cut -d' ' -f"$1" "$2" | spread; }

for invoices in 0 "${sizes[@]}"; do
  kind=$invoices
  : >"$work/runs-$kind"
  for run in 1 2 3; do
    one_run "$kind-$run" "$invoices" >>"$work/runs-$kind"
    read -r painted render web mib shared < <(tail -n 1 "$work/runs-$kind")
    printf '%s invoices, run %d: document painted %d ms after process start (first render %d ms, web process started at %d ms);' \
      "$invoices" "$run" "$painted" "$render" "$web"
    printf ' tree PSS %.1f MiB (%.1f MiB of it from system files still shared)\n' "$mib" "$shared"
    cat "$work/detail-$kind-$run"
    if [ "$invoices" != 0 ]; then
      anchor_run "$invoices" >>"$work/anchor-runs-$invoices"
      echo "  anchor, run $run: document painted $(tail -n 1 "$work/anchor-runs-$invoices") ms after process start"
    fi
    if [ -s "$work/others-$kind-$run" ]; then
      echo "    warning: other WebKit processes ran and share the system's files: $(tr '\n' ' ' <"$work/others-$kind-$run")"
    fi
  done
done

echo "Libraries from private copies; 3 runs each"
[ -n "${QT_BENCH_NICE:-}" ] && echo "The application ran at scheduling priority $QT_BENCH_NICE (QT_BENCH_NICE)."
echo "Load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "no document stored: first render (ms) $(column 2 "$work/runs-0"); tree PSS (MiB) $(column 4 "$work/runs-0")"
for invoices in "${sizes[@]}"; do
  document_bytes=$(stat -c %s "$work/document-$invoices.json")
  name="$invoices invoices"
  [ "$invoices" = heavy ] && name="the heavy business (10000 invoices of 1 to 40 lines)"
  echo "stored document of $name, $document_bytes bytes:"
  echo "  process start to the document painted (ms):     $(column 1 "$work/runs-$invoices")"
  [ "$invoices" = heavy ] && echo "    (goal at most 2000 ms)"
  echo "  $(bench_report "process start to the document painted, beside the bare WebKitGTK window" ms \
    "$(cut -d' ' -f1 "$work/runs-$invoices" | tr '\n' ' ')" "startup_anchor" "$(tr '\n' ' ' <"$work/anchor-runs-$invoices")" 1.3)"
  echo "  first render (ms):                              $(column 2 "$work/runs-$invoices")"
  echo "  web process started (ms):                       $(column 3 "$work/runs-$invoices")"
  echo "  tree PSS (MiB):                                 $(column 4 "$work/runs-$invoices")"
  echo "    of it from system files still shared (MiB):   $(column 5 "$work/runs-$invoices")"
  # Runs paired in order of size; the three differences sorted. Then the same without the share
  # of the system's files, which moves with the other programs that map them (other WebKit
  # programs running at the same time give the tree a smaller share), not with the document.
  own_memory() {
    paste -d' ' <(awk "{print $1}" "$work/runs-$invoices" | sort -g) <(awk "{print $1}" "$work/runs-0" | sort -g) |
      awk '{print ($1 - $2) * 1048576 / 1e6}' | sort -g >"$work/differences"
    printf "  %-48s %s  (median %.1f times its text; goal at most 10)\n" "$2" \
      "$(spread <"$work/differences")" "$(echo "$(sort -g "$work/differences" | sed -n 2p) * 1000000 / $document_bytes" | bc -l)"
  }
  own_memory "\$4" "the document's own memory (MB):"
  own_memory "\$4 - \$5" "  without the system files' share (MB):"
done
