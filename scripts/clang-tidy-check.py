#!/usr/bin/env python3
"""Runs clang-tidy (.clang-tidy at the root) on the host's own C++ sources; any warning fails.

    scripts/clang-tidy-check.py [BUILD_DIR] [JOBS]     defaults: build, 2

The sources are those that git tracks under host/ and that the build compiles (the build's
compile_commands.json), less tests, benchmarks, tools and the fuzz target: those parse GoogleTest
or Google Benchmark whole, and clang-tidy-14's clang refuses some of their C++20 (a lambda
capturing a structured binding) that GCC takes. A unity file's parts are checked with its flags,
as the files they are. The build's generated tables are not ours to fix.

The files of one folder compiled with the same flags are checked as one unit that includes them
all, as CMake's unity build does: clang-tidy spends most of a run parsing and matching the
headers a file includes (about 13 s of CPU for a file that includes Beast), and a unit does that
once. A unit that warns is checked again in halves, down to single files, so that each finding
comes from the file's own run. (Checks that look only at the main file, such as misc-unused-using-decls, see
a unit's files as headers and stay silent on them.)

A file whose source, project headers (followed through `#include "..."`), flags, .clang-tidy and
clang-tidy version are those of its last clean run is not checked again (BUILD_DIR/clang-tidy/).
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


def run_tidy(tidy: str, database_dir: pathlib.Path, file: str, *extra: str) -> tuple[bool, str]:
    done = subprocess.run([tidy, "-p", str(database_dir), "--quiet", *extra, file], capture_output=True, text=True)
    output = "\n".join(line for line in (done.stdout + done.stderr).splitlines() if not NOISE.match(line))
    return done.returncode == 0, output


def group_flags(entry: dict) -> str:
    """The command less its source and output: files alike in this compile as one unit."""
    return re.sub(r" -o \S+", "", entry["command"]).replace(entry["file"], "")


def write_unit(work: pathlib.Path, name: str, files: list[str], like: dict) -> dict:
    """A file that includes `files` in order, compiled with the flags of `like`."""
    unit = work / "units" / f"{name}.cpp"
    unit.write_text("".join(f'#include "{file}"\n' for file in files))
    return {"directory": like["directory"], "command": like["command"].replace(like["file"], str(unit)), "file": str(unit)}


class Units:
    """The units to check: one per folder and set of flags, including its sources (the way CMake's
    unity build does), so that the headers they share (Beast, nlohmann/json, GTK) are parsed and
    matched once, not once per file, which was most of the time.

    A unit that warns is checked again in halves, each a unit too, down to single files, so that
    each finding comes from its file's own run. A warning can come from the unit itself rather
    than from one file (an X11 header defines `Status` and `None` for every file after it); cut in
    halves, that costs a few runs instead of one run per file of the folder. Every half is written
    before the run starts, since clang-tidy reads the commands from one database."""

    def __init__(self, entries: list[dict], work: pathlib.Path):
        self.work = work / "units"
        self.entries: list[dict] = []
        self.members: dict[str, list[str]] = {}
        self.halves: dict[str, list[str]] = {}
        self.top: list[str] = []
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir()
        by_flags: dict[tuple[str, str], list[dict]] = {}
        for entry in entries:
            by_flags.setdefault((str(pathlib.Path(entry["file"]).parent), group_flags(entry)), []).append(entry)
        for (folder, _), group in sorted(by_flags.items()):
            if len(group) > 1:
                name = f"{len(self.top)}_" + pathlib.Path(folder).name
                self.top.append(self.add(name, sorted(entry["file"] for entry in group), group[0]))

    def add(self, name: str, files: list[str], like: dict) -> str:
        unit = self.work / f"{name}.cpp"
        unit.write_text("".join(f'#include "{file}"\n' for file in files))
        self.entries.append(
            {"directory": like["directory"], "command": like["command"].replace(like["file"], str(unit)), "file": str(unit)}
        )
        self.members[str(unit)] = files
        if len(files) > 2:
            middle = len(files) // 2
            self.halves[str(unit)] = [self.add(name + "a", files[:middle], like), self.add(name + "b", files[middle:], like)]
        else:
            self.halves[str(unit)] = files
        return str(unit)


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

    # clang-tidy reads the commands of the unity parts and of its own units from a database of its own.
    work = build / "clang-tidy"
    work.mkdir(exist_ok=True)

    version = subprocess.run([tidy, "--version"], check=True, capture_output=True).stdout
    shared = version + b"\0" + (root / ".clang-tidy").read_bytes()
    cache_file = work / "passed.json"
    try:
        cache = json.loads(cache_file.read_text())
    except (OSError, ValueError):
        cache = {}
    passed = {file: key for file, key in cache.items() if isinstance(key, str)}

    keys = {entry["file"]: content_key(entry, root, shared) for entry in entries}
    stale = [file for file, key in keys.items() if passed.get(file) != key]

    # Stale files are checked in units of their folder (Units).
    stale_entries = [entry for entry in entries if entry["file"] in stale]
    units = Units(stale_entries, work)
    (work / "compile_commands.json").write_text(json.dumps(entries + units.entries, indent=1))
    in_units = {file for unit in units.top for file in units.members[unit]}
    # The .cpp files a unit includes are reported as its headers; naming .cpp files in a unit is
    # what it is for.
    unit_args = ("--header-filter=/host/[a-z_/]+\\.(hpp|cpp)$", "--checks=-bugprone-suspicious-include")
    # Named, since clang-tidy would otherwise look for it above each unit, in the build folder.
    config = f"--config-file={root / '.clang-tidy'}"

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:

        def check(file: str) -> concurrent.futures.Future:
            return pool.submit(run_tidy, tidy, work, file, config, *(unit_args if file in units.members else ()))

        # The largest units first, so that none is left running alone at the end.
        runs = {check(unit): unit for unit in sorted(units.top, key=lambda unit: -len(units.members[unit]))}
        runs.update({check(file): file for file in stale if file not in in_units})
        while runs:
            done, _ = concurrent.futures.wait(runs, return_when=concurrent.futures.FIRST_COMPLETED)
            for run in done:
                file = runs.pop(run)
                clean, output = run.result()
                if file in units.members:
                    if clean:
                        passed.update({member: keys[member] for member in units.members[file]})
                    else:
                        runs.update({check(half): half for half in units.halves[file]})
                elif clean:
                    passed[file] = keys[file]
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
