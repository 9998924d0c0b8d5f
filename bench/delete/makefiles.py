#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""makefiles.py ROOT COUNT LISTFILE [PER_DIR]

(Re)creates COUNT empty files ROOT/d0000/f000000.bak ... in directories of
PER_DIR files (default 1000) and writes their absolute paths, NUL-separated,
to LISTFILE in the order a depth-first search lists them."""
import os
import sys

root, count, listfile = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
per_dir = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
paths = []
for i in range(count):
    d = os.path.join(root, "d%04d" % (i // per_dir))
    if i % per_dir == 0:
        os.makedirs(d, exist_ok=True)
    p = os.path.join(d, "f%06d.bak" % i)
    os.close(os.open(p, os.O_CREAT | os.O_WRONLY, 0o644))
    paths.append(p)
with open(listfile, "wb") as f:
    f.write(b"\0".join(os.fsencode(p) for p in paths) + b"\0")
