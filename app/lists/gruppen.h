// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate groups of a result list: what deleting all but one file of
// each group frees, marking all but one file of every group, and sorting
// that keeps the rows of a group together. A file is one device and inode:
// its names (hard links, one directory reached twice) are rows of one file,
// and deleting one of them frees nothing while another stays. Plain C++ on
// the records.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/lists/dateisatz.h"

namespace dust {

// True when some record belongs to a duplicate group.
bool IstDoppeltliste(const std::vector<Dateisatz>& saetze);

// Two records of one group name the same file (same device and inode; a
// record without identity is a file of its own).
bool selbeDatei(const Dateisatz& a, const Dateisatz& b);

// The files of each group, groups by ascending number: each file the rows
// of its names, files in list order of their first row.
struct Gruppendateien {
  uint32_t gruppe = 0;
  std::vector<std::vector<int>> dateien;
};
std::vector<Gruppendateien> DateienJeGruppe(const std::vector<Dateisatz>& saetze);

struct Gruppenbilanz {
  uint64_t gruppen = 0;  // groups with at least two files listed
  uint64_t dateien = 0;  // files (not names) in them
  uint64_t frei = 0;     // what deleting all but one file of each frees
};
Gruppenbilanz GruppenBilanz(const std::vector<Dateisatz>& saetze);

// "812 Bytes", "1,5 KB", "4,33 GB".
QString Groessentext(uint64_t bytes);
// A count as the user reads it, in German digit groups ("1.234").
QString Zahltext(uint64_t n);

// The status pane's addition for a duplicate list ("" for any other list),
// and the same from its balance.
QString Gruppenstatus(const std::vector<Dateisatz>& saetze);
QString Gruppenstatus(const Gruppenbilanz& bilanz);

// Which file of each group stays when the others are marked.
enum class Behaltwahl { Aelteste, Neueste, UnterVerzeichnis };

struct Markierung {
  std::vector<int> zeilen;           // ascending row positions to mark
  uint64_t gruppen = 0;              // groups in which rows were marked
  uint64_t ohneTreffer = 0;          // UnterVerzeichnis: groups with no file below it, left unmarked
};
// Marks every name of every file of each group but one file: the oldest or
// newest by modification time (the first in list order among equals), or
// the first with a name below `verzeichnis` (absolute, bytes; groups without
// one stay unmarked). A group keeps at least one file with all its names
// unmarked, so a delete of the marked rows never takes a group's last copy.
Markierung DoppelteMarkieren(const std::vector<Dateisatz>& saetze, Behaltwahl behalten,
                             const std::string& verzeichnis = {});

// The sort order of a duplicate list by column `spalte` (see Sortierfolge):
// the groups stay together, ordered by their first row's key once each
// group's rows are ordered by it (by name: the group of the smallest path
// first; by size; by date: the group of the oldest file first); column 0 the
// found order, column 5 the group number.
std::vector<uint32_t> GruppenSortierfolge(const std::vector<Dateisatz>& liste, const std::vector<uint32_t>& nummern,
                                          int spalte, bool absteigend);

}  // namespace dust
