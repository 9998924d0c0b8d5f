// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/profildatei.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/cp1252.h"

namespace dust::profil {

namespace {

constexpr qint64 kBlock = 1 << 20;
// Bytes of a line kept for parsing; names and the first 254 characters of a
// value always fit, the rest of an overlong (binary) line is only copied.
constexpr int kKopf = 64 * 1024;

// ---------------------------------------------------------------- UTF-8 check

// Strict UTF-8 validation over a stream of blocks (a sequence may span blocks).
class Utf8Pruefer {
 public:
  void weiter(const char* p, qint64 n) {
    for (qint64 i = 0; i < n && gueltig_; ++i) schritt(static_cast<unsigned char>(p[i]));
  }
  bool ergebnis() const { return gueltig_ && offen_ == 0; }

 private:
  void schritt(unsigned char b) {
    if (offen_ == 0) {
      if (b < 0x80) return;
      if (b >= 0xC2 && b <= 0xDF) {
        offen_ = 1, min_ = 0x80, max_ = 0xBF;
      } else if (b >= 0xE0 && b <= 0xEF) {
        offen_ = 2;
        min_ = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        max_ = b == 0xED ? 0x9F : 0xBF;  // no surrogates
      } else if (b >= 0xF0 && b <= 0xF4) {
        offen_ = 3;
        min_ = b == 0xF0 ? 0x90 : 0x80;
        max_ = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
      } else {
        gueltig_ = false;
      }
      return;
    }
    if (b < min_ || b > max_) {
      gueltig_ = false;
      return;
    }
    min_ = 0x80, max_ = 0xBF;
    --offen_;
  }
  bool gueltig_ = true;
  int offen_ = 0;
  unsigned char min_ = 0x80, max_ = 0xBF;
};

// ------------------------------------------------------------ reading lines

struct Zeile {
  qint64 anfang = 0;      // offset of the first byte
  qint64 inhaltEnde = 0;  // offset after the last byte before CR LF / LF
  qint64 ende = 0;        // offset after the line end
  QByteArray kopf;        // the first kKopf bytes of the content
  bool hatZeilenende = false;
  bool crlf = false;
};

// Splits a file into lines at LF, keeping only the head of each line.
class Zeilenleser {
 public:
  explicit Zeilenleser(QFile& f) : f_(f) {}

  bool naechste(Zeile& z) {
    z = Zeile{};
    z.anfang = pos_;
    bool etwas = false;
    for (;;) {
      if (i_ >= puffer_.size()) {
        if (!puffer_.isEmpty()) vorherCr_ = puffer_.back() == '\r';
        puffer_ = f_.read(kBlock);
        i_ = 0;
        if (puffer_.isEmpty()) break;
      }
      etwas = true;
      const char* p = puffer_.constData() + i_;
      const qsizetype rest = puffer_.size() - i_;
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(rest));
      const qsizetype n = lf ? static_cast<const char*>(lf) - p : rest;
      if (z.kopf.size() < kKopf) z.kopf.append(p, std::min<qsizetype>(n, kKopf - z.kopf.size()));
      laenge_ += n;
      i_ += n;
      pos_ += n;
      if (lf) {
        ++i_;
        ++pos_;
        z.hatZeilenende = true;
        break;
      }
    }
    if (!etwas) return false;
    // A CR right before the LF belongs to the line end.
    z.inhaltEnde = z.anfang + laenge_;
    if (z.hatZeilenende && letztesWarCr()) {
      z.crlf = true;
      --z.inhaltEnde;
      if (laenge_ <= z.kopf.size()) z.kopf.chop(1);
    }
    z.ende = pos_;
    laenge_ = 0;
    return true;
  }

 private:
  bool letztesWarCr() const {
    // The byte before the LF; it is still in the buffer unless the LF opened it.
    const qsizetype lfIndex = i_ - 1;
    if (lfIndex >= 1) return puffer_[lfIndex - 1] == '\r';
    return laenge_ > 0 && vorherCr_;
  }

