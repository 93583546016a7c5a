#!/usr/bin/env python3
"""Runs clang-tidy (.clang-tidy at the root) on the host's own C++ sources; any warning fails.

    scripts/clang-tidy-check.py [BUILD_DIR] [JOBS]     defaults: build, 2

The sources are those that git tracks under host/ and that the build compiles (the build's
compile_commands.json), less tests, benchmarks, tools and the fuzz target: those parse GoogleTest
or Google Benchmark whole, and clang-tidy-14's clang refuses some of their C++20 (a lambda
capturing a structured binding) that GCC takes. A unity file's parts are checked one by one with
its flags, as the files they are. The build's generated tables are not ours to fix.

A file whose source, project headers (followed through `#include "..."`), flags, .clang-tidy and
clang-tidy version are those of its last clean run is not checked again (BUILD_DIR/clang-tidy/):
a run on files that include Beast costs about 13 s of CPU each.
"""

import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import time

LEFT_OUT = ("/tests/", "/bench/", "/tools/", "/fuzz/")
INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
# clang-tidy's own tallies, which say nothing about the code.
NOISE = re.compile(
    r"^(\d+ warnings? (and \d+ errors? )?generated\.|Suppressed \d+ warnings.*|Use -header-filter.*"
    r"|Error while processing .*)$"
)


def tracked_sources(root: pathlib.Path) -> set[pathlib.Path]:
    listed = subprocess.run(
        ["git", "ls-files", "--", "host/*.cpp"], cwd=root, check=True, capture_output=True, text=True
    ).stdout.split()
    return {root / path for path in listed if not any(part in f"/{path}" for part in LEFT_OUT)}


def unity_parts(unity: pathlib.Path) -> list[pathlib.Path]:
    """The sources a CMake unity file includes, in its order."""
    return [pathlib.Path(name.decode()) for name in INCLUDE.findall(unity.read_bytes())]


def checked_entries(database: list[dict], sources: set[pathlib.Path]) -> list[dict]:
    """One compile command per host source: its own, or its unity file's for a part of one."""
    entries = []
    for entry in database:
        file = pathlib.Path(entry["directory"], entry["file"])
        if file in sources:
            entries.append({"directory": entry["directory"], "command": entry["command"], "file": str(file)})
        elif file.suffix == ".cxx" and file.name.startswith("unity_"):
            for part in unity_parts(file):
                if part in sources:
                    command = entry["command"].replace(str(file), str(part))
                    entries.append({"directory": entry["directory"], "command": command, "file": str(part)})
    return entries


def include_dirs(entry: dict) -> list[pathlib.Path]:
    words = shlex.split(entry["command"])
    dirs = []
    for i, word in enumerate(words):
        if word in ("-I", "-iquote") and i + 1 < len(words):
            dirs.append(words[i + 1])
        elif word.startswith("-I"):
            dirs.append(word[2:])
    return [pathlib.Path(entry["directory"], d) for d in dirs]


def project_files(source: pathlib.Path, dirs: list[pathlib.Path], root: pathlib.Path) -> list[pathlib.Path]:
    """The source and every project file it reaches through `#include "..."`."""
    seen: dict[pathlib.Path, None] = {source: None}
    pending = [source]
    while pending:
        current = pending.pop()
        for name in INCLUDE.findall(current.read_bytes()):
            for base in [current.parent, *dirs]:
                candidate = pathlib.Path(os.path.normpath(base / name.decode()))
                if candidate.is_file():
                    if candidate.is_relative_to(root) and candidate not in seen:
                        seen[candidate] = None
                        pending.append(candidate)
                    break
    return sorted(seen)


def content_key(entry: dict, root: pathlib.Path, shared: bytes) -> str:
    """Changes whenever a run on this file could say something else."""
    digest = hashlib.sha256(shared)
    digest.update(entry["command"].encode())
    for path in project_files(pathlib.Path(entry["file"]), include_dirs(entry), root):
        digest.update(b"\0" + str(path).encode() + b"\0" + path.read_bytes())
    return digest.hexdigest()


def run_tidy(tidy: str, database_dir: pathlib.Path, file: str) -> tuple[bool, str, float]:
    started = time.monotonic()
    done = subprocess.run([tidy, "-p", str(database_dir), "--quiet", file], capture_output=True, text=True)
    output = "\n".join(line for line in (done.stdout + done.stderr).splitlines() if not NOISE.match(line))
    return done.returncode == 0, output, time.monotonic() - started


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    jobs = max(1, int(sys.argv[2]) if len(sys.argv) > 2 else 2)

    tidy = shutil.which("clang-tidy-14")
    if not tidy:
        print("clang-tidy-14 is missing: run make deps.", file=sys.stderr)
        return 1
    database_file = build / "compile_commands.json"
    if not database_file.is_file():
        print(f"No {database_file}: configure the build first.", file=sys.stderr)
        return 1

    entries = checked_entries(json.loads(database_file.read_text()), tracked_sources(root))
    if not entries:
        print(f"No host source in {database_file}.", file=sys.stderr)
        return 1

    # clang-tidy reads the commands of the unity parts from a database of its own.
    work = build / "clang-tidy"
    work.mkdir(exist_ok=True)
    (work / "compile_commands.json").write_text(json.dumps(entries, indent=1))

    version = subprocess.run([tidy, "--version"], check=True, capture_output=True).stdout
    shared = version + b"\0" + (root / ".clang-tidy").read_bytes()
    cache_file = work / "passed.json"
    try:
        cache = json.loads(cache_file.read_text())
    except (OSError, ValueError):
        cache = {}
    passed = {file: record for file, record in cache.items() if isinstance(record, dict)}

    keys = {entry["file"]: content_key(entry, root, shared) for entry in entries}
    stale = [file for file, key in keys.items() if passed.get(file, {}).get("key") != key]
    # The longest runs first, so that no long one is left alone at the end.
    stale.sort(key=lambda file: -passed.get(file, {}).get("seconds", 1e9))

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = {pool.submit(run_tidy, tidy, work, file): file for file in stale}
        for run in concurrent.futures.as_completed(runs):
            file = runs[run]
            clean, output, seconds = run.result()
            if clean:
                passed[file] = {"key": keys[file], "seconds": round(seconds, 1)}
            else:
                passed.pop(file, None)
                failed.append(file)
                print(output or f"{file}: clang-tidy failed without a message", flush=True)

    # Only the files of this run are kept, so that the cache does not grow with renamed ones.
    cache_file.write_text(json.dumps({file: passed[file] for file in sorted(keys) if file in passed}, indent=1))
    if failed:
        print(
            f"clang-tidy: {len(failed)} of {len(entries)} host files warn (above; .clang-tidy): fix them or, "
            "where the check is wrong, say why with NOLINT(check).",
            file=sys.stderr,
        )
        return 1
    print(f"clang-tidy: {len(entries)} host files clean ({len(stale)} checked, the others unchanged since they passed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
