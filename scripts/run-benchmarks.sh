#!/usr/bin/env bash
# Runs every benchmark. Each measures three times and prints the min / median / max beside its
# comparison: the host's Google Benchmark binaries and wrk scripts (the store beside a bare
# SQLite upsert, the LAN server's GET beside nginx, a phone's PUT until 200 event streams have
# its notice), the window's own (a whole save from the page beside the bare upsert; start-up
# and memory with a stored 1,000-invoice document), and the front end's (vitest bench).
# The host's store and phone benchmarks, the window's save and its start-up and memory, and the
# daily actions in the window also run on the business document two years in (3,000 invoices)
# and at 10,000 (web/e2e/bench/business-document.mjs), each figure beside its size; the window's
# save, start-up and memory, the daily actions and typing an invoice while it autosaves also on the
# heavy business (10,000 invoices of 1 to 40 long lines, about 28 MB).
# Run it on a quiet machine: other work on the same cores moves every figure. Each benchmark is
# headed by the load average at its start; scripts/bench-report.sh prints a figure beside its
# anchor (min / median / max of each, the ratio of medians and the load average).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
heading() { echo "== $1 (load average $(cut -d' ' -f1-3 /proc/loadavg))"; }
# A benchmark that fails is named at the end; the others still run.
failed=()
step() { "$@" || failed+=("$*"); }
build_dir=$(cd "$1" && pwd)
documents=$(mktemp -d)
trap 'rm -rf "$documents"' EXIT
for invoices in 3000 10000; do
  node "$root/web/e2e/bench/business-document.mjs" "$invoices" "$documents/business-$invoices.json"
done
export QT_BENCH_DOCUMENTS="$documents/business-3000.json:$documents/business-10000.json"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for bench in $(find "$build_dir" -name '*_bench' -type f -executable | sort); do
  heading "$bench"
  step "$bench"
done
heading "desktop bundle as embedded: script and styles the page loads before its first paint"
dist=$build_dir/host/shell/web-dist
first_paint=$(grep -oE '(src|href)="/assets/[^"]+\.(js|css)"' "$dist/index.html" | sed -E 's/^(src|href)="\/(.*)"$/\2/')
first_bytes=0
for file in $first_paint; do
  echo "  $file: $(stat -c %s "$dist/$file") bytes"
  first_bytes=$((first_bytes + $(stat -c %s "$dist/$file")))
done
echo "before the first paint: $first_bytes bytes raw (goal at most 385,000)"
for script in "$dist"/assets/*.js; do
  grep -qF "assets/$(basename "$script")" <<<"$first_paint" || echo "  loaded later: $(basename "$script"): $(stat -c %s "$script") bytes"
done
in_web() { (cd "$root/web" && "$@"); }
# A window benchmark: node, in web/, under its own virtual display.
in_window() { (cd "$root/web" && QT_APP_BINARY="$build_dir/host/shell/quorix-telu" e2e/with-display.sh node "$@"); }
heading "window: a whole save from the page"
step in_window e2e/bench/window-save.mjs "$build_dir/host/store/store_bench"
heading "window: start to the painted stored document, and memory"
step "$root/host/shell/tools/measure-startup-memory.sh" "$build_dir/host/shell/quorix-telu"
heading "front-end (vitest bench)"
step in_web npx vitest bench --run
heading "invoice editor in the window (1,000 invoices, 300 clients)"
step in_window e2e/invoice-editor.bench.mjs
heading "invoices screen in the window (5,000 invoices, 1,000 clients)"
step in_window e2e/invoices-screen.bench.mjs
heading "the real window (WebKitWebDriver on a virtual display)"
for script in "$root"/web/e2e/speed/*.mjs; do
  echo "-- $(basename "$script") (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  step in_window "e2e/speed/$(basename "$script")"
done
if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