  QFile& f_;
  QByteArray puffer_;
  qsizetype i_ = 0;
  qint64 pos_ = 0;
  qint64 laenge_ = 0;
  bool vorherCr_ = false;  // the previous buffer ended in CR
};

// ------------------------------------------------------------- line parsing

enum class Art { Leer, Kommentar, Abschnitt, Schluessel, Sonstiges };

struct Gelesen {
  Art art = Art::Sonstiges;
  QString name;         // section or key name, trimmed
  QString rohwert;      // text after '=' (key lines)
  qsizetype gleichPos = -1;  // byte index of '=' in the head
};

bool istLeerzeichen(QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; }

QStringView ohneRaender(QStringView s) {
  qsizetype a = 0, e = s.size();
  while (a < e && istLeerzeichen(s[a])) ++a;
  while (e > a && istLeerzeichen(s[e - 1])) --e;
  return s.mid(a, e - a);
}

QString dekodieren(const QByteArray& bytes, bool utf8) {
  if (utf8) return QString::fromUtf8(bytes);
  const std::string u = cp1252NachUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

Gelesen zerlegen(const QByteArray& kopf, bool utf8) {
  Gelesen g;
  const QString text = dekodieren(kopf, utf8);
  const QStringView t = ohneRaender(text);
  if (t.isEmpty()) {
    g.art = Art::Leer;
    return g;
  }
  if (t[0] == u';' || t[0] == u'#') {
    g.art = Art::Kommentar;
    return g;
  }
  if (t[0] == u'[') {
    const qsizetype zu = t.indexOf(u']');
    if (zu > 0) {
      g.art = Art::Abschnitt;
      g.name = ohneRaender(t.mid(1, zu - 1)).toString();
      return g;
    }
    return g;
  }
  const qsizetype gleich = text.indexOf(u'=');
  if (gleich < 0) return g;
  const QStringView name = ohneRaender(QStringView(text).left(gleich));
  if (name.isEmpty()) return g;
  g.art = Art::Schluessel;
  g.name = name.toString();
  g.rohwert = text.mid(gleich + 1);
  return g;
}

struct Dateiart {
  bool vorhanden = false;
  bool lesbar = false;
  bool utf8 = true;
  bool bom = false;
  bool crlf = false;  // line end style of the file's first line end
};

// First pass: encoding and line end style.
Dateiart pruefen(const QString& pfad) {
  Dateiart a;
  QFile f(pfad);
  if (!f.exists()) return a;
  a.vorhanden = true;
  if (!QFileInfo(pfad).isFile() || !f.open(QIODevice::ReadOnly)) return a;
  a.lesbar = true;
  Utf8Pruefer pruefer;
  bool ersterBlock = true, zeilenendeGesehen = false;
  char vorher = 0;
  for (;;) {
    const QByteArray b = f.read(kBlock);
    if (b.isEmpty()) break;
    if (ersterBlock) a.bom = b.startsWith("\xEF\xBB\xBF");
    ersterBlock = false;
    pruefer.weiter(b.constData(), b.size());
    if (!zeilenendeGesehen) {
      const qsizetype lf = b.indexOf('\n');
      if (lf >= 0) {
        zeilenendeGesehen = true;
        a.crlf = lf > 0 ? b[lf - 1] == '\r' : vorher == '\r';
      }
    }
    vorher = b.back();
  }
  if (f.error() != QFileDevice::NoError) a.lesbar = false;
  a.utf8 = pruefer.ergebnis();
  return a;
}

// Walks the lines of a readable file; `f(zeile, gelesen)` per line.
template <class F>
bool durchlaufen(const QString& pfad, const Dateiart& art, F&& f) {
  QFile datei(pfad);
  if (!datei.open(QIODevice::ReadOnly)) return false;
  Zeilenleser leser(datei);
  Zeile z;
  bool erste = true;
  while (leser.naechste(z)) {
    const bool ohneBom = erste && art.bom && z.kopf.startsWith("\xEF\xBB\xBF");
    Gelesen g = zerlegen(ohneBom ? z.kopf.mid(3) : z.kopf, art.utf8);
    // '=' is one byte in both encodings, so the first one in the raw head is the key's.
    if (g.art == Art::Schluessel) g.gleichPos = z.kopf.indexOf('=');
    erste = false;
    f(z, g);
  }
  return datei.error() == QFileDevice::NoError;
}

bool istGanzzahl(QStringView s) {
  if (s.startsWith(u'-')) s = s.mid(1);
  if (s.isEmpty()) return false;
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool inAnfuehrungszeichen(QStringView s) {
  return s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front();
}

bool abschnittGueltig(const QString& s) {
  const QString t = s.trimmed();
  return !t.isEmpty() && !t.contains(u']') && !t.contains(u'\n') && !t.contains(u'\r') &&
         !t.contains(QChar(0));
}

bool schluesselGueltig(const QString& s) {
  const QString t = ohneRaender(s).toString();
  return !t.isEmpty() && !t.contains(u'=') && !t.contains(u'\n') && !t.contains(u'\r') &&
         !t.contains(QChar(0)) && t[0] != u'[' && t[0] != u';' && t[0] != u'#';
}

}  // namespace

// ------------------------------------------------------------------ values

QString wertAusRohtext(QStringView roh) {
  const qsizetype nul = roh.indexOf(QChar(0));
  if (nul >= 0) roh = roh.left(nul);
  roh = ohneRaender(roh);
  if (inAnfuehrungszeichen(roh)) roh = roh.mid(1, roh.size() - 2);
  QStringView kurz = roh.left(kWertLaenge);
  // Never half a character outside the Basic Multilingual Plane.
  if (kurz.size() < roh.size() && kurz.size() > 0 && kurz.back().isHighSurrogate()) kurz.chop(1);
  return kurz.toString();
}

QString wertZumSpeichern(const QString& wert) {
  qsizetype ende = wert.size();
  for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0)}) {
    const qsizetype i = wert.indexOf(c);
    if (i >= 0) ende = std::min(ende, i);
  }
  const QString w = wert.left(ende);
  if (w.isEmpty()) return w;
  const QStringView kern = ohneRaender(w);
  const bool endetMitBlank = istLeerzeichen(w.back());
  const bool beginntMitBlank = istLeerzeichen(w.front());
  // The signed number form (" 10") keeps its blank unquoted: it reads back as the same number.
  if (endetMitBlank || inAnfuehrungszeichen(w) || (beginntMitBlank && !istGanzzahl(kern)))
    return u'"' + w + u'"';
  return w;
}

