#!/usr/bin/env bash
# Runs tests the way a slow or shared machine does, to find those that pass only on a quiet one:
# on two cores while spinning loops at low priority keep every core busy, several times over.
#   scripts/hunt-timing.sh [BUILD_DIR] [ROUNDS] [CTEST_REGEX]   defaults: build, 3, e2e_|web_
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
regex=${3:-e2e_|web_}
loops=()
trap 'kill "${loops[@]}" 2>/dev/null || true' EXIT INT TERM
for _ in $(seq "$(nproc)"); do (exec nice -n 5 sh -c 'while :; do :; done') & loops+=($!); done
failed=0
for round in $(seq "$rounds"); do
  echo "hunt-timing: round $round of $rounds"
  taskset -c 0,1 ctest --test-dir "$build" -R "$regex" -j 2 --timeout 900 --output-on-failure || failed=1
done
exit $failed
