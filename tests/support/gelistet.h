// SPDX-License-Identifier: GPL-3.0-or-later
// Records as a search makes them from the entries as they are now: a delete
// run refuses a record whose size or time no longer fit its entry.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/lists/dateisatz.h"
#include "platform/sicherverzeichnis.h"
#include "platform/zeitstempel.h"

namespace dust::test {

// `satz` with the size, "dd.mm.yy" and "HH:MM" of the entry it names (not
// followed through a link) and, with `kennung`, its device, inode and exact
// time; unchanged when the entry does not exist.
inline Dateisatz gelistet(Dateisatz satz, bool kennung = false) {
  // Step by step from "/": paths longer than PATH_MAX too.
  struct stat st {};
  const int d = sicherVerzeichnisOeffnen(satz.Pfad, Aufloesung::Schrittweise);
  const bool da = d >= 0 && ::fstatat(d, satz.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (d >= 0) ::close(d);
  if (!da && ::lstat(satz.vollerPfad().c_str(), &st) != 0) return satz;
  if (!S_ISDIR(st.st_mode)) satz.Groesse = uint64_t(st.st_size);
  char datum[8], uhrzeit[5];
  zeitstempelTexte(st.st_mtim.tv_sec, datum, uhrzeit);
  satz.Datum.assign(datum, 8);
  satz.Uhrzeit.assign(uhrzeit, 5);
  if (kennung)
    satz.Kennung = Dateikennung{uint64_t(st.st_dev), uint64_t(st.st_ino),
                                int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  return satz;
}

inline std::vector<Dateisatz> gelistet(std::vector<Dateisatz> saetze, bool kennung = false) {
  for (Dateisatz& s : saetze) s = gelistet(std::move(s), kennung);
  return saetze;
}

}  // namespace dust::test