// ------------------------------------------------------------------- reading

std::optional<QString> Auszug::wert(const QString& abschnitt, const QString& schluessel) const {
  const auto a = abschnitte_.constFind(gefaltet(abschnitt));
  if (a == abschnitte_.cend()) return std::nullopt;
  const auto w = a->werte.constFind(gefaltet(schluessel));
  if (w == a->werte.cend()) return std::nullopt;
  return *w;
}

bool Auszug::enthaeltAbschnitt(const QString& abschnitt) const {
  return abschnitte_.contains(gefaltet(abschnitt));
}

QStringList Auszug::schluessel(const QString& abschnitt) const {
  const auto a = abschnitte_.constFind(gefaltet(abschnitt));
  return a == abschnitte_.cend() ? QStringList() : a->reihenfolge;
}

Auszug lesen(const QString& pfad, const QStringList& abschnitte) {
  Auszug auszug;
  const Dateiart art = pruefen(pfad);
  if (!art.lesbar) return auszug;
  QSet<QString> gewuenscht;
  for (const QString& a : abschnitte) gewuenscht.insert(gefaltet(a));
  QSet<QString> gesehen;
  Auszug::Abschnitt* aktuell = nullptr;
  // Whatever was read before a read error is kept: a damaged file still gives its keys.
  durchlaufen(pfad, art, [&](const Zeile&, const Gelesen& g) {
    if (g.art == Art::Abschnitt) {
      const QString f = gefaltet(g.name);
      aktuell = nullptr;
      if (gesehen.contains(f)) return;  // only the first occurrence counts
      gesehen.insert(f);
      if (gewuenscht.isEmpty() || gewuenscht.contains(f)) {
        aktuell = &auszug.abschnitte_[f];
        auszug.abschnittsfolge_.append(g.name);
      }
      return;
    }
    if (g.art != Art::Schluessel || !aktuell) return;
    const QString f = gefaltet(g.name);
    if (aktuell->werte.contains(f)) return;
    aktuell->werte.insert(f, wertAusRohtext(g.rohwert));
    aktuell->reihenfolge.append(g.name);
  });
  return auszug;
}

