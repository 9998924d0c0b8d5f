// SPDX-License-Identifier: GPL-3.0-or-later
// Plain logic of the unused-file search: the category table, the criterion,
// the window titles.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "app/common/laufwerksliste.h"
#include "app/common/programmzustand.h"

namespace dust {

inline constexpr int kKategorieEigene = 5;  // "Selbst gewählte Dateiendungen"
// Files of equal content: compared by the duplicate search, not the collector.
inline constexpr int kKategorieDoppelte = 6;  // "Doppelte Dateien"
inline constexpr int kKategorieGross = 7;
inline constexpr int kKategorieAlt = 8;
inline constexpr int kKategorieZwischenspeicher = 9;
inline constexpr int kKategorieDefekteLinks = 10;
inline constexpr int kKategorieLeereVerzeichnisse = 11;
inline constexpr int kAnzahlKategorien = 12;

// Entries of the category combo box in order.
QStringList Kategorieneintraege();
// The fixed criterion of categories 0..4 and of the duplicate search ("" for any other index).
QString Kategoriekriterium(int index);
// The criterion of the user's own extensions: "*.BAK;*.TMP;*.XYZ"; "" for an empty list.
QString EigenesKriterium(const QStringList& indexliste);
// The criterion after the category `index` was chosen or the own extensions
// changed. An empty Indexliste keeps `bisher` for the own category.
QString KriteriumAktualisieren(int index, const QStringList& indexliste, const QString& bisher);

// The numbers of the categories that have one.
struct Suchgrenzen {
  int grossMB = kGrossVorgabe;  // "Große Dateien": at least this many MB (1024 * 1024 bytes)
  int altTage = kAltVorgabe;    // "Alte Dateien": not written for at least this many days
};
// Whether a category is judged by a number the user sets in the dialog.
bool KategorieMitZahl(int index);
// The criterion shown for the categories from "Doppelte Dateien" on ("" for
// the others and for "Doppelte Dateien", which the collector does not select).
QString ErweitertesKriterium(int index, const Suchgrenzen& grenzen);
// The pattern handed to the collector for a category: the criterion itself
// for the classic ones, the collector's own "::" pattern for the others.
QString Kategoriemuster(int index, const QString& kriterium, const Suchgrenzen& grenzen);
// The help text of a category, shown in the main window's status bar while
// the entry is chosen or pointed at.
QString KategorieStatustext(int index);

// The user's cache directory without a final '/': $XDG_CACHE_HOME when it is
// absolute, else ~/.cache. For root only root's own: a cache directory owned
// by another user (a variable kept by sudo) gives way to root's home's, and
// root's home comes from the user database, not from $HOME. "" without any.
QString Zwischenspeicherverzeichnis();

// The directories of a user-dirs.dirs text (XDG_*_DIR="$HOME/..." or an
// absolute path), with $HOME as `heim`; the home directory itself is none.
std::vector<std::string> Benutzerverzeichnisse(const std::string& text, const std::string& heim);
// Directories that "Leere Verzeichnisse" never lists however empty they are
// (full paths, no final '/'): the mount points of /etc/fstab, the home
// directory of every user of the user database, and the running user's
// XDG directories (Desktop, Downloads, Musik, ...), which the desktop keeps.
std::vector<std::string> GeschuetzteVerzeichnisse();

struct Fenstertitel {
  QString liste;        // the result list window
  QString fortschritt;  // the progress window
};
// Titles for a category and the setting Drive ("" = all drives).
Fenstertitel Fensterzeile(const QString& kategorie, const QString& drive);
// Titles of a search of one directory whatever drive was chosen (the cache).
Fenstertitel FensterzeileIn(const QString& kategorie, const QString& verzeichnis);
// True for the entry of the duplicate search.
bool IstDoppeltsuche(const QString& kategorie);



}  // namespace dust
