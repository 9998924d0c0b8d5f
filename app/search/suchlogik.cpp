// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/suchlogik.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cstdlib>

namespace dust {

namespace {

// Turns a category index into the texts, patterns and directories a search needs. The index is the
// shared key: the table here and the status texts are read by position, so their order must match
// the kKategorie constants. Categories 0 to 5 hand their visible criterion on as the pattern,
// while the later ones, apart from the duplicates, get a "::" pattern, some with a number from the
// limits. The directory functions read the environment and the user database afresh on every call.
const char kDoppeltEintrag[] = "Doppelte Dateien";

// An empty kriterium means the text comes from elsewhere: EigenesKriterium for the own extensions,
// kDoppeltKriterium for duplicates, ErweitertesKriterium for the rest.
struct Kategorie {
  const char* eintrag;
  const char* kriterium;
};

const std::array<Kategorie, kAnzahlKategorien>& kategorien() {
  // A surplus row does not compile, but a missing one does: it leaves null pointers at the end,
  // which show up as an empty entry.
  static const std::array<Kategorie, kAnzahlKategorien> t{{
      {"Sicherungsdateien", "*.SIK; *.BAK; *.OLD"},
      {"Temporäre Dateien", "*.TMP"},
      {"Archivdateien", "*.ARC; *.ARJ; *.LHA; *.ZIP"},
      {"Grafikdateien",
       "*.BMP; *.CAL; *.CMP; *.EPS; *.GIF; *.GEM; *.JPG; *.MAC; *.MSP; *.PCD; *.PCX; *.PCT; *.RAS; "
       "*.TGA; *.TIF; *.WMF; *.WPG"},
      {"Dateien mit Länge 0", "*"},
      {"Selbst gewählte Dateiendungen", ""},
      {kDoppeltEintrag, ""},
      {"Große Dateien", ""},
      {"Alte Dateien", ""},
      {"Zwischenspeicher", ""},
      {"Defekte Verknüpfungen", ""},
      {"Leere Verzeichnisse", ""},
  }};
  return t;
}

const char kDoppeltKriterium[] = "Gleicher Inhalt (Dateien mit Länge über 0)";

}  // namespace

QStringList Kategorieneintraege() {
  QStringList l;
  for (const auto& k : kategorien()) l << QString::fromUtf8(k.eintrag);
  return l;
}

// Recognises the search by its visible entry text; the table uses the same constant, so a
// rewording cannot separate the two.
bool IstDoppeltsuche(const QString& kategorie) { return kategorie == QString::fromUtf8(kDoppeltEintrag); }

QString Kategoriekriterium(int index) {
  // Must come before the range check, which would turn index 6 into an empty text.
  if (index == kKategorieDoppelte) return QString::fromUtf8(kDoppeltKriterium);
  if (index < 0 || index >= kKategorieEigene) return {};
  return QString::fromUtf8(kategorien()[static_cast<std::size_t>(index)].kriterium);
}

// Entries are expected without a dot: "BAK" becomes "*.BAK", but ".BAK" would become "*..BAK".
QString EigenesKriterium(const QStringList& indexliste) {
  QString k;
  for (int i = 0; i < indexliste.size(); ++i) {
    k += i == 0 ? QStringLiteral("*.") : QStringLiteral(";*.");
    k += indexliste[i];
  }
  return k;
}

QString KriteriumAktualisieren(int index, const QStringList& indexliste, const QString& bisher) {
  if (index == kKategorieEigene) return indexliste.isEmpty() ? bisher : EigenesKriterium(indexliste);
  if ((index >= 0 && index < kKategorieEigene) || index == kKategorieDoppelte) return Kategoriekriterium(index);
  // Indices 7 to 11 and those outside the table end here and leave the criterion untouched.
  return bisher;
}

bool KategorieMitZahl(int index) { return index == kKategorieGross || index == kKategorieAlt; }

QString ErweitertesKriterium(int index, const Suchgrenzen& g) {
  switch (index) {
    case kKategorieDoppelte:
      return Kategoriekriterium(index);
    case kKategorieGross:
      return QStringLiteral("Dateien ab %1 MB").arg(g.grossMB);
    case kKategorieAlt:
      return g.altTage == 1 ? QStringLiteral("Dateien, seit 1 Tag nicht geändert")
                            : QStringLiteral("Dateien, seit %1 Tagen nicht geändert").arg(g.altTage);
    case kKategorieZwischenspeicher: {
      const QString ort = Zwischenspeicherverzeichnis();
      return ort.isEmpty() ? QStringLiteral("Kein Zwischenspeicher-Verzeichnis gefunden")
                           : QStringLiteral("Alle Dateien in ") + ort;
    }
    case kKategorieDefekteLinks:
      return QStringLiteral("Symbolische Verknüpfungen, deren Ziel nicht existiert");
    case kKategorieLeereVerzeichnisse:
      return QStringLiteral("Verzeichnisse ohne Einträge oder nur mit leeren Verzeichnissen");
    default:
      return {};
  }
}

QString Kategoriemuster(int index, const QString& kriterium, const Suchgrenzen& g) {
  switch (index) {
    case kKategorieGross:
      // Widened before multiplying: 2048 MB are 2147483648 bytes, one more than a 32-bit int can
      // hold.
      return QStringLiteral("::GROSS ") + QString::number(qint64(g.grossMB) * 1024 * 1024);
    case kKategorieAlt:
      return QStringLiteral("::ALT ") + QString::number(g.altTage);
    case kKategorieZwischenspeicher:
      return QStringLiteral("::ALLE");
    case kKategorieDefekteLinks:
      return QStringLiteral("::DEFEKT");
    case kKategorieLeereVerzeichnisse:
      return QStringLiteral("::LEER");
    case kKategorieDoppelte:
      return {};
    default:
      return kriterium;
  }
}

QString KategorieStatustext(int index) {
  // Short enough for the status bar of a main window of the default width.
  static const char* const texte[kAnzahlKategorien] = {
      "Sucht Sicherungskopien (*.SIK, *.BAK, *.OLD)",
      "Sucht temporäre Dateien (*.TMP)",
      "Sucht Archive (*.ARC, *.ARJ, *.LHA, *.ZIP)",
      "Sucht Bilder in Grafikformaten",
      "Sucht Dateien ohne Inhalt",
      "Sucht Dateien mit Ihren eigenen Endungen",
      "Sucht Dateien mit gleichem Inhalt",
      "Sucht Dateien ab einer Mindestgröße, die größten zuerst",
      "Sucht Dateien, die lange nicht geändert wurden",
      "Sucht die Dateien Ihres Zwischenspeichers",
      "Sucht Verknüpfungen, deren Ziel fehlt",
      "Sucht leere Verzeichnisse, die tiefsten zuerst",
  };

  if (index < 0 || index >= kAnzahlKategorien) return {};
  return QString::fromUtf8(texte[index]);
}

QString Zwischenspeicherverzeichnis() {
  const bool root = ::geteuid() == 0;
  // Copies the path out at once, because getpwuid returns static storage that a later lookup may
  // overwrite. An unknown user or a relative path gives "".
  const auto heimVon = [](uid_t uid) -> std::string {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? std::string(pw->pw_dir) : std::string();
  };
  std::string ort;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/') ort = x;
  if (ort.empty()) {
    const char* heim = std::getenv("HOME");
    // The user database also serves an ordinary user whose HOME is unset or relative.
    const std::string h = !root && heim && heim[0] == '/' ? std::string(heim) : heimVon(::geteuid());
    if (!h.empty()) ort = h + "/.cache";
  }
  if (root && !ort.empty()) {
    // Not root's when it is there and someone else's.
    struct stat st;
    // A path that does not exist yet fails stat and is kept. Under sudo with
    // XDG_CACHE_HOME=/home/a/.cache owned by uid 1000, the result changes to root's home plus
    // "/.cache".
    if (::stat(ort.c_str(), &st) == 0 && st.st_uid != 0) {
      const std::string h = heimVon(0);
      ort = h.empty() ? std::string() : h + "/.cache";
    }
  }
  while (ort.size() > 1 && ort.back() == '/') ort.pop_back();
  return QFile::decodeName(QByteArray::fromStdString(ort));
}

// Lines that do not fit are skipped without an error. With `heim` "/home/a", the line
// XDG_MUSIC_DIR="$HOME/Musik/" yields "/home/a/Musik".
std::vector<std::string> Benutzerverzeichnisse(const std::string& text, const std::string& heim) {
  std::vector<std::string> r;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t ende = text.find('\n', pos);
    // The last line may lack its newline; pos then moves past the end and the loop stops.
    if (ende == std::string::npos) ende = text.size();
    std::string zeile = text.substr(pos, ende - pos);
    pos = ende + 1;
    const std::size_t gleich = zeile.find('=');
    // The prefix test has to stay first: once "XDG_" matches, the '=' is at position 4 or later,
    // so gleich - 4 cannot wrap below zero.
    if (zeile.rfind("XDG_", 0) != 0 || gleich == std::string::npos || zeile.compare(gleich - 4, 4, "_DIR") != 0) continue;
    std::string wert = zeile.substr(gleich + 1);
    // The length test rejects a lone quote, which would count as both the opening and the closing
    // one.
    if (wert.size() < 2 || wert.front() != '"' || wert.back() != '"') continue;
    wert = wert.substr(1, wert.size() - 2);
    if (wert.rfind("$HOME", 0) == 0) {
      if (heim.empty()) continue;
      wert = heim + wert.substr(5);
    }
    if (wert.empty() || wert.front() != '/') continue;
    while (wert.size() > 1 && wert.back() == '/') wert.pop_back();
    // "$HOME/" has been cut down to `heim` by now and is dropped here. The comparison is literal,
    // so `heim` must arrive without a final '/'.
    if (wert != heim) r.push_back(std::move(wert));
  }
  return r;
}

