#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the deterministic benchmark trees of the file collector.

    maketree.py TREEDIR [SCALE]
    maketree.py --shape=real TREEDIR

The plain tree: about 220,000 files in 20,000 directories (SCALE times as
many), depth up to 8, mixed-case names and extensions (some of them backup
extensions, some names with several dots, hidden files), about 2 %
zero-length files and a few large sparse ones.

The real tree (--shape=real): about 250,000 entries in about 25,000
directories, with the shapes that hold a parallel walk up: three
directories of 20,000 entries each, chains of 60 levels, hard links and
symbolic links (to files and to directories), about 11 % backup names.

The same TREEDIR always gets the same tree; a finished tree is recognised by
its stamp file and not built again.
"""
import os
import random
import shutil
import sys

VERSION = "dustbane-bench-tree 1"
REAL_VERSION = "dustbane-bench-tree real 1"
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


def random_dirs(rng, count, max_depth):
    """The root ("", 0) and `count` directories as (path, depth): each new one
    hangs below a random earlier one that is not at `max_depth` yet."""
    dirs = [("", 0)]
    open_dirs = [0]
    for i in range(count):
        parent = dirs[rng.choice(open_dirs)]
        name = words(rng, rng.randint(1, 3)) + "%d" % i
        if rng.random() < 0.03:
            name = "." + name  # hidden directory
        path = parent[0] + "/" + name if parent[0] else name
        depth = parent[1] + 1
        dirs.append((path, depth))
        if depth < max_depth:
            open_dirs.append(len(dirs) - 1)
    return dirs


def build(root, scale=1):
    rng = random.Random(19960201)
    ext_names = [e for e, _ in EXTENSIONS]
    ext_weights = [w for _, w in EXTENSIONS]

    dirs = random_dirs(rng, DIRS * scale - 1, MAX_DEPTH)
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
        write_file(path, size, MTIME_BASE + rng.randrange(30 * 365 * 86400), payload)


def write_file(path, size, t, payload):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        if size > len(payload):
            os.ftruncate(fd, size)
        elif size:
            os.write(fd, payload[:size])
        os.utime(fd, (t, t))
    finally:
        os.close(fd)


# The real tree: counts of its parts.
REAL_DIRS = 25000        # all directories, the chains' and the big ones included
REAL_ENTRIES = 250000    # directories, files and links
BIG_DIRS = 3             # directories of BIG_ENTRIES entries each
BIG_ENTRIES = 20000
CHAINS = 12              # chains of CHAIN_DEPTH levels, a few files on every level
CHAIN_DEPTH = 60
BACKUP_SHARE = 0.11
REAL_EXT = [("txt", 12), ("c", 6), ("h", 6), ("cpp", 5), ("jpg", 8), ("JPG", 3), ("png", 6),
            ("pdf", 5), ("html", 3), ("log", 4), ("dat", 3), ("tmp", 2), ("zip", 2), ("gz", 2),
            ("", 4), ("json", 3), ("py", 3), ("bin", 2), ("o", 4), ("so", 1)]
REAL_BACKUP = [("bak", 4), ("BAK", 2), ("Bak", 1), ("sik", 1), ("SIK", 1), ("old", 2), ("OLD", 1),
               ("doc.BAK", 1), ("tar.old", 1)]


def build_real(root):
    rng = random.Random(20261224)
    names = [e for e, _ in REAL_EXT]
    weights = [w for _, w in REAL_EXT]
    bnames = [e for e, _ in REAL_BACKUP]
    bweights = [w for _, w in REAL_BACKUP]
    payload = b"dustbane benchmark payload " * 40
    serial = [0]

    def name_for():
        serial[0] += 1
        if rng.random() < BACKUP_SHARE:
            ext = rng.choices(bnames, bweights)[0]
        else:
            ext = rng.choices(names, weights)[0]
        base = words(rng, rng.randint(1, 3)) + "%d" % serial[0]
        if rng.random() < 0.02:
            base = "." + base
        return base + ("." + ext if ext else "")

    def size_for():
        r = rng.random()
        if r < 0.03:
            return 0
        if r < 0.031:
            return rng.randint(1 << 30, 3 << 30)
        return rng.randint(1, 1000)

    # Directories: a random tree of moderate depth, then the chains and the
    # big directories hung into it.
    dirs = random_dirs(rng, REAL_DIRS - 1 - CHAINS * CHAIN_DEPTH - BIG_DIRS, 10)
    chain_dirs = []
    for c in range(CHAINS):
        parent = dirs[rng.randrange(len(dirs))][0]
        path = parent
        for level in range(CHAIN_DEPTH):
            path = (path + "/" if path else "") + "k%d_%d" % (c, level)
            chain_dirs.append(path)
    big = []
    for b in range(BIG_DIRS):
        parent = dirs[rng.randrange(len(dirs))][0]
        big.append((parent + "/" if parent else "") + "gross%d" % b)
    for path, _ in dirs[1:]:
        os.mkdir(os.path.join(root, path))
    for path in chain_dirs + big:
        os.mkdir(os.path.join(root, path))

    files = []  # paths of the regular files, for the links

    def new_file(path):
        p = os.path.join(root, path, name_for())
        write_file(p, size_for(), MTIME_BASE + rng.randrange(30 * 365 * 86400), payload)
        files.append(p)

    for path in big:
        for _ in range(BIG_ENTRIES):
            new_file(path)
    for path in chain_dirs:
        for _ in range(3):
            new_file(path)
    all_dirs = [d for d, _ in dirs] + chain_dirs
    rest = REAL_ENTRIES - REAL_DIRS - len(files)
    hard = int(rest * 0.03)
    soft = int(rest * 0.02)
    for _ in range(rest - hard - soft):
        new_file(all_dirs[rng.randrange(len(all_dirs))])
    for _ in range(hard):
        os.link(files[rng.randrange(len(files))],
                os.path.join(root, all_dirs[rng.randrange(len(all_dirs))], name_for()))
    for i in range(soft):
        where = os.path.join(root, all_dirs[rng.randrange(len(all_dirs))], name_for())
        if i % 4 == 0:  # a link to a directory, which no walk follows
            os.symlink(os.path.join(root, all_dirs[rng.randrange(len(all_dirs))]), where)
        else:
            os.symlink(files[rng.randrange(len(files))], where)


def main():
    args = sys.argv[1:]
    real = bool(args) and args[0] == "--shape=real"
    if real:
        args = args[1:]
    if len(args) not in (1, 2) or (real and len(args) != 1):
        sys.exit("usage: maketree.py TREEDIR [SCALE] | maketree.py --shape=real TREEDIR")
    root = os.path.abspath(args[0])
    scale = int(args[1]) if len(args) == 2 else 1
    version = REAL_VERSION if real else VERSION if scale == 1 else "%s x%d" % (VERSION, scale)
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
    if real:
        build_real(root)
    else:
        build(root, scale)
    with open(stamp, "w") as f:
        f.write(version + "\n")
    print("tree built:", root)


if __name__ == "__main__":
    main()
