#!/usr/bin/env python3
"""The README and the pages under docs/ against the tree they describe.

- Every file or folder of the repository a page names in backticks
  (`src/...`, `tests/...`, `scripts/...`, ...) is there; names with a
  stand-in part (<Scene>, *, …) are left alone.
- Every link to another page, or to a section, lands: the page is there and
  has a heading of that anchor (GitHub's rule: lower case, punctuation
  dropped, spaces as hyphens, a repeated heading numbered).
- docs/screens.md has a row for every folder under src/scenes/, and the
  hand-over header a row names is in that row's folder.

  check_pages.py ROOT
Prints one line per fault and "N fault(s) in the pages"; exits 1 on any.
"""

import pathlib
import re
import sys

TOP_FOLDERS = ("src", "tests", "scripts", "cmake", "benchmarks", "tools", "resources", "packaging", "docs")
STAND_INS = ("<", ">", "*", "…", "{", " ", "$")


def pages(root):
    found = [root / "README.md"]
    found += sorted((root / "docs").glob("*.md"))
    return [p for p in found if p.is_file()]


def without_code_blocks(text):
    # Fenced blocks hold commands and code, not references.
    return re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)


def anchor(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page):
    seen = {}
    result = set()
    for line in without_code_blocks(page.read_text(encoding="utf-8")).splitlines():
        m = re.match(r"#{1,6}\s+(.*)", line)
        if not m:
            continue
        base = anchor(m.group(1))
        n = seen.get(base, 0)
        seen[base] = n + 1
        result.add(base if n == 0 else f"{base}-{n}")
    return result


def check_paths(root, page, text, faults):
    for name in sorted(set(re.findall(r"`([^`\n]+)`", text))):
        if not name.startswith(tuple(f + "/" for f in TOP_FOLDERS)):
            continue
        if any(c in name for c in STAND_INS):
            continue
        if not (root / name).exists():
            faults.append(f"{page.relative_to(root)}: names {name}, which is not in the tree")


def check_links(root, page, text, faults):
    for target in sorted(set(re.findall(r"\]\(([^)\s]+)\)", text))):
        if re.match(r"[a-z]+:", target):
            continue
        file_part, _, section = target.partition("#")
        linked = (page.parent / file_part).resolve() if file_part else page
        if not linked.exists():
            faults.append(f"{page.relative_to(root)}: links {target}, which is not in the tree")
            continue
        if section and linked.suffix == ".md" and section not in anchors(linked):
            faults.append(f"{page.relative_to(root)}: links {target}, a section {linked.name} does not have")


def check_screens(root, faults):
    scenes = root / "src" / "scenes"
    table = root / "docs" / "screens.md"
    if not scenes.is_dir():
        return
    if not table.is_file():
        faults.append("docs/screens.md is missing: it maps each screen to its folder")
        return
    text = table.read_text(encoding="utf-8")
    for folder in sorted(p for p in scenes.iterdir() if p.is_dir()):
        if f"`src/scenes/{folder.name}/`" not in text:
            faults.append(f"docs/screens.md: no row for src/scenes/{folder.name}/")
    for line in text.splitlines():
        m = re.search(r"`src/scenes/([^/`]+)/`", line)
        if not m:
            continue
        for header in re.findall(r"`([A-Za-z]+HandOver\.h)`", line):
            if not (scenes / m.group(1) / header).is_file():
                faults.append(f"docs/screens.md: {header} is not in src/scenes/{m.group(1)}/")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2].strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    faults = []
    for page in pages(root):
        text = without_code_blocks(page.read_text(encoding="utf-8"))
        check_paths(root, page, text, faults)
        check_links(root, page, text, faults)
    check_screens(root, faults)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} fault(s) in the pages")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
