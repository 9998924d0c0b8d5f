#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the deterministic benchmark tree of the file collector.

    maketree.py TREEDIR [SCALE]

About 220,000 files in 20,000 directories (SCALE times as many), depth up
to 8, mixed-case names and extensions (some of them backup extensions, some
names with several dots, hidden files), about 2 % zero-length files and a few large sparse
ones. The same TREEDIR always gets the same tree; a finished tree is
recognised by its stamp file and not built again.
"""
import os
import random
import shutil
import sys

VERSION = "dustbane-bench-tree 1"
DIRS = 20000
FILES = 220000
MAX_DEPTH = 8
MARKER = ".maketree-tree"
STAMP = ".maketree-done"

SYLLABLES = ["ka", "lo", "Mi", "ter", "Sun", "da", "x", "Rep", "ort", "fi", "LE", "bak", "tmp",
             "Old", "new", "Data", "img", "2024", "v1", "_", "Sik", "no te", "ä", "ß"]
# (extension, weight); "" = no extension. Backup extensions in all cases.
EXTENSIONS = [
    ("txt", 12), ("TXT", 3), ("c", 6), ("h", 6), ("cpp", 5), ("jpg", 8), ("JPG", 3), ("png", 6),
    ("doc", 4), ("pdf", 5), ("html", 3), ("log", 4), ("dat", 3), ("tmp", 2), ("TMP", 1),
    ("zip", 2), ("gz", 2), ("", 4), ("json", 3), ("py", 3), ("Dat", 1), ("bin", 2),
    ("bak", 2), ("BAK", 1), ("Bak", 1), ("sik", 1), ("SIK", 1), ("old", 1), ("OLD", 1),
    ("doc.BAK", 1), ("tar.old", 1),
]
MTIME_BASE = 820454400  # 1996-01-01 UTC


def words(rng, n):
    return "".join(rng.choice(SYLLABLES) for _ in range(n))


def build(root, scale=1):
    rng = random.Random(19960201)
    ext_names = [e for e, _ in EXTENSIONS]
    ext_weights = [w for _, w in EXTENSIONS]

    # Directories: each new one hangs below a random earlier one that is not
    # at full depth yet.
    dirs = [("", 0)]
    open_dirs = [0]
    for i in range(DIRS * scale - 1):
        parent = dirs[rng.choice(open_dirs)]
        name = words(rng, rng.randint(1, 3)) + "%d" % i
        if rng.random() < 0.03:
            name = "." + name  # hidden directory
        path = parent[0] + "/" + name if parent[0] else name
        depth = parent[1] + 1
        dirs.append((path, depth))
        if depth < MAX_DEPTH:
            open_dirs.append(len(dirs) - 1)
    for path, _ in dirs[1:]:
        os.mkdir(os.path.join(root, path))

    payload = b"dustbane benchmark payload " * 40
    for i in range(FILES * scale):
        d = dirs[rng.randrange(len(dirs))][0]
        ext = rng.choices(ext_names, ext_weights)[0]
        base = words(rng, rng.randint(1, 3)) + "%d" % i
        if rng.random() < 0.02:
            base = "." + base
        if rng.random() < 0.01:
            base = "~" + base
        name = base + ("." + ext if ext else "")
        path = os.path.join(root, d, name)
        r = rng.random()
        if r < 0.02:
            size = 0
        elif r < 0.021:
            size = rng.randint(1 << 30, 3 << 30)  # sparse, beyond 32 bits in sum
        else:
            size = rng.randint(1, 1000)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            if size > len(payload):
                os.ftruncate(fd, size)
            elif size:
                os.write(fd, payload[:size])
            t = MTIME_BASE + rng.randrange(30 * 365 * 86400)
            os.utime(fd, (t, t))
        finally:
            os.close(fd)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: maketree.py TREEDIR [SCALE]")
    root = os.path.abspath(sys.argv[1])
    scale = int(sys.argv[2]) if len(sys.argv) == 3 else 1
    version = VERSION if scale == 1 else "%s x%d" % (VERSION, scale)
    stamp = os.path.join(root, STAMP)
    if os.path.isfile(stamp):
        with open(stamp) as f:
            if f.read().strip() == version:
                print("tree up to date:", root)
                return
    if os.path.isdir(root) and os.listdir(root):
        if not os.path.exists(os.path.join(root, MARKER)):
            sys.exit("maketree.py: %s exists and is not a benchmark tree; not touching it" % root)
        shutil.rmtree(root)  # an unfinished or older tree of ours
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, MARKER), "w") as f:
        f.write(version + "\n")
    build(root, scale)
    with open(stamp, "w") as f:
        f.write(version + "\n")
    print("tree built:", root)


if __name__ == "__main__":
    main()
