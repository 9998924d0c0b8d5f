#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints which folder includes which and fails on a cycle or an upward arrow.

The layers run from the bottom up; a folder may include from its own layer's
folders only where no cycle forms, and from the layers below it freely.
Tests, benchmarks and fuzz targets stand above everything and are not checked.
"""
import os
import re
import sys
from collections import defaultdict

# Bottom first. Keep in step with docs/architecture.md.
SCHICHTEN = [
    ["abi", "platform"],
    ["walk"],
    ["collector", "dirsizes", "duplicates", "setup", "help"],
    ["app/jobs"],
    ["app/common"],
    ["app/viewer", "app/lists"],
    ["app/print", "app/search"],
    ["app/analysis"],
    ["app/shell"],
    ["app"],
]
GEPRUEFT = ("abi", "platform", "walk", "collector", "dirsizes", "duplicates", "setup", "app")
QUELLEN = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def rang_von(ordner):
    for rang, schicht in enumerate(SCHICHTEN):
        if ordner in schicht:
            return rang
    return None


def pfeile(wurzel):
    """{(from, to): [file, ...]} over every checked source file."""
    ergebnis = defaultdict(set)
    for oben in GEPRUEFT:
        for verz, unterverz, dateien in os.walk(os.path.join(wurzel, oben)):
            unterverz[:] = sorted(u for u in unterverz if u != "resources")
            von = os.path.relpath(verz, wurzel)
            for datei in sorted(dateien):
                if not datei.endswith(QUELLEN):
                    continue
                pfad = os.path.join(verz, datei)
                with open(pfad, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for kopf in INCLUDE.findall(text):
                    if os.path.exists(os.path.join(wurzel, kopf)):
                        nach = os.path.dirname(kopf)
                    elif os.path.exists(os.path.join(verz, kopf)):
                        nach = os.path.relpath(os.path.dirname(os.path.join(verz, kopf)), wurzel)
                    else:
                        continue  # a system or generated header
                    if nach != von:
                        ergebnis[(von, nach)].add(os.path.relpath(pfad, wurzel))
    return ergebnis


def zyklen(kanten):
    """Every cycle's folders, each found once (from its smallest member)."""
    nachbarn = defaultdict(set)
    for von, nach in kanten:
        nachbarn[von].add(nach)
    gefunden = []
    for start in sorted(nachbarn):
        stapel = [(start, [start])]
        while stapel:
            knoten, weg = stapel.pop()
            for weiter in sorted(nachbarn[knoten]):
                if weiter == start:
                    gefunden.append(weg)
                elif weiter > start and weiter not in weg:
                    stapel.append((weiter, weg + [weiter]))
    return gefunden


def main():
    wurzel = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), ".."))
    kanten = pfeile(wurzel)
    fehler = []
    for (von, nach), dateien in sorted(kanten.items()):
        rv, rn = rang_von(von), rang_von(nach)
        zeichen = "->"
        if rv is None or rn is None:
            fehler.append(f"{von} -> {nach}: folder in no layer (scripts/schichten.py)")
            zeichen = "?>"
        elif rn > rv:
            fehler.append(f"{von} -> {nach}: upward arrow ({', '.join(sorted(dateien))})")
            zeichen = "^>"
        print(f"{von:14} {zeichen} {nach:14} {len(dateien):3} files")
    for zyklus in zyklen(kanten):
        fehler.append("cycle: " + " -> ".join(zyklus + [zyklus[0]]))
    for f in fehler:
        print("error:", f, file=sys.stderr)
    if fehler:
        return 1
    print("no cycle, no upward arrow")
    return 0


if __name__ == "__main__":
    sys.exit(main())
