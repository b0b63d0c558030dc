#!/usr/bin/env python3
"""Checks the links between the project's documents: README.md and docs/*.md.

Every relative link, [text](path) or [text](path#anchor) or [text](#anchor), must name a file or
folder that exists, and an anchor must be one of the headings of the Markdown file it points into,
as GitHub makes anchors of headings: lower case, punctuation other than "-" and "_" dropped,
spaces made "-", and "-1", "-2", ... after a heading met again. Links to web addresses are not
followed. Text in code blocks and code spans is not read for links.

    python3 scripts/check_links.py [ROOT]      (default: the folder above this script's)

Prints each broken link as FILE:LINE: what is wrong, and exits with 1 when there is one, 0 when
every link resolves.
"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(text):
    """The lines of a Markdown text outside code blocks, with their numbers from 1, code spans
    blanked out."""
    in_fence = False
    previous_blank = True
    in_indented = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        blank = not line.strip()
        # An indented code block starts after a blank line and runs while lines stay indented
        # (or blank); an indented line right after a list item's text is not one.
        if line.startswith("    ") and (previous_blank or in_indented):
            in_indented = True
            previous_blank = blank
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        yield number, re.sub(r"`[^`]*`", "", line)


def anchors(path):
    """The anchors that GitHub gives the headings of the Markdown file `path`: a code span in a
    heading keeps its text, a link its text."""
    seen = {}
    found = set()
    in_fence = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        match = None if in_fence else HEADING.match(line)
        if not match:
            continue
        title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", match.group(2))
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def check(root):
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    cache = {}
    broken = []
    for document in documents:
        if not document.exists():
            broken.append(f"{document.relative_to(root)}: missing")
            continue
        for number, line in prose_lines(document.read_text(encoding="utf-8")):
            for match in LINK.finditer(line):
                target = match.group(1)
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
                    continue  # a web address or another scheme
                where = f"{document.relative_to(root)}:{number}"
                path_part, _, anchor = target.partition("#")
                path = (document.parent / path_part).resolve() if path_part else document
                if not path.exists():
                    broken.append(f"{where}: {target}: there is no {path_part}")
                    continue
                if not anchor:
                    continue
                if path.suffix != ".md" or path.is_dir():
                    broken.append(f"{where}: {target}: {path_part} is not a Markdown file")
                    continue
                if path not in cache:
                    cache[path] = anchors(path)
                if anchor not in cache[path]:
                    name = path_part or document.name
                    broken.append(f"{where}: {target}: {name} has no heading #{anchor}")
    return broken


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    broken = check(root.resolve())
    for line in broken:
        print(line)
    if broken:
        print(f"check_links: {len(broken)} broken links")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
