// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/einstellungen.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"
#include "platform/dustlib.h"
#include "platform/testhaken.h"

namespace dust {

namespace {

Testhaken<QString>& ersatzpfad() {
  static Testhaken<QString> h;
  return h;
}

// applicationFilePath() needs an application object. Before one exists, the link the kernel keeps
// for the running process gives the path, so the settings can be located that early.
QString programmdatei() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString konfigurationsbasis() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG rule: a relative value is to be ignored.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  return QDir::homePath() + QStringLiteral("/.config");
}

// A default is converted like a stored value.
QString vorgabeText(const QString& vorgabe) {
  // Cut at the first NUL, then to kWertLaenge characters. A caller therefore gets the same text
  // whether a value came from the file or from its default.
  QStringView v = vorgabe;
  const qsizetype nul = v.indexOf(QChar(0));
  if (nul >= 0) v = v.left(nul);
  return v.left(profil::kWertLaenge).toString();
}

// A long is wider than an int on 64-bit Linux, so a plain cast could turn a large stored number
// into an unrelated one. Here 3000000000 becomes 2147483647.
int alsInt(long n) {
  return static_cast<int>(std::clamp<long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Needed before the first save into the configuration directory, where the dustbane folder may not
// exist yet. The result of mkpath() is not checked.
void dateiverzeichnisAnlegen(const QString& pfad) {
  const QString verzeichnis = QFileInfo(pfad).absolutePath();
  if (!QFileInfo::exists(verzeichnis)) QDir().mkpath(verzeichnis);
}

}  // namespace

// completeBaseName() drops only the last suffix: /opt/x/dust.bin gives dust.INI, a.b.c gives
// a.b.INI. With a base of /home/u/.config and a directory that is not writable, the first becomes
// /home/u/.config/dustbane/dust.INI.
QString einstellungsdateiFuer(const QString& programm, bool verzeichnisBeschreibbar,
                              const QString& basis) {
  const QFileInfo info(programm);
  const QString name = info.completeBaseName() + QStringLiteral(".INI");
  if (!verzeichnisBeschreibbar) return basis + QStringLiteral("/dustbane/") + name;
  QString verzeichnis = info.path();
  // For a program directly in the root, path() is already "/", and adding another slash would
  // double it.
  if (!verzeichnis.endsWith(u'/')) verzeichnis += u'/';
  return verzeichnis + name;
}

QString einstellungsdatei() {
  // A path set through setzeEinstellungsdatei() wins over everything below, including the check
  // for write access.
  if (!ersatzpfad()->isEmpty()) return *ersatzpfad();
  const QString programm = programmdatei();
  const QString verzeichnis = QFileInfo(programm).path();
  const QByteArray v = QFile::encodeName(verzeichnis);
  // An installed program's bin/ stays clean even when root may write it.
  const bool beschreibbar =
      ::access(v.constData(), W_OK) == 0 && !installierteAnordnung(v.toStdString() + '/');
  return einstellungsdateiFuer(programm, beschreibbar, konfigurationsbasis());
}

void setzeEinstellungsdatei(const QString& pfad) { ersatzpfad().setzen(pfad); }

QString IniLesen(const QString& abschnitt, const QString& schluessel, const QString& vorgabe) {
  // The default applies only when no value comes back. A value that is present but empty is
  // returned as it is.
  const std::optional<QString> wert = profil::lesenEinzeln(einstellungsdatei(), abschnitt, schluessel);
  return wert ? *wert : vorgabeText(vorgabe);
}

void IniSchreibenAlle(const QList<profil::Eintrag>& eintraege) {
  const QString pfad = einstellungsdatei();
  dateiverzeichnisAnlegen(pfad);
  profil::schreiben(pfad, eintraege);
}

void IniSchreiben(const QString& abschnitt, const QString& schluessel, const QString& wert) {
  IniSchreibenAlle({{abschnitt, schluessel, wert}});
}

// Parsing stops at the first character that is no digit: " -12abc" gives -12, "abc" gives 0. Only
// spaces and tabs are skipped in front, and a sign must directly precede the digits.
long IniZahlAusText(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negativ = false;
  // The increment steps over either sign, while the comparison sees the character before it; a "+"
  // leaves negativ false.
  if (i < n && (text[i] == u'-' || text[i] == u'+')) negativ = text[i++] == u'-';
  // Saturates instead of overflowing on absurd numbers in a damaged file.
  constexpr long grenze = std::numeric_limits<long>::max();
  long wert = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const int ziffer = text[i].unicode() - u'0';
    // Tested before multiplying, as signed overflow is undefined. With a limit of
    // 9223372036854775807, 922337203685477580 may still take a 7 but an 8 saturates. Once at the
    // limit, wert stays there for the remaining digits.
    wert = wert > (grenze - ziffer) / 10 ? grenze : wert * 10 + ziffer;
  }
  // wert is at most the largest long, so its negation always fits; the smallest long is never
  // returned.
  return negativ ? -wert : wert;
}

long IniZahl(const QString& abschnitt, const QString& schluessel, const QString& vorgabe) {
  return IniZahlAusText(IniLesen(abschnitt, schluessel, vorgabe));
}

// Fills zustand() from a single extract of five sections. The index count must be known before the
// confirmation mode is read, because the key of that mode depends on it.
void EinstellungenLaden() {
  // One read of the file for the whole start-up set; the keys are taken in the documented order.
  const profil::Auszug a = profil::lesen(
      einstellungsdatei(), {QStringLiteral("Ansicht"), QStringLiteral("frmMain"),
                            QStringLiteral("Indizes"), QStringLiteral("Allgemein"), QStringLiteral("Suchen")});
  // Same fallback as IniLesen(), but taken from the extract, so no further file access happens per
  // key.
  const auto text = [&a](const char* abschnitt, const QString& schluessel, const char* vorgabe) {
    const std::optional<QString> w = a.wert(QLatin1String(abschnitt), schluessel);
    return w ? *w : vorgabeText(QString::fromLatin1(vorgabe));
  };
  const auto zahl = [&](const char* abschnitt, const char* schluessel, const char* vorgabe) {
    return IniZahlAusText(text(abschnitt, QLatin1String(schluessel), vorgabe));
  };

  Programmzustand& z = zustand();
  // Switches are stored as -1 for on and 0 for off; when reading, any number other than 0 counts
  // as on.
  z.ToolbarSichtbar = zahl("Ansicht", "ToolbarVisible", "-1") != 0;
  z.StatusbarSichtbar = zahl("Ansicht", "StatusbarVisible", "-1") != 0;
  z.Papierkorb = zahl("Ansicht", "Papierkorb", "0") != 0;
  z.Paketschutz = zahl("Ansicht", "Paketschutz", "-1") != 0;

  z.Schrift.name = text("Ansicht", QStringLiteral("TabFontName"), "Arial");
  z.Schrift.groesse = alsInt(zahl("Ansicht", "TabFontSize", "10"));
  z.Schrift.fett = alsInt(zahl("Ansicht", "TabFontBold", "1"));
  z.Schrift.kursiv = alsInt(zahl("Ansicht", "TabFontItalic", "0"));

  z.HauptLinks = alsInt(zahl("frmMain", "Left", "1000"));
  z.HauptOben = alsInt(zahl("frmMain", "Top", "1000"));
  z.HauptBreite = alsInt(zahl("frmMain", "Width", "9000"));
  z.HauptHoehe = alsInt(zahl("frmMain", "Height", "5000"));

  // Clamped before reserve() and the loop, so a negative count gives an empty list and a huge one
  // stops at kHoechsteIndexanzahl.
  const int n = static_cast<int>(std::clamp<long>(zahl("Indizes", "AnzahlIndizes", "0"), 0, kHoechsteIndexanzahl));
  z.Indexliste.clear();
  z.Indexliste.reserve(n);
  // A missing key adds an empty entry instead of being skipped. The list keeps n entries, and key
  // k stays at position k - 1.
  for (int k = 1; k <= n; ++k) z.Indexliste.append(text("Indizes", QString::number(k), ""));

  z.Drive = text("Allgemein", QStringLiteral("Drive"), "");
  // The numbers of "Große Dateien" and "Alte Dateien": one that is no
  // positive number (a damaged or hand-edited file) is the default, one too
  // large the largest the dialog offers.
  const auto grenze = [&](const char* schluessel, int vorgabe, int hoechstens) {
    // The "0" makes a missing key fall under wert < 1, so absent, negative and non-numeric values
    // share one path to the default.
    const long wert = zahl("Suchen", schluessel, "0");
    return wert < 1 ? vorgabe : static_cast<int>(std::min<long>(wert, hoechstens));
  };
  z.GrossMB = grenze("GrosseDateienMB", kGrossVorgabe, kGrossHoechstens);
  z.AltTage = grenze("AlteDateienTage", kAltVorgabe, kAltHoechstens);
  // The confirmation mode lives under the key one above the index count.
  z.AskDelMode = static_cast<int>(std::clamp<long>(
      IniZahlAusText(text("Allgemein", QString::number(n + 1), "1")), std::numeric_limits<qint16>::min(),
      std::numeric_limits<qint16>::max()));
}

void EinstellungenSpeichern() {
  const Programmzustand& z = zustand();
  QList<profil::Eintrag> e;
  const QString ansicht = QStringLiteral("Ansicht");
  e.append({ansicht, QStringLiteral("TabFontName"), z.Schrift.name});
  e.append({ansicht, QStringLiteral("TabFontSize"), mitVorzeichen(z.Schrift.groesse)});
  e.append({ansicht, QStringLiteral("TabFontBold"), mitVorzeichen(z.Schrift.fett)});
  e.append({ansicht, QStringLiteral("TabFontItalic"), mitVorzeichen(z.Schrift.kursiv)});
  // Spelled with a capital B here and with a small one in EinstellungenLaden(). Both name the same
  // key because the settings file ignores case.
  e.append({ansicht, QStringLiteral("ToolBarVisible"), ohneVorzeichen(z.ToolbarSichtbar ? -1 : 0)});
  e.append({ansicht, QStringLiteral("StatusBarVisible"), ohneVorzeichen(z.StatusbarSichtbar ? -1 : 0)});
  e.append({ansicht, QStringLiteral("Papierkorb"), ohneVorzeichen(z.Papierkorb ? -1 : 0)});
  e.append({ansicht, QStringLiteral("Paketschutz"), ohneVorzeichen(z.Paketschutz ? -1 : 0)});

  // Otherwise the geometry keys are left out of this write, so Left, Top, Width and Height are not
  // replaced by those of a window in another state.
  if (z.HauptNormal) {
    const QString haupt = QStringLiteral("frmMain");
    e.append({haupt, QStringLiteral("Left"), ohneVorzeichen(z.HauptLinks)});
    e.append({haupt, QStringLiteral("Top"), ohneVorzeichen(z.HauptOben)});
    e.append({haupt, QStringLiteral("Width"), ohneVorzeichen(z.HauptBreite)});
    e.append({haupt, QStringLiteral("Height"), ohneVorzeichen(z.HauptHoehe)});
  }

  // Keys above n from an earlier, longer list stay in the file; only 1 .. n are read.
  const QString indizes = QStringLiteral("Indizes");
  const qsizetype n = z.Indexliste.size();
  // This count decides how many entries the next start reads and where it looks for the
  // confirmation mode, so it must go out together with both.
  e.append({indizes, QStringLiteral("AnzahlIndizes"), mitVorzeichen(n)});
  for (qsizetype k = 1; k <= n; ++k) e.append({indizes, QString::number(k), z.Indexliste[k - 1]});

  const QString allgemein = QStringLiteral("Allgemein");
  e.append({allgemein, QStringLiteral("Drive"), z.Drive});
  // The key moves with the list: three indexes put the mode under "4", two under "3". It has to
  // use the same n as AnzahlIndizes above, or the next start reads the mode from the wrong key.
  e.append({allgemein, QString::number(n + 1), mitVorzeichen(z.AskDelMode)});
  const QString suchen = QStringLiteral("Suchen");
  e.append({suchen, QStringLiteral("GrosseDateienMB"), ohneVorzeichen(z.GrossMB)});
  e.append({suchen, QStringLiteral("AlteDateienTage"), ohneVorzeichen(z.AltTage)});

  // The whole exit set in one atomic write: a crash never leaves half of it saved.
  IniSchreibenAlle(e);
}

}  // namespace dust