std::optional<QString> lesenEinzeln(const QString& pfad, const QString& abschnitt,
                                    const QString& schluessel) {
  return lesen(pfad, {abschnitt}).wert(abschnitt, schluessel);
}

// ------------------------------------------------------------------- writing

namespace {

struct Aenderung {
  qint64 von = 0, bis = 0;  // byte range of the original replaced by `text`
  QByteArray text;
  int reihe = 0;            // keeps insertions at the same offset in order
};

void kopieren(QFile& quelle, qint64 von, qint64 bis, bool utf8, QSaveFile& ziel) {
  if (bis <= von) return;
  quelle.seek(von);
  qint64 rest = bis - von;
  while (rest > 0) {
    const QByteArray b = quelle.read(std::min(rest, kBlock));
    if (b.isEmpty()) break;
    rest -= b.size();
    if (utf8) {
      ziel.write(b);
    } else {
      const std::string u = cp1252NachUtf8(std::string_view(b.constData(), static_cast<size_t>(b.size())));
      ziel.write(u.data(), static_cast<qint64>(u.size()));
    }
  }
}

}  // namespace

bool schreiben(const QString& pfad, const QList<Eintrag>& eintraege) {
  if (eintraege.isEmpty()) return true;

  // Wanted values per section, in the order the keys first appear.
  struct Wunsch {
    QString abschnitt;  // spelling for a new header
    QStringList schluessel;  // spelling for new keys, in order
    std::map<QString, QString> werte;  // folded key -> stored text
    QHash<QString, int> stelle;        // folded key -> index in `schluessel`
  };
  std::vector<Wunsch> wuensche;
  QHash<QString, int> wunschIndex;
  for (const Eintrag& e : eintraege) {
    if (!abschnittGueltig(e.abschnitt) || !schluesselGueltig(e.schluessel)) return false;
    const QString fa = gefaltet(e.abschnitt), fs = gefaltet(e.schluessel);
    int i = wunschIndex.value(fa, -1);
    if (i < 0) {
      i = static_cast<int>(wuensche.size());
      wunschIndex.insert(fa, i);
      wuensche.push_back(Wunsch{e.abschnitt.trimmed(), {}, {}, {}});
    }
    Wunsch& w = wuensche[static_cast<size_t>(i)];
    if (!w.stelle.contains(fs)) {
      w.stelle.insert(fs, static_cast<int>(w.schluessel.size()));
      w.schluessel.append(ohneRaender(e.schluessel).toString());
    }
    w.werte[fs] = wertZumSpeichern(e.wert);
  }

  const Dateiart art = pruefen(pfad);
  // An existing file that cannot be read is never replaced: its keys would be lost.
  if (art.vorhanden && !art.lesbar) return false;
  const QByteArray nl = art.crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

  // Second pass: where each key stands and where each section ends.
  struct Stand {
    bool gefunden = false;
    qint64 einfuegen = 0;       // after the last key line (or the header)
    bool einfuegenOhneZeilenende = false;
    QSet<QString> vorhanden;    // folded keys already in the file
  };
  std::vector<Stand> staende(wuensche.size());
  std::vector<Aenderung> aenderungen;
  qint64 dateiEnde = 0;
  bool letzteHatZeilenende = true, letzteLeer = true, leer = true;
  if (art.lesbar) {
    QSet<QString> gesehen;
    int aktuell = -1;
    const bool ok = durchlaufen(pfad, art, [&](const Zeile& z, const Gelesen& g) {
      leer = false;
      dateiEnde = z.ende;
      letzteHatZeilenende = z.hatZeilenende;
      letzteLeer = g.art == Art::Leer;
      if (g.art == Art::Abschnitt) {
        const QString f = gefaltet(g.name);
        aktuell = -1;
        if (gesehen.contains(f)) return;
        gesehen.insert(f);
        aktuell = wunschIndex.value(f, -1);
        if (aktuell >= 0) {
          Stand& s = staende[static_cast<size_t>(aktuell)];
          s.gefunden = true;
          s.einfuegen = z.ende;
          s.einfuegenOhneZeilenende = !z.hatZeilenende;
        }
        return;
      }
      if (g.art != Art::Schluessel || aktuell < 0) return;
      Stand& s = staende[static_cast<size_t>(aktuell)];
      s.einfuegen = z.ende;
      s.einfuegenOhneZeilenende = !z.hatZeilenende;
      const QString f = gefaltet(g.name);
      if (s.vorhanden.contains(f)) return;  // a later duplicate stays as it is
      s.vorhanden.insert(f);
      const Wunsch& w = wuensche[static_cast<size_t>(aktuell)];
      const auto it = w.werte.find(f);
      if (it == w.werte.end() || g.gleichPos < 0) return;
      // Keep the line up to the '=' and the blanks after it; replace the value.
      // A number is written in its own form right after the '=': the signed
      // form brings its blank itself, and blanks kept in front of it would
      // grow by one on every write.
      qint64 von = z.anfang + g.gleichPos + 1;
      const QByteArray& k = z.kopf;
      qsizetype i = g.gleichPos + 1;
      if (!istGanzzahl(ohneRaender(it->second)))
        while (i < k.size() && (k[i] == ' ' || k[i] == '\t')) ++i, ++von;
      aenderungen.push_back({von, std::max(von, z.inhaltEnde), it->second.toUtf8(), 0});
    });
    if (!ok) return false;
  }

  // New keys after the last key of their section, new sections at the end.
  int reihe = 1;
  const auto neueSchluessel = [&](size_t i) {
    QByteArray neu;
    for (const QString& name : wuensche[i].schluessel) {
      const QString f = gefaltet(name);
      if (staende[i].vorhanden.contains(f)) continue;
      neu += name.toUtf8() + '=' + wuensche[i].werte.at(f).toUtf8() + nl;
    }
    return neu;
  };
  for (size_t i = 0; i < wuensche.size(); ++i) {
    const Stand& s = staende[i];
    if (!s.gefunden) continue;
    QByteArray neu = neueSchluessel(i);
    if (neu.isEmpty()) continue;
    if (s.einfuegenOhneZeilenende) neu.prepend(nl);
    if (s.einfuegen == dateiEnde) letzteHatZeilenende = true, letzteLeer = false;
    aenderungen.push_back({s.einfuegen, s.einfuegen, neu, reihe++});
  }
  QByteArray anhang;
  for (size_t i = 0; i < wuensche.size(); ++i) {
    if (staende[i].gefunden) continue;
    if (anhang.isEmpty()) {
      if (!leer && !letzteHatZeilenende) anhang += nl;
      if (!leer && !letzteLeer) anhang += nl;
    } else {
      anhang += nl;
    }
    anhang += '[' + wuensche[i].abschnitt.toUtf8() + ']' + nl + neueSchluessel(i);
  }
  if (!anhang.isEmpty()) aenderungen.push_back({dateiEnde, dateiEnde, anhang, reihe++});
  std::stable_sort(aenderungen.begin(), aenderungen.end(), [](const Aenderung& a, const Aenderung& b) {
    return a.von != b.von ? a.von < b.von : a.reihe < b.reihe;
  });

  // Third pass: copy with the changes into a temporary file, then rename it into place.
  QSaveFile ziel(pfad);
  if (!ziel.open(QIODevice::WriteOnly)) return false;
  if (art.lesbar) {
    QFile quelle(pfad);
    if (!quelle.open(QIODevice::ReadOnly)) {
      ziel.cancelWriting();
      return false;
    }
    qint64 pos = 0;
    // An old Windows-1252 file is converted; a BOM in front of it is no part of its text.
    if (!art.utf8 && art.bom) pos = 3;
    for (const Aenderung& a : aenderungen) {
      kopieren(quelle, pos, a.von, art.utf8, ziel);
      ziel.write(a.text);
      pos = std::max(pos, a.bis);
    }
    kopieren(quelle, pos, quelle.size(), art.utf8, ziel);
    if (quelle.error() != QFileDevice::NoError) {
      ziel.cancelWriting();
      return false;
    }
  } else {
    for (const Aenderung& a : aenderungen) ziel.write(a.text);
  }
  // commit() misses a write cut short in its own final flush (full disk) and
  // would rename the truncated file over the good one.
  if (!ziel.flush()) {
    ziel.cancelWriting();
    return false;
  }
  return ziel.commit();
}

}  // namespace dust::profil
