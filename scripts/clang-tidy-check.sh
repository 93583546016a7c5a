#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) on the host's own C++ sources; any warning fails
# (make test). A file unchanged since its last clean run is skipped (scripts/clang-tidy-check.py).
#   scripts/clang-tidy-check.sh [BUILD_DIR] [JOBS]    defaults: build, 2
exec python3 "$(dirname "$0")/clang-tidy-check.py" "$@"
