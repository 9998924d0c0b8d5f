// SPDX-License-Identifier: GPL-3.0-or-later
// Reader and writer of profile ("INI") files.
//
// Sections and keys are matched without regard to letter case; the first
// occurrence of a section and of a key in it counts. Values read back are cut
// at the first NUL and at 254 characters, blanks around them are dropped and
// one pair of enclosing quotes is removed. Lines end with LF, CR LF or a lone
// CR. Each line is decoded on its own: UTF-8 when it is valid UTF-8, else
// Windows-1252, so a file edited with editors of both kinds reads unchanged.
// Files are written as UTF-8.
//
// Reading streams the file, never holds it whole. A write is one
// read-modify-write under an exclusive lock (a lock file beside the file), so
// two instances writing at once are serialised and never splice the file. It
// copies every line it does not change (comments, blank lines, unknown
// sections and keys, their order) byte for byte, or converted to UTF-8 once,
// into a temporary file that then replaces the original, so a crash never
// leaves half a file.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace dust::profil {

// Longest value a read returns.
inline constexpr int kWertLaenge = 254;

struct Eintrag {
  QString abschnitt;
  QString schluessel;
  QString wert;
};

// The values of some sections of a file, as one read found them.
class Auszug {
 public:
  std::optional<QString> wert(const QString& abschnitt, const QString& schluessel) const;
  // Sections read, in file order (spelling as in the file).
  QStringList abschnitte() const { return abschnittsfolge_; }
  // Keys of a section in file order (spelling as in the file).
  QStringList schluessel(const QString& abschnitt) const;

 private:
  friend Auszug lesen(const QString&, const QStringList&);
  struct Abschnitt {
    QHash<QString, QString> werte;  // folded key -> value
    QStringList reihenfolge;
  };
  QHash<QString, Abschnitt> abschnitte_;  // folded section name -> keys
  QStringList abschnittsfolge_;
};

// Reads the given sections (all sections when the list is empty). A missing or
// unreadable file gives an empty extract.
Auszug lesen(const QString& pfad, const QStringList& abschnitte = {});

// One value, or nullopt when file, section or key is missing.
std::optional<QString> lesenEinzeln(const QString& pfad, const QString& abschnitt,
                                    const QString& schluessel);

// Applies the entries in order (a later entry for the same key wins) in one
// atomic write, creating file, sections and keys as needed. New keys go after
// the last key of their section, new sections to the end of the file; new
// lines end as the file's first line does (LF in a new file). Returns
// false, leaving the file untouched, when it cannot be read or written, has
// no write permission bit at all (also for root), another writer holds it
// for too long, or an entry has a section or key name that cannot be stored.
bool schreiben(const QString& pfad, const QList<Eintrag>& eintraege);

// How a stored value text reads back (NUL and length cut, blanks, quotes).
QString wertAusRohtext(QStringView roh);
// How a value is stored so that it reads back unchanged as far as the format
// allows: cut at the first line break or NUL; quoted when it ends in blanks
// or is itself enclosed in quotes.
QString wertZumSpeichern(const QString& wert);

// Case-insensitive name key.
inline QString gefaltet(const QString& name) { return name.trimmed().toCaseFolded(); }

}  // namespace dust::profil
