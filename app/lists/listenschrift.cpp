// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/listenschrift.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "app/lists/frmtabelle.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "platform/testhaken.h"

namespace dust {

namespace {

Testhaken<SchriftDialogBeantworter>& schriftBeantworter() {
  static Testhaken<SchriftDialogBeantworter> h;
  return h;
}

Testhaken<std::optional<QStringList>>& ersatzDruckerschriften() {
  static Testhaken<std::optional<QStringList>> h;
  return h;
}

// ------------------------------------------------ the font system's aliases
//
// The printer draws with the same font system as the screen. Besides the
// installed families it "has" the names that fontconfig renders with a
// metric-compatible substitute ("Arial" drawn as "Liberation Sans"); a name
// that only falls back to the default family it does not have. fontconfig is
// loaded at run time: without it only the installed families count.

struct Fontconfig {
  decltype(&FcPatternCreate) patternCreate = nullptr;
  decltype(&FcPatternDestroy) patternDestroy = nullptr;
  decltype(&FcPatternAddString) patternAddString = nullptr;
  decltype(&FcPatternGetString) patternGetString = nullptr;
  decltype(&FcPatternGetWithBinding) patternGetWithBinding = nullptr;
  decltype(&FcConfigSubstitute) configSubstitute = nullptr;
  decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
  decltype(&FcFontMatch) fontMatch = nullptr;
  bool da = false;
};

const Fontconfig& fontconfig() {
  static Fontconfig fc;
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    void* h = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!h) return;
    const auto holen = [h](auto& ziel, const char* name) {
      ziel = reinterpret_cast<std::remove_reference_t<decltype(ziel)>>(dlsym(h, name));
      return ziel != nullptr;
    };
    fc.da = holen(fc.patternCreate, "FcPatternCreate") && holen(fc.patternDestroy, "FcPatternDestroy") &&
            holen(fc.patternAddString, "FcPatternAddString") &&
            holen(fc.patternGetString, "FcPatternGetString") &&
            holen(fc.patternGetWithBinding, "FcPatternGetWithBinding") &&
            holen(fc.configSubstitute, "FcConfigSubstitute") &&
            holen(fc.defaultSubstitute, "FcDefaultSubstitute") && holen(fc.fontMatch, "FcFontMatch");
  });
  return fc;
}

struct Ersetzung {
  QStringList familien;  // the substituted family list, the name first
  int starkeFamilien = 0;  // leading entries bound strongly (the name and its same-metric aliases)
  QString gewaehlt;      // the family fontconfig finally draws with
};

std::optional<Ersetzung> ersetzen(const QString& name) {
  const Fontconfig& fc = fontconfig();
  if (!fc.da) return std::nullopt;
  FcPattern* muster = fc.patternCreate();
  if (!muster) return std::nullopt;
  const QByteArray n = name.toUtf8();
  fc.patternAddString(muster, FC_FAMILY, reinterpret_cast<const FcChar8*>(n.constData()));
  fc.configSubstitute(nullptr, muster, FcMatchPattern);
  fc.defaultSubstitute(muster);
  Ersetzung e;
  FcValue wert;
  FcValueBinding bindung;
  bool stark = true;
  for (int i = 0; fc.patternGetWithBinding(muster, FC_FAMILY, i, &wert, &bindung) == FcResultMatch; ++i) {
    if (wert.type != FcTypeString) continue;
    e.familien.append(QString::fromUtf8(reinterpret_cast<const char*>(wert.u.s)));
    stark = stark && bindung == FcValueBindingStrong;
    if (stark) ++e.starkeFamilien;
  }
  FcResult ergebnis;
  FcPattern* treffer = fc.fontMatch(nullptr, muster, &ergebnis);
  if (treffer) {
    FcChar8* familie = nullptr;
    if (fc.patternGetString(treffer, FC_FAMILY, 0, &familie) == FcResultMatch && familie)
      e.gewaehlt = QString::fromUtf8(reinterpret_cast<const char*>(familie));
    fc.patternDestroy(treffer);
  }
  fc.patternDestroy(muster);
  return e;
}

