#!/usr/bin/env python3
"""Fails when a folder of the product includes what its layer may not see.

The modules reach the window only through stage/StageHost.h: nothing outside
shell/ includes a shell header or names the main window. Lower layers never
include higher ones, and no two folders reach each other, directly or around
a longer loop, whatever the table below allows.

  check_layering.py REPO
"""

import re
import sys
from pathlib import Path

# Folder -> the top-level folders its sources may include from (itself always).
ALLOWED = {
    "sys": set(),
    "log": {"sys"},
    "stage": set(),
    "UiLib": {"sys"},
    # The HTTP layer knows nothing of the window: it returns what it fetched
    # and takes a callback for the status line.
    "net": {"sys", "log"},
    "archive": {"sys", "log"},
    "download": {"sys", "log", "stage", "net", "archive"},
    "apk": {"sys", "log", "stage", "net", "archive", "download"},
    "emulator": {"sys", "log", "stage", "net", "archive", "download"},
    # The flow's rules, platform-free: the stages' record and their reports.
    "flow": {"stage"},
    "shell": {"sys", "log", "stage", "flow", "net", "archive", "download", "apk", "emulator", "UiLib"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(([^"/]+)/[^"]*)"', re.M)
FORBIDDEN_NAMES = re.compile(r"\bg_MainFrame\b")


def folder_cycles(edges):
    """One loop per group of folders that reach each other (Tarjan's strongly
    connected components), as the list of folders along it."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, {})):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(set(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return [loop_in(edges, group) for group in groups]


def loop_in(edges, group):
    """A shortest loop through the first folder of a strongly connected group."""
    start = min(group)
    paths = {start: [start]}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(edges.get(node, {})):
            if nxt == start:
                return paths[node]
            if nxt in group and nxt not in paths:
                paths[nxt] = paths[node] + [nxt]
                queue.append(nxt)
    return sorted(group)


def main():
    repo = Path(sys.argv[1])
    problems = []
    edges = {}  # folder -> {folder it includes from: first file that does}
    for folder, allowed in ALLOWED.items():
        for path in sorted((repo / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".hpp", ".inl"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            rel = path.relative_to(repo)
            for header, top in INCLUDE.findall(text):
                if top == folder or top not in ALLOWED:
                    continue
                edges.setdefault(folder, {}).setdefault(top, str(rel))
                if top not in allowed:
                    problems.append(f"{rel}: includes from {top}/")
            if FORBIDDEN_NAMES.search(text):
                problems.append(f"{rel}: names the global main-window pointer")
    for cycle in folder_cycles(edges):
        ties = ", ".join(f"{edges[a][b]} -> {b}/" for a, b in zip(cycle, cycle[1:] + cycle[:1]))
        problems.append(f"folders include each other: {' -> '.join(cycle + cycle[:1])} ({ties})")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print("layering ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
