#!/usr/bin/env bash
# Runs every benchmark binary the build made (each prints its own figures).
set -euo pipefail
build_dir=$1
for bench in $(find "$build_dir" -name '*_bench' -type f -executable | sort); do
  echo "== $bench"
  "$bench"
done
echo "== front-end (vitest bench)"
(cd "$(dirname "$0")/../web" && npx vitest bench --run)
echo "== invoices screen in the window (5,000 invoices, 1,000 clients)"
app_binary=$(realpath "$build_dir")/host/shell/quorix-telu
(cd "$(dirname "$0")/../web" && QT_APP_BINARY="$app_binary" e2e/with-display.sh node e2e/invoices-screen.bench.mjs)
