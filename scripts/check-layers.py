#!/usr/bin/env python3
"""Checks that every include of the program's own headers points down the
layers: base, then formats and codecs, imaging, album, and on top shell and
view (which do not include each other). Codecs know only their streams: they
include base alone. Prints each include that points up and exits 1."""
import pathlib
import re
import sys

RANK = {"base": 0, "resources": 0, "formats": 1, "codecs": 1, "imaging": 2, "album": 3, "shell": 4, "view": 4}
ONLY_BASE = {"codecs"}

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
include = re.compile(r'#\s*include\s+"thumbkp/(\w+)/')
faults = []
for path in sorted(root.glob("thumbkp/*/**/*")):
    if path.suffix not in (".h", ".cpp", ".inc") or not path.is_file():
        continue
    layer = path.relative_to(root).parts[1]
    if layer not in RANK:
        faults.append(f"{path}: folder '{layer}' has no place in the layers")
        continue
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = include.match(line.strip())
        if not match or match.group(1) == layer:
            continue
        target = match.group(1)
        upward = RANK.get(target, 99) > RANK[layer]
        sideways = RANK.get(target) == RANK[layer] and RANK[layer] == 4
        if upward or sideways or (layer in ONLY_BASE and target != "base"):
            faults.append(f"{path}:{number}: {line.strip()}")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