// Where the generic fallback begins in a substituted list: the first family of
// each generic family's own list.
const QStringList& fallbackAnfaenge() {
  static const QStringList anfaenge = [] {
    QStringList l;
    for (const char* generisch : {"sans-serif", "serif", "monospace"}) {
      const std::optional<Ersetzung> e = ersetzen(QString::fromLatin1(generisch));
      if (e && !e->familien.isEmpty()) l.append(e->familien.first());
    }
    return l;
  }();
  return anfaenge;
}

bool enthaeltOhneFall(const QStringList& liste, qsizetype bis, const QString& name) {
  for (qsizetype i = 0; i < std::min(bis, liste.size()); ++i)
    if (liste[i].compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

bool HatMetrischenErsatz(const QString& name) {
  const std::optional<Ersetzung> e = ersetzen(name);
  if (!e || e->gewaehlt.isEmpty() || e->familien.isEmpty()) return false;
  // Substitutes bound to the name itself (same metrics by the font system's rules) ...
  if (enthaeltOhneFall(e->familien, e->starkeFamilien, e->gewaehlt)) return true;
  // ... or aliases of the name that stand before the generic fallback list.
  qsizetype grenze = e->familien.size();
  for (qsizetype i = 1; i < e->familien.size(); ++i)
    if (enthaeltOhneFall(fallbackAnfaenge(), fallbackAnfaenge().size(), e->familien[i])) {
      grenze = i;
      break;
    }
  return enthaeltOhneFall(e->familien, grenze, e->gewaehlt);
}

QStringList Druckerschriften() {
  if (*ersatzDruckerschriften()) return **ersatzDruckerschriften();
  QStringList namen = QFontDatabase::families();
  // The classic printer and PostScript names that the font system may draw with a metric twin.
  static const char* const kKlassisch[] = {
      "Arial", "Arial Narrow", "Times New Roman", "Courier New", "Symbol", "Helvetica", "Helvetica Narrow",
      "Times", "Courier", "Cambria", "Calibri", "Georgia", "ITC Avant Garde Gothic", "ITC Bookman",
      "Bookman Old Style", "ITC Zapf Chancery", "Palatino", "Palatino Linotype", "New Century Schoolbook",
      "Century Schoolbook",
  };
  for (const char* k : kKlassisch) {
    const QString name = QString::fromLatin1(k);
    if (!namen.contains(name) && HatMetrischenErsatz(name)) namen.append(name);
  }
  return namen;
}

QFont Listenschriftart() {
  const Listenschrift& s = zustand().Schrift;
  QFont f;  // the desktop's font where the record gives nothing usable
  f.setFamily(s.name);
  // A size read from a damaged file must not make the lists unusable.
  if (s.groesse > 0) f.setPointSize(std::min(s.groesse, 500));
  f.setBold(s.fett != 0);
  f.setItalic(s.kursiv != 0);
  return f;
}

void ListenschriftSetzen(QAbstractItemView* tabelle) {
  if (!tabelle) return;
  const QFont schrift = Listenschriftart();
  tabelle->setFont(schrift);
  // The headers of a grid that is set up inside a window not yet shown keep
  // the application's font (Qt propagates the view's font to them only as
  // far as it resolves): the column captions belong to the grid and wear its font.
  for (QHeaderView* kopf : tabelle->findChildren<QHeaderView*>(Qt::FindDirectChildrenOnly)) kopf->setFont(schrift);
}

bool IstDruckerschrift(const QString& name) {
  // Exact text, letter case counts.
  if (Druckerschriften().contains(name, Qt::CaseSensitive)) return true;
  const Antwort a = Meldung(QStringLiteral("Die Schriftart ") + name +
                                QStringLiteral(" existiert nicht als Druckerschriftart! Wenn Sie OK wählen, wird "
                                               "die Schriftart für die Listen installiert, Sie können aber jedoch "
                                               "nicht ausdrucken!"),
                            MeldungSymbol::Stopp, MeldungKnoepfe::OkAbbrechen, kProgrammTitel);
  return a == Antwort::Ok;
}

namespace {

// The family's style name (as the font system spells it) of the slant and
// the nearest weight; empty when the family has no style of that slant.
QString eigenerStil(const QString& familie, int gewicht, bool kursiv) {
  QString stil;
  int abstand = std::numeric_limits<int>::max();
  for (const QString& s : QFontDatabase::styles(familie)) {
    // Oblique counts as slanted, as it does for QFont::italic().
    if ((QFontDatabase::font(familie, s, 12).style() != QFont::StyleNormal) != kursiv) continue;
    const int d = std::abs(QFontDatabase::weight(familie, s) - gewicht);
    if (d < abstand) {
      abstand = d;
      stil = s;
    }
  }
  return stil;
}

std::optional<QFont> schriftWaehlen(const QFont& vorgabe, QWidget* besitzer) {
  if (schriftBeantworter()) return (*schriftBeantworter())(vorgabe);
  // The dialog lists installed families only: a name the font system draws with a
  // substitute ("Arial") is preset as that substitute, so that its style and size stay selected.
  QFont start = vorgabe;
  if (!QFontDatabase::families().contains(vorgabe.family(), Qt::CaseInsensitive))
    start.setFamily(QFontInfo(vorgabe).family());
  // The dialog looks a preset style up by its translated name ("Fett" under
  // Qt's German texts) among the font system's own ("Bold"), and falls back to
  // the family's first style ("Bold Italic") when it finds none: the preset
  // names the family's own style of the font's weight and slant.
  const QString stil = eigenerStil(start.family(), start.weight(), start.italic());
  if (!stil.isEmpty()) start.setStyleName(stil);
  bool ok = false;
  QFont f = QFontDialog::getFont(&ok, start, besitzer);
  if (!ok) return std::nullopt;
  // The family left as preset is the one the user has: the name, not its substitute.
  if (start.family() != vorgabe.family() && f.family().compare(start.family(), Qt::CaseInsensitive) == 0)
    f.setFamily(vorgabe.family());
  return f;
}

int punktgroesse(const QFont& f) {
  if (f.pointSize() > 0) return f.pointSize();
  if (f.pointSizeF() > 0) return qRound(f.pointSizeF());
  return QFontInfo(f).pointSize();
}

}  // namespace

void SchriftartDerListenBefehl(QWidget* besitzer) {
  for (;;) {
    // Preset with the list font as it stands; a refused font leaves it unchanged.
    std::optional<QFont> gewaehlt;
    try {
      gewaehlt = schriftWaehlen(Listenschriftart(), besitzer);
    } catch (...) {
      return;
    }
    if (!gewaehlt) return;
    if (!IstDruckerschrift(gewaehlt->family())) continue;

    Listenschrift& s = zustand().Schrift;
    s.name = gewaehlt->family();
    s.groesse = punktgroesse(*gewaehlt);
    s.fett = gewaehlt->bold() ? -1 : 0;
    s.kursiv = gewaehlt->italic() ? -1 : 0;

    // Every open result list takes the font at once; analysis windows when they open again.
    auto& register_ = Listenfenster();
    for (int slot = 1; slot <= register_.obergrenze(); ++slot) {
      if (register_.art(slot) == 0) continue;
      if (frmTabelle* fenster = register_.fenster(slot)) ListenschriftSetzen(fenster->Liste());
    }
    return;
  }
}

void setzeSchriftDialogBeantworter(SchriftDialogBeantworter b) { schriftBeantworter().setzen(std::move(b)); }
void setzeDruckerschriften(std::optional<QStringList> namen) { ersatzDruckerschriften().setzen(std::move(namen)); }

}  // namespace dust
