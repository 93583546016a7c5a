#!/usr/bin/env bash
# One line of a benchmark's result beside its anchor, with the load average at the time, so
# every figure of `make bench` reads the same way. Values are the runs (three or more).
# Usage: bench-report.sh <what> <unit> "<runs>" <anchor> "<anchor runs>" [goal ratio]
#   bench-report.sh "start to the painted document" ms "1650 1735 1924" "bare WebKitGTK window" "873 977 1043" 1.3
# prints
#   start to the painted document (ms): min 1650 / median 1735 / max 1924; bare WebKitGTK window:
#   min 873 / median 977 / max 1043; ratio of medians 1.78 (goal at most 1.3); load average 1.2 0.9 0.8
# Source it to call bench_report, or run it.
bench_spread() {
  tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g |
    awk '{v[NR] = $1} END {printf "min %g / median %g / max %g", v[1], v[int((NR + 1) / 2)], v[NR]}'
}
bench_median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
bench_report() {
  local what=$1 unit=$2 runs=$3 anchor=$4 anchor_runs=$5 goal=${6:-} ratio
  ratio=$(awk -v a="$(bench_median "$runs")" -v b="$(bench_median "$anchor_runs")" 'BEGIN {printf "%.2f", a / b}')
  printf '%s (%s): %s; %s: %s; ratio of medians %s%s; load average %s\n' "$what" "$unit" "$(bench_spread "$runs")" \
    "$anchor" "$(bench_spread "$anchor_runs")" "$ratio" "${goal:+ (goal at most $goal)}" "$(cut -d' ' -f1-3 /proc/loadavg)"
}
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  [ $# -ge 5 ] || { sed -n '4,5p' "$0" >&2; exit 2; }
  bench_report "$@"
fi
