// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/laufwerksliste.h"

#include <QFile>

#include "platform/testhaken.h"

namespace dust {

namespace {

// Narrows the platform's drive table to what a search may walk and turns it into drive box entries
// and back. A table held in a function-local static takes the platform's place while it is set.
Testhaken<std::optional<std::vector<Laufwerk>>>& testtabelle() {
  static Testhaken<std::optional<std::vector<Laufwerk>>> t;
  return t;
}

}  // namespace

std::vector<Laufwerk> SuchLaufwerke() {
  // The first * gives the optional, the second its table, so a set but empty table still counts
  // and yields no drives.
  std::vector<Laufwerk> alle = *testtabelle() ? **testtabelle() : Laufwerkstabelle();
  std::vector<Laufwerk> r;
  for (auto& l : alle)
    if (l.typ == kTypFest || l.typ == kTypWechselbar) r.push_back(std::move(l));
  return r;
}

QStringList Laufwerkseintraege(const std::vector<Laufwerk>& laufwerke) {
  QStringList l{kAlleLaufwerke};
  for (const auto& w : laufwerke) l << LaufwerksText(w.einhaengepunkt);
  return l;
}

int Laufwerksindex(const QStringList& eintraege, const QString& drive) {
  if (drive.isEmpty()) return 0;
  // Entry 0 is skipped: with the mount points "/" and "/mnt", "/mnt" gives 2.
  for (int i = 1; i < eintraege.size(); ++i)
    if (eintraege[i] == drive) return i;
  return 0;
}

QString LaufwerksText(const std::string& einhaengepunkt) {
  return QFile::decodeName(QByteArray::fromStdString(einhaengepunkt));
}

std::string LaufwerksBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

void setzeLaufwerkstabelle(std::optional<std::vector<Laufwerk>> tabelle) { testtabelle().setzen(std::move(tabelle)); }

}  // namespace dust
