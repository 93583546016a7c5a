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
