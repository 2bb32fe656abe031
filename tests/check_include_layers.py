#!/usr/bin/env python3
"""The include rules of src/, read from the sources themselves.

Every folder of src/ is a layer (src/platform/sim and src/platform/bluez are layers of their own).
A file's quoted includes are resolved against src/; a folder reaches another when one of its
files includes, directly or through other files, a file of that folder. The rules:

  - no two folders reach each other (the layers form no cycle);
  - the platform folders reach nothing outside the platform;
  - queries/ reaches nothing of inventory/.

Usage: check_include_layers.py SRC_DIR [--self-test]
Prints every broken rule with the include chain that breaks it, and exits non-zero if there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_SUFFIXES = ('.h', '.cpp')
PLATFORM = 'platform'
# (folder, folder it must not reach).
FORBIDDEN = [('queries', 'inventory')]


def folder_of(path):
    return os.path.dirname(path) or '.'


def read_graph(src):
    """File -> files of src/ it includes (paths relative to src/)."""
    graph = {}
    for root, _, names in os.walk(src):
        for name in names:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            with open(os.path.join(src, path), encoding='utf-8') as f:
                text = f.read()
            graph[path] = [i for i in INCLUDE.findall(text) if os.path.exists(os.path.join(src, i))]
    return graph


def reaches(graph):
    """Folder -> {folder it reaches: one include chain that shows it}."""
    result = {}
    for start in graph:
        here = folder_of(start)
        seen = {start: [start]}
        todo = [start]
        while todo:
            current = todo.pop()
            for included in graph.get(current, []):
                if included not in seen:
                    seen[included] = seen[current] + [included]
                    todo.append(included)
        for path, chain in seen.items():
            there = folder_of(path)
            if there != here:
                known = result.setdefault(here, {})
                if there not in known or len(chain) < len(known[there]):
                    known[there] = chain
    return result


def in_platform(folder):
    return folder == PLATFORM or folder.startswith(PLATFORM + '/')


def broken_rules(graph):
    reach = reaches(graph)
    faults = []
    for a, targets in sorted(reach.items()):
        for b, chain in sorted(targets.items()):
            if a < b and a in reach.get(b, {}):
                faults.append(f'{a} and {b} reach each other: {" -> ".join(chain)} and '
                              f'{" -> ".join(reach[b][a])}')
            if in_platform(a) and not in_platform(b):
                faults.append(f'{a} reaches {b} outside the platform: {" -> ".join(chain)}')
    for a, b in FORBIDDEN:
        if b in reach.get(a, {}):
            faults.append(f'{a} reaches {b}: {" -> ".join(reach[a][b])}')
    return faults


def self_test():
    """Each rule catches the tree that breaks it, and passes the tree that keeps it."""
    sound = {'inventory/scan.cpp': ['classic/walk.h', 'records/record.h'],
             'classic/walk.h': ['records/record.h', 'platform/platform.h'],
             'queries/q.cpp': ['boundary/b.h'], 'boundary/b.h': ['records/record.h'],
             'records/record.h': [], 'platform/platform.h': []}
    cases = [
        ('a cycle through a header', {**sound, 'records/record.h': ['inventory/scan.cpp']}),
        ('the platform reaching up', {**sound, 'platform/platform.h': ['records/record.h']}),
        ('queries reaching the inventory', {**sound, 'boundary/b.h': ['inventory/scan.cpp']}),
    ]
    failed = bool(broken_rules(sound))
    for name, graph in cases:
        if not broken_rules(graph):
            print(f'self-test: {name} was not caught')
            failed = True
    return 1 if failed else 0


def main(argv):
    if '--self-test' in argv:
        return self_test()
    faults = broken_rules(read_graph(argv[1]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
