#!/usr/bin/env python3
"""Checks that every relative link of README.md, CONTRIBUTING.md and docs/*.md
leads to a file that exists and, with a #fragment, to a heading of that file
(as GitHub names headings). Links to web addresses are not followed.

    docs_links_test.py SOURCE_DIR
"""

import pathlib
import re
import sys
import tempfile
import unittest

SOURCE_DIR = None  # set in __main__

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
CODE_SPAN = re.compile(r"`[^`]*`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """The lines outside fenced code blocks, with inline code removed."""
    fenced = False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            yield CODE_SPAN.sub("", line)


def heading_anchors(path):
    """The anchors GitHub gives the headings of a Markdown file."""
    anchors, seen = set(), {}
    for line in prose_lines(path.read_text(encoding="utf-8")):
        heading = HEADING.match(line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else f"{slug}-{count}")
    return anchors


def broken_links(root):
    """'file: link (why)' for every relative link under root that leads nowhere."""
    documents = [root / "README.md", root / "CONTRIBUTING.md", *sorted((root / "docs").glob("*.md"))]
    broken = []
    for document in documents:
        for line in prose_lines(document.read_text(encoding="utf-8")):
            for target in LINK.findall(line):
                if SCHEME.match(target):
                    continue
                name, _, fragment = target.partition("#")
                linked = (document.parent / name).resolve() if name else document
                where = f"{document.relative_to(root)}: {target}"
                if not linked.exists():
                    broken.append(f"{where} (no such file)")
                elif fragment and linked.suffix == ".md" and fragment not in heading_anchors(linked):
                    broken.append(f"{where} (no such heading)")
    return broken


class DocsLinksTest(unittest.TestCase):
    def test_every_relative_link_leads_somewhere(self):
        self.assertEqual(broken_links(pathlib.Path(SOURCE_DIR)), [])

    def test_a_missing_file_or_heading_is_found(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "docs").mkdir()
            (root / "docs" / "a.md").write_text("# A page\n\n## Its part\n\n```\n[in code](gone.md)\n```\n")
            (root / "CONTRIBUTING.md").write_text("[fine](docs/a.md#its-part) and [web](https://example.org/x)\n")
            (root / "README.md").write_text(
                "[file](docs/gone.md) [heading](docs/a.md#gone) `[code](gone.md)` [self](#gone)\n"
                "![image](docs/gone.png)\n")
            self.assertEqual(broken_links(root), [
                "README.md: docs/gone.md (no such file)",
                "README.md: docs/a.md#gone (no such heading)",
                "README.md: #gone (no such heading)",
                "README.md: docs/gone.png (no such file)",
            ])


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
