#!/usr/bin/env bash
# The sources' formatting: clang-format (.clang-format) for the host's C++, Prettier
# (web/.prettierrc.json) for the front end.
#   scripts/format.sh          rewrites every file that is not formatted
#   scripts/format.sh --check  changes nothing; lists what is not formatted and fails (make test)
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = "--check" ] && check=true

# Prettier remembers the files it found formatted (by content, under node_modules/.cache), so a
# second run reads only what changed.
prettier_cache=(--cache --cache-strategy content)
mapfile -t cpp_files < <(git ls-files -- 'host/*.cpp' 'host/*.hpp')
status=0
if $check; then
  clang-format --dry-run --Werror "${cpp_files[@]}" || status=1
  (cd web && npx prettier --check "${prettier_cache[@]}" --log-level warn .) || status=1
  ((status == 0)) || echo "Not formatted: run scripts/format.sh (or make format)." >&2
  exit $status
fi
clang-format -i "${cpp_files[@]}"
(cd web && npx prettier --write "${prettier_cache[@]}" --log-level warn .)
