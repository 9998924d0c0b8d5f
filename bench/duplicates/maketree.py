#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the duplicate benchmark tree (deterministic, rebuilt only when missing).

  maketree.py DIR [SCALE]   (SCALE 1.0 is the full tree, about 7.7 GB)

At scale 1: 3,000 photos of 0.2-3 MB, 30 % of them copied one to three times
into other folders (phone, camera, backup); 18,000 documents of 1-50 KB, 10 %
copied once; decoys of the same size and other content (2,000 documents,
300 photos), 200 photos with a decoy that has the same first and last 256 KiB
and a different middle; 300 photos with a hard link in another folder (some
of them also copied). Counts scale with SCALE, sizes stay.
"""
import os
import random
import sys

root = sys.argv[1]
scale = float(sys.argv[2]) if len(sys.argv) > 2 else 0.25
stamp = os.path.join(root, ".shape")
want = "scale=%g v1\n" % scale
if os.path.exists(stamp) and open(stamp).read() == want:
    sys.exit(0)
if os.path.exists(root):
    import shutil
    shutil.rmtree(root)
os.makedirs(root)
rnd = random.Random(27)
n = lambda full: max(2, int(round(full * scale)))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


sizes_used = set()
def new_size(lo, hi):
    while True:
        s = rnd.randint(lo, hi)
        if s not in sizes_used:
            sizes_used.add(s)
            return s


photos = []
for i in range(n(3000)):
    size = new_size(200_000, 3_000_000)
    path = os.path.join(root, "fotos", "%d" % (2015 + i % 10), "%02d" % (1 + i % 12), "IMG_%05d.JPG" % i)
    data = os.urandom(size)
    write(path, data)
    photos.append((path, data))
    if rnd.random() < 0.30:
        for c in range(rnd.randint(1, 3)):
            where = ("handy/DCIM/Camera", "kamera/DCIM/100CANON", "sicherung/bilder")[c]
            write(os.path.join(root, where, "%d" % (i % 20), "IMG_%05d.JPG" % i), data)
docs = []
for i in range(n(18000)):
    size = new_size(1_000, 50_000)
    path = os.path.join(root, "dokumente", "projekt%02d" % (i % 40), "teil%d" % (i % 7), "dok%05d.txt" % i)
    data = os.urandom(size)
    write(path, data)
    docs.append((path, size))
    if rnd.random() < 0.10:
        write(os.path.join(root, "downloads", "%d" % (i % 10), "dok%05d (1).txt" % i), data)
# Decoys: the size of another file, other content.
for j in range(n(2000)):
    path, size = docs[rnd.randrange(len(docs))]
    write(os.path.join(root, "attrappen", "dok", "%d" % (j % 10), "a%05d.txt" % j), os.urandom(size))
for j in range(n(300)):
    path, data = photos[rnd.randrange(len(photos))]
    write(os.path.join(root, "attrappen", "foto", "b%05d.JPG" % j), os.urandom(len(data)))
# Same first and last block, a different middle (blocks of up to 256 KiB).
for j in range(n(200)):
    path, data = photos[rnd.randrange(len(photos))]
    mid = len(data) // 2
    fake = data[:mid] + bytes([data[mid] ^ 0x55]) + data[mid + 1:]
    write(os.path.join(root, "attrappen", "mitte", "m%05d.JPG" % j), fake)
# Hard links: one file, two names, frees nothing.
for j, (path, data) in enumerate(rnd.sample(photos, n(300))):
    dst = os.path.join(root, "verweise", "%d" % (j % 5), os.path.basename(path))
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    if not os.path.exists(dst):
        os.link(path, dst)
open(stamp, "w").write(want)
