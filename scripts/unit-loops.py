#!/usr/bin/env python3
"""Lists the loops of includes between units (a .cpp and its .h are one
unit): every group of units that reach one another through quoted includes.

  scripts/unit-loops.py [FOLDER...]   (default: sdk platform queue ui client explorer)

Prints one line per loop (its size, then its units) and exits 1 when there is
one."""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(root)
    folders = sys.argv[1:] or ['sdk', 'platform', 'queue', 'ui', 'client', 'explorer']
    files = [os.path.join(path, name) for folder in folders for path, _, names in os.walk(folder)
             for name in names if name.endswith(('.h', '.cpp', '.c'))]
    known = set(files)
    unit = lambda f: os.path.splitext(f)[0]
    edges = collections.defaultdict(set)
    for f in files:
        with open(f, errors='replace') as text:
            for target in INCLUDE.findall(text.read()):
                for candidate in (os.path.normpath(os.path.join(os.path.dirname(f), target)), target):
                    if candidate in known:
                        if unit(candidate) != unit(f):
                            edges[unit(f)].add(unit(candidate))
                        break
    # Strongly connected components (Tarjan), iteratively.
    index, low, stack, on_stack, loops = {}, {}, [], set(), []
    for start in sorted(set(map(unit, files))):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            for succ in successors:
                if succ not in index:
                    index[succ] = low[succ] = len(index)
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(sorted(edges[succ]))))
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    group = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        group.append(member)
                        if member == node:
                            break
                    if len(group) > 1:
                        loops.append(sorted(group))
    for group in sorted(loops):
        print(len(group), ' '.join(group))
    return 1 if loops else 0


if __name__ == '__main__':
    sys.exit(main())
