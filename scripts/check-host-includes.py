#!/usr/bin/env python3
"""The host's folders include one way: shell -> app -> lan, reminders -> store -> sync, text.

A file may include its own folder's headers and those of the folders to its right, never those
to its left nor those of a neighbour in the same column (lan and reminders know nothing of each
other, nor do sync and text). The headers at the top of host/ (result.hpp, app_handle.hpp, ...)
are shared by every folder and include only each other. A folder's tests, benchmarks and tools
count as the folder. Only `#include "..."` lines are read; system headers are not the host's.

    scripts/check-host-includes.py     lists every include that goes the wrong way and fails
"""

import pathlib
import posixpath
import re
import subprocess
import sys

# One column per step; a folder may include its own column's folder and every column after it.
COLUMNS = [["shell"], ["app"], ["lan", "reminders"], ["store"], ["sync", "text"]]
RANK = {folder: rank for rank, column in enumerate(COLUMNS) for folder in column}
TOP = "(host/)"  # the headers directly in host/

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(path: pathlib.PurePosixPath) -> str:
    """host/lan/http/session.cpp -> lan; host/result.hpp -> the top."""
    parts = path.parts
    return parts[1] if len(parts) > 2 else TOP


def resolve(root: pathlib.Path, source: pathlib.PurePosixPath, name: str) -> pathlib.PurePosixPath:
    """Where the compiler finds the header: beside the source first, then from host/.

    A header made at build time (the embedded tables) is found in neither; the folder it is
    written with names where it belongs, as for any other.
    """
    beside = posixpath.normpath(posixpath.join(str(source.parent), name))
    if name.startswith(".") or (root / beside).is_file():
        return pathlib.PurePosixPath(beside)
    return pathlib.PurePosixPath(posixpath.normpath(posixpath.join("host", name)))


def allowed(source_folder: str, target_folder: str) -> bool:
    if source_folder == target_folder or target_folder == TOP:
        return True
    if source_folder == TOP:
        return False
    if source_folder not in RANK or target_folder not in RANK:
        return False  # a folder not named above must be placed in COLUMNS first
    return RANK[target_folder] > RANK[source_folder]


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    listed = subprocess.run(
        ["git", "ls-files", "--", "host/*.cpp", "host/*.hpp", "host/*.c", "host/*.h"],
        cwd=root,
        check=True,
        capture_output=True,
        text=True,
    ).stdout.split()
    wrong = []
    unplaced = set()
    for name in sorted(listed):
        source = pathlib.PurePosixPath(name)
        source_folder = folder_of(source)
        if source_folder != TOP and source_folder not in RANK:
            unplaced.add(source_folder)
            continue
        text = (root / source).read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            target = resolve(root, source, match.group(1))
            target_folder = folder_of(target)
            if not allowed(source_folder, target_folder):
                wrong.append(f'{source}:{line}: {source_folder} includes "{match.group(1)}" of {target_folder}')
    for folder in sorted(unplaced):
        wrong.append(f"host/{folder}/: a folder the include order does not place; add it to COLUMNS")
    for line in wrong:
        print(line)
    if wrong:
        order = " -> ".join(", ".join(column) for column in COLUMNS)
        print(f"{len(wrong)} include(s) against the order {order}", file=sys.stderr)
        return 1
    print(f"{len(listed)} host files include in the order they should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
