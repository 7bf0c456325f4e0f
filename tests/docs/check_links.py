#!/usr/bin/env python3
"""Checks the relative links of README.md and docs/*.md.

    check_links.py [REPO_ROOT] [FILE.md ...]

Every relative link (inline, image or reference definition) must point at a
file or folder that exists. A link with a #fragment into a Markdown file of
the repository (or into the page itself) must name one of that file's
headings, as GitHub makes their anchors: lower case, every character but
letters, digits, '_', '-' and spaces dropped, spaces made '-', and '-1',
'-2' ... added to a repeated anchor. Only ATX headings ('#' lines, the kind
these pages use) and explicit <a name=...>/id=... anchors count. Links
inside code blocks and code spans are not links. Absolute URLs are not
followed.

Prints each broken link as FILE:LINE: message and exits 1 if there is one;
by default it checks README.md and docs/*.md under REPO_ROOT (default: the
folder above this script's).
"""

import os
import re
import sys
import urllib.parse

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(?:.+?)\1", re.S)
# [text](target "title") or ![alt](target); the text may hold one level of
# brackets.
INLINE_LINK = re.compile(
    r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s()]*)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_ANCHOR = re.compile(r"<a\s[^>]*\b(?:name|id)\s*=\s*[\"']([^\"']+)[\"']", re.I)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """Yields (line number, line) outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.split("\n"), start=1):
        match = FENCE.match(line)
        if fence is None:
            if match:
                fence = match.group(1)
                continue
            yield number, line
        elif match and match.group(1)[0] == fence[0] and \
                len(match.group(1)) >= len(fence) and \
                not line.strip()[len(match.group(1)):].strip():
            fence = None


def slug(heading):
    """GitHub's anchor for a heading's text."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # links
    text = re.sub(r"<[^>]+>", "", text)  # inline HTML
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        with open(path, encoding="utf-8") as source:
            text = source.read()
        found = set()
        counts = {}
        for _, line in prose_lines(text):
            for name in HTML_ANCHOR.findall(line):
                found.add(name)
            match = ATX_HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2) or "")
            count = counts.get(base, 0)
            counts[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
        cache[path] = found
    return cache[path]


def links(text):
    """Yields (line number, target) of every link outside code."""
    for number, line in prose_lines(text):
        match = REFERENCE_DEFINITION.match(line)
        if match:
            yield number, match.group(1)
            continue
        # A code span may run on over lines, but in these pages it does not;
        # blank the spans of each line so that their brackets are not read.
        line = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)


def check(root, path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    shown = os.path.relpath(path, root)
    problems = []
    for number, target in links(text):
        if target.startswith("<") and target.endswith(">"):
            target = target[1:-1]
        if not target or SCHEME.match(target) or target.startswith("//"):
            continue
        file_part, _, fragment = target.partition("#")
        file_part = urllib.parse.unquote(file_part)
        if file_part.startswith("/"):
            linked = os.path.join(root, file_part.lstrip("/"))
        elif file_part:
            linked = os.path.join(os.path.dirname(path), file_part)
        else:
            linked = path
        linked = os.path.normpath(linked)
        where = "%s:%d: %s" % (shown, number, target)
        if not os.path.exists(linked):
            problems.append(where + ": no such file")
            continue
        if fragment and linked.endswith(".md") and os.path.isfile(linked):
            if urllib.parse.unquote(fragment) not in anchors(linked):
                problems.append(where + ": no such heading in " +
                                os.path.relpath(linked, root))
    return problems


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else
                           os.path.join(os.path.dirname(__file__), "..", ".."))
    if len(argv) > 2:
        pages = [os.path.abspath(page) for page in argv[2:]]
    else:
        docs = os.path.join(root, "docs")
        pages = [os.path.join(root, "README.md")] + sorted(
            os.path.join(docs, name) for name in os.listdir(docs)
            if name.endswith(".md"))
    problems = []
    for page in pages:
        problems += check(root, page)
    for problem in problems:
        print(problem)
    print("%d pages, %d broken links" % (len(pages), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
