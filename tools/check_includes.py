#!/usr/bin/env python3
"""Checks every quoted #include of the product code (all but tests/) against
the table "Which folder may include which" in docs/architecture.md, the one
statement of the rule: a new folder is a new row there.

    tools/check_includes.py [SOURCE_DIR]

Includes name bare file names, found through the include directories, so a
name is looked up among the files of the tree: beside the including file
first, and a name that two other folders hold is reported. A
generated header belongs to the folder of its template (NAME.in), except
bramblet_version.h, which CMake writes into <build>/generated/: the table
lists it as `generated/`. Lists each include the table does not allow, each
file that includes something from a folder without a row, and each folder
or file the table names that is not in the tree; fails if there is one.
"""

import pathlib
import re
import sys

SOURCES = {".h", ".cpp", ".c", ".rc"}
SKIPPED = {"tests", "node_modules", ".git"}  # and every build*/ folder
GENERATED = {"bramblet_version.h": "generated/"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
TABLE_HEADING = "## Which folder may include which"


def read_table(doc):
    """{folder: set of allowed folders and files} from the table's rows."""
    text = doc.read_text(encoding="utf-8")
    section = text.split(TABLE_HEADING, 1)[1].split("\n## ", 1)[0]
    rules = {}
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) != 2 or cells[0] in ("Folder", "---"):
            continue
        allowed = set(re.findall(r"`([^`]+)`", cells[1]))
        for folder in re.findall(r"`([^`]+)`", cells[0]):
            rules[folder] = allowed
    return rules


def product_files(root):
    for path in sorted(root.rglob("*")):
        parts = path.relative_to(root).parts
        if any(part in SKIPPED or part.startswith("build") for part in parts[:-1]):
            continue
        if path.is_file() and (path.suffix in SOURCES or path.name.endswith(".h.in")):
            yield path


def folder_of(relative, rules):
    """The table's folder that holds a file (the longest match), or its own."""
    matches = [folder for folder in rules if relative.startswith(folder)]
    if matches:
        return max(matches, key=len)
    return relative.rsplit("/", 1)[0] + "/" if "/" in relative else ""


def problems(root, rules):
    by_name = {}
    for path in root.rglob("*"):
        parts = path.relative_to(root).parts
        if path.is_file() and not any(p in {"node_modules", ".git"} or p.startswith("build") for p in parts):
            for name in (path.name, path.name[:-3] if path.name.endswith(".in") else None):
                if name:
                    by_name.setdefault(name, []).append(path.relative_to(root).as_posix())
    found = []
    named = set(rules) | set().union(*rules.values())
    for name in sorted(named - set(GENERATED.values())):
        if not (root / name).exists():
            found.append(f"docs/architecture.md: the table names `{name}`, which is not in the tree")
    for path in product_files(root):
        relative = path.relative_to(root).as_posix()
        source = folder_of(relative, rules)
        names = INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))
        if names and source not in rules:
            found.append(f"{relative}: its folder {source or './'} has no row in the table")
            continue
        for name in names:
            if name in GENERATED:
                target, folder = GENERATED[name], GENERATED[name]
            elif name in by_name:
                # The compiler looks beside the including file first.
                beside = [t for t in by_name[name] if t.rsplit("/", 1)[0] == relative.rsplit("/", 1)[0]]
                if len(beside or by_name[name]) > 1:
                    found.append(f'{relative}: "{name}" could be any of {", ".join(by_name[name])}')
                    continue
                target = (beside or by_name[name])[0]
                folder = folder_of(target, rules)
            else:
                found.append(f'{relative}: "{name}" is no file of the tree')
                continue
            if folder == source or folder in rules[source] or target in rules[source]:
                continue
            found.append(f'{relative}: "{name}" ({target}): {source} may not include {folder}')
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
    rules = read_table(root / "docs" / "architecture.md")
    if not rules:
        print("docs/architecture.md: no include table found", file=sys.stderr)
        return 1
    found = problems(root, rules)
    for problem in found:
        print(problem)
    if found:
        print(f"{len(found)} problem(s) against docs/architecture.md#which-folder-may-include-which")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