// A path can occur more than once in the result, as the running user's home is usually in the user
// database too.
std::vector<std::string> GeschuetzteVerzeichnisse() {
  std::vector<std::string> r = EingetrageneEinhaengepunkte();
  const auto ohneSchraegstrich = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  ::setpwent();
  // Each getpwent call may overwrite the previous record, so the path is copied into the list
  // before the next step.
  while (const passwd* pw = ::getpwent())
    if (pw->pw_dir && pw->pw_dir[0] == '/') r.push_back(ohneSchraegstrich(pw->pw_dir));
  ::endpwent();
  const char* heimVariable = std::getenv("HOME");
  std::string heim = heimVariable && heimVariable[0] == '/' ? heimVariable : "";
  if (heim.empty())
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') heim = pw->pw_dir;
  // Needed before the call of Benutzerverzeichnisse, where "/home/a/" would never equal a stripped
  // "/home/a".
  heim = ohneSchraegstrich(heim);
  // Added although the user database was walked, since HOME may point somewhere else.
  if (!heim.empty()) r.push_back(heim);
  std::string konfiguration;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') konfiguration = x;
  else if (!heim.empty()) konfiguration = heim + "/.config";
  if (!konfiguration.empty()) {
    QFile f(QFile::decodeName(QByteArray::fromStdString(konfiguration + "/user-dirs.dirs")));
    // Without a readable file the list simply stays as it is.
    if (f.open(QIODevice::ReadOnly)) {
      // Reads at most 65536 bytes; entries beyond that are not seen.
      const QByteArray text = f.read(1 << 16);
      for (std::string& p : Benutzerverzeichnisse(text.toStdString(), heim)) r.push_back(std::move(p));
    }
  }
  return r;
}

Fenstertitel Fensterzeile(const QString& kategorie, const QString& drive) {
  // The braces fill Fenstertitel in the order of its declaration: first the result list, then the
  // progress window.
  if (!drive.isEmpty())
    return {QStringLiteral("Suchergebnis: ") + kategorie + QStringLiteral(" auf ") + drive,
            QStringLiteral("Suche: ") + kategorie + QStringLiteral(" auf ") + drive};
  // The doubled "auf" is the program's own text of the progress window.
  return {QStringLiteral("Suchergebnis: ") + kategorie + QStringLiteral(" auf allen Laufwerken"),
          QStringLiteral("Suche: ") + kategorie + QStringLiteral(" auf auf allen Laufwerken")};
}

Fenstertitel FensterzeileIn(const QString& kategorie, const QString& verzeichnis) {
  return {QStringLiteral("Suchergebnis: ") + kategorie + QStringLiteral(" in ") + verzeichnis,
          QStringLiteral("Suche: ") + kategorie + QStringLiteral(" in ") + verzeichnis};
}


}  // namespace dust
