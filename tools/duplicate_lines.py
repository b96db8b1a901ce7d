#!/usr/bin/env python3
"""Lists pairs of places in the sources that share a run of at least MIN
(default 6) identical lines, compared with spaces trimmed and blank lines and
lone braces left out: code written twice, worth folding if it is really the
same thing.

    tools/duplicate_lines.py [--min N] [--change [BASE]] [FILE...]

Without files, it reads the project's sources as git lists them (C++, Python,
JavaScript, shell, CMake). --change shows only the pairs of which one side
has lines changed since BASE (default: HEAD, so the uncommitted changes):
what a change wrote a second time. Exits 1 when it lists a pair.
"""

import argparse
import collections
import pathlib
import re
import subprocess
import sys

SOURCES = re.compile(r"(\.(h|cpp|c|py|js|mjs|sh|cmake|in)|CMakeLists\.txt|/run|/test)$")
TRIVIAL = re.compile(r"^[{}()\[\];,]*$")


def normalised_lines(path):
    """[(line number, text)] of the lines that count."""
    lines = []
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        text = " ".join(line.split())
        if text and not TRIVIAL.match(text):
            lines.append((number, text))
    return lines


def changed_lines(base):
    """{file: set of line numbers} changed since base, as git diff says."""
    diff = subprocess.run(["git", "diff", "-U0", base, "--"], capture_output=True, text=True, check=True).stdout
    changed, name = collections.defaultdict(set), None
    for line in diff.splitlines():
        if line.startswith("+++ "):
            name = line[6:] if line.startswith("+++ b/") else None
        elif line.startswith("@@") and name:
            start, _, count = re.search(r"\+(\d+)(,(\d+))?", line).groups()
            changed[name].update(range(int(start), int(start) + int(count if count is not None else 1)))
    return changed


def pairs(files, least):
    """(file a, first, last, file b, first, last, lines) for each longest shared run."""
    texts = {name: normalised_lines(pathlib.Path(name)) for name in files}
    places = collections.defaultdict(list)
    for name, lines in texts.items():
        for i in range(len(lines) - least + 1):
            places[tuple(text for _, text in lines[i:i + least])].append((name, i))
    found = []
    for spots in places.values():
        for k, (a, i) in enumerate(spots):
            for b, j in spots[k + 1:]:
                la, lb = texts[a], texts[b]
                if a == b and abs(i - j) < least:
                    continue  # a run that overlaps itself
                if i > 0 and j > 0 and la[i - 1][1] == lb[j - 1][1]:
                    continue  # inside a longer run, listed from its start
                n = least
                while i + n < len(la) and j + n < len(lb) and la[i + n][1] == lb[j + n][1]:
                    n += 1
                found.append((a, la[i][0], la[i + n - 1][0], b, lb[j][0], lb[j + n - 1][0], n))
    return sorted(found, key=lambda pair: -pair[6])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--min", type=int, default=6, help="the shortest run of shared lines listed")
    parser.add_argument("--change", nargs="?", const="HEAD", metavar="BASE", help="only pairs that lines changed since BASE are part of")
    parser.add_argument("files", nargs="*")
    arguments = parser.parse_args()
    files = arguments.files or [
        name for name in subprocess.run(["git", "ls-files"], capture_output=True, text=True, check=True).stdout.split("\n")
        if SOURCES.search("/" + name) and pathlib.Path(name).is_file()]
    changed = changed_lines(arguments.change) if arguments.change else None
    listed = 0
    for a, a1, a2, b, b1, b2, n in pairs(files, arguments.min):
        if changed is not None and not any(changed.get(f, set()) & set(range(s, e + 1)) for f, s, e in ((a, a1, a2), (b, b1, b2))):
            continue
        print(f"{n} lines: {a}:{a1}-{a2} and {b}:{b1}-{b2}")
        listed += 1
    return 1 if listed else 0


if __name__ == "__main__":
    sys.exit(main())
