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
echo "== the real window (WebKitWebDriver on a virtual display)"
for script in "$(dirname "$0")"/../web/e2e/speed/*.mjs; do
  echo "-- $(basename "$script")"
  (cd "$(dirname "$0")/../web" &&
    QT_APP_BINARY="$(realpath "$build_dir")/host/shell/quorix-telu" e2e/with-display.sh node "e2e/speed/$(basename "$script")")
done
