#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) on the host's own C++ sources with the build's
# compile_commands.json; any warning fails (make test).
#   scripts/clang-tidy-check.sh [BUILD_DIR] [JOBS]    defaults: build, 2
# The sources are the program's own: those that git tracks under host/ and that the build
# compiles, less tests, benchmarks and tools. Those are left out because clang-tidy-14's clang
# cannot compile all of them (a lambda capturing a structured binding is C++20 that GCC takes
# and clang 14 refuses) and because each of them parses GoogleTest or Google Benchmark
# whole (about 10 s of CPU a file). The build's generated tables are not ours to fix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build}" && pwd)
jobs=${2:-2}

tidy=$(command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy-14 is missing: run make deps." >&2
  exit 1
fi
[ -f "$build/compile_commands.json" ] || {
  echo "No $build/compile_commands.json: configure the build first." >&2
  exit 1
}

# Every host source the database names, so a file the build stops compiling drops out alone.
mapfile -t sources < <(
  python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, subprocess, sys
database, root = sys.argv[1], sys.argv[2]
compiled = {entry["file"] for entry in json.load(open(database))}
tracked = subprocess.run(["git", "ls-files", "--", "host/*.cpp"], cwd=root, check=True,
                         capture_output=True, text=True).stdout.split()
left_out = ("/tests/", "/bench/", "/tools/", "/fuzz/")
for path in tracked:
    if f"{root}/{path}" in compiled and not any(part in path for part in left_out):
        print(f"{root}/{path}")
PY
)
((${#sources[@]})) || {
  echo "No host source in $build/compile_commands.json." >&2
  exit 1
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Each file is its own run; one that warns fails (WarningsAsErrors), and its output is kept whole.
status=0
printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$jobs" -n 1 sh -c 'out=$("$0" -p "$1" --quiet "$2" 2>&1) || { printf "%s\n" "$out"; exit 1; }' \
    "$tidy" "$build" >"$log" || status=1
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' "$log" || true
if ((status != 0)); then
  echo "clang-tidy: warnings above (.clang-tidy); fix them or, where the check is wrong, say why with NOLINT(check)." >&2
  exit 1
fi
echo "clang-tidy: ${#sources[@]} host files clean"
