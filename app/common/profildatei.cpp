// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/profildatei.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/cp1252.h"
#include "platform/dateischreiben.h"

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
  qint64 anfang = 0;        // offset of the first byte
  qint64 inhaltAnfang = 0;  // after a byte order mark that opens the file
  qint64 inhaltEnde = 0;    // offset of the line end (or of the end of the file)
  qint64 ende = 0;          // offset after the line end
  QByteArray kopf;          // the first kKopf bytes of the content
  bool utf8 = true;         // the whole content is valid UTF-8
  bool hatZeilenende = false;
};

constexpr char kBom[] = "\xEF\xBB\xBF";

// Splits a file into lines at LF, CR LF and a lone CR, keeping only the head
// of each line but checking all of it for UTF-8.
class Zeilenleser {
 public:
  explicit Zeilenleser(QIODevice& d) : d_(d) {}

  bool naechste(Zeile& z) {
    z = Zeile{};
    z.anfang = pos_;
    Utf8Pruefer pruefer;
    bool etwas = false;
    for (;;) {
      if (i_ >= puffer_.size() && !fuellen()) break;
      etwas = true;
      const char* p = puffer_.constData();
      const qsizetype n = puffer_.size();
      qsizetype j = i_;
      while (j < n && p[j] != '\n' && p[j] != '\r') ++j;
      if (z.kopf.size() < kKopf) z.kopf.append(p + i_, std::min<qsizetype>(j - i_, kKopf - z.kopf.size()));
      pruefer.weiter(p + i_, j - i_);
      pos_ += j - i_;
      i_ = j;
      if (j == n) continue;
      z.inhaltEnde = pos_;
      const char c = p[j];
      ++i_, ++pos_;
      z.hatZeilenende = true;
      // The LF of a CR LF may open the next block.
      if (c == '\r' && (i_ < puffer_.size() || fuellen()) && puffer_[i_] == '\n') ++i_, ++pos_;
      z.ende = pos_;
      abschliessen(z, pruefer);
      return true;
    }
    if (!etwas) return false;
    z.inhaltEnde = z.ende = pos_;
    abschliessen(z, pruefer);
    return true;
  }

 private:
  bool fuellen() {
    puffer_ = d_.read(kBlock);
    i_ = 0;
    return !puffer_.isEmpty();
  }
  void abschliessen(Zeile& z, const Utf8Pruefer& pruefer) {
    z.utf8 = pruefer.ergebnis();
    z.inhaltAnfang = z.anfang;
    // A byte order mark is no part of the first line's text (it is valid
    // UTF-8 itself, so it does not change how the rest is judged).
    if (z.anfang == 0 && z.kopf.startsWith(kBom)) {
      z.kopf.remove(0, 3);
      z.inhaltAnfang = 3;
    }
  }

  QIODevice& d_;
  QByteArray puffer_;
  qsizetype i_ = 0;
  qint64 pos_ = 0;  // file offset of puffer_[i_]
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

std::string alsUtf8(const char* p, qsizetype n) {
  return cp1252NachUtf8(std::string_view(p, static_cast<size_t>(n)));
}

QString dekodieren(const QByteArray& bytes, bool utf8) {
  if (utf8) return QString::fromUtf8(bytes);
  const std::string u = alsUtf8(bytes.constData(), bytes.size());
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
  // '=' is one byte in both encodings and never part of a UTF-8 sequence, so
  // the first one in the raw head is the key's.
  g.gleichPos = kopf.indexOf('=');
  return g;
}

// Walks the lines of a device; `f(zeile, gelesen)` per line. Each line is
// decoded on its own: UTF-8 when it is valid UTF-8, else Windows-1252.
template <class F>
void durchlaufen(QIODevice& d, F&& f) {
  Zeilenleser leser(d);
  Zeile z;
  while (leser.naechste(z)) f(z, zerlegen(z.kopf, z.utf8));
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

QStringList Auszug::schluessel(const QString& abschnitt) const {
  const auto a = abschnitte_.constFind(gefaltet(abschnitt));
  return a == abschnitte_.cend() ? QStringList() : a->reihenfolge;
}

Auszug lesen(const QString& pfad, const QStringList& abschnitte) {
  Auszug auszug;
  QFile datei(pfad);
  if (!QFileInfo(pfad).isFile() || !datei.open(QIODevice::ReadOnly)) return auszug;
  QSet<QString> gewuenscht;
  for (const QString& a : abschnitte) gewuenscht.insert(gefaltet(a));
  QSet<QString> gesehen;
  Auszug::Abschnitt* aktuell = nullptr;
  // Whatever was read before a read error is kept: a damaged file still gives its keys.
  durchlaufen(datei, [&](const Zeile&, const Gelesen& g) {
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

// Wanted values per section, in the order the keys first appear.
struct Wunsch {
  QString abschnitt;                 // spelling for a new header
  QStringList schluessel;            // spelling for new keys, in order
  std::map<QString, QString> werte;  // folded key -> stored text
};

struct Wuensche {
  std::vector<Wunsch> liste;
  QHash<QString, int> index;  // folded section -> index in `liste`
};

// The new content of a file: `alt` with the wanted values. Every line not
// changed is copied byte for byte when it is UTF-8, converted from
// Windows-1252 otherwise; a changed line keeps its name, layout and line end.
QByteArray bearbeitet(const QByteArray& alt, const Wuensche& w) {
  QByteArray neu;
  neu.reserve(alt.size() + 1024);
  const auto uebernehmen = [&](qint64 von, qint64 bis, bool utf8) {
    if (bis <= von) return;
    if (utf8) {
      neu.append(alt.constData() + von, bis - von);
    } else {
      const std::string u = alsUtf8(alt.constData() + von, bis - von);
      neu.append(u.data(), static_cast<qsizetype>(u.size()));
    }
  };

  struct Stand {
    bool gefunden = false;
    qsizetype einfuegen = 0;  // in `neu`: after the last key line (or the header)
    bool einfuegenOhneZeilenende = false;
    QSet<QString> vorhanden;  // folded keys already in the file
  };
  std::vector<Stand> staende(w.liste.size());
  // New lines end as the file's lines do.
  QByteArray nl;
  bool letzteHatZeilenende = true, letzteLeer = true, leer = true;

  QBuffer quelle;
  quelle.setData(alt);
  quelle.open(QIODevice::ReadOnly);
  QSet<QString> gesehen;
  int aktuell = -1;
  durchlaufen(quelle, [&](const Zeile& z, const Gelesen& g) {
    leer = false;
    letzteHatZeilenende = z.hatZeilenende;
    letzteLeer = g.art == Art::Leer;
    if (nl.isEmpty() && letzteHatZeilenende) nl = alt.mid(z.inhaltEnde, z.ende - z.inhaltEnde);

    qint64 ersetzenAb = -1;  // the value from here to the line end is replaced
    const QString* ersatz = nullptr;
    bool merken = false;     // new keys of the current section go after this line
    if (g.art == Art::Abschnitt) {
      const QString f = gefaltet(g.name);
      aktuell = -1;
      if (!gesehen.contains(f)) {
        gesehen.insert(f);
        aktuell = w.index.value(f, -1);
        if (aktuell >= 0) staende[static_cast<size_t>(aktuell)].gefunden = merken = true;
      }
    } else if (g.art == Art::Schluessel && aktuell >= 0) {
      Stand& s = staende[static_cast<size_t>(aktuell)];
      merken = true;
      const QString f = gefaltet(g.name);
      if (!s.vorhanden.contains(f)) {  // a later duplicate stays as it is
        s.vorhanden.insert(f);
        const std::map<QString, QString>& werte = w.liste[static_cast<size_t>(aktuell)].werte;
        const auto it = werte.find(f);
        if (it != werte.end() && g.gleichPos >= 0) {
          // Keep the line up to the '=' and the blanks after it; replace the
          // value. A number is written in its own form right after the '=':
          // the signed form brings its blank itself, and blanks kept in front
          // of it would grow by one on every write.
          qsizetype i = g.gleichPos + 1;
          if (!istGanzzahl(ohneRaender(it->second)))
            while (i < z.kopf.size() && (z.kopf[i] == ' ' || z.kopf[i] == '\t')) ++i;
          ersetzenAb = z.inhaltAnfang + i;
          ersatz = &it->second;
        }
      }
    }

    uebernehmen(z.anfang, z.inhaltAnfang, true);  // a byte order mark stays
    uebernehmen(z.inhaltAnfang, ersatz ? ersetzenAb : z.inhaltEnde, z.utf8);
    if (ersatz) neu += ersatz->toUtf8();
    uebernehmen(z.inhaltEnde, z.ende, true);
    if (merken) {
      Stand& s = staende[static_cast<size_t>(aktuell)];
      s.einfuegen = neu.size();
      s.einfuegenOhneZeilenende = !letzteHatZeilenende;
    }
  });
  if (nl.isEmpty()) nl = QByteArrayLiteral("\n");  // a new file: the platform's own line end

  // New keys after the last key of their section, new sections at the end.
  const auto neueSchluessel = [&](size_t i) {
    QByteArray text;
    for (const QString& name : w.liste[i].schluessel) {
      const QString f = gefaltet(name);
      if (staende[i].vorhanden.contains(f)) continue;
      text += name.toUtf8() + '=' + w.liste[i].werte.at(f).toUtf8() + nl;
    }
    return text;
  };
  std::vector<std::pair<qsizetype, QByteArray>> einfuegungen;
  for (size_t i = 0; i < w.liste.size(); ++i) {
    const Stand& s = staende[i];
    if (!s.gefunden) continue;
    QByteArray text = neueSchluessel(i);
    if (text.isEmpty()) continue;
    if (s.einfuegenOhneZeilenende) text.prepend(nl);
    if (s.einfuegen == neu.size()) letzteHatZeilenende = true, letzteLeer = false;
    einfuegungen.emplace_back(s.einfuegen, std::move(text));
  }
  // From the back, so that the places still found are where they were.
  std::sort(einfuegungen.begin(), einfuegungen.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [stelle, text] : einfuegungen) neu.insert(stelle, text);

  bool erster = true;
  for (size_t i = 0; i < w.liste.size(); ++i) {
    if (staende[i].gefunden) continue;
    if (!erster) {
      neu += nl;
    } else if (!leer) {
      if (!letzteHatZeilenende) neu += nl;
      if (!letzteLeer) neu += nl;
    }
    erster = false;
    neu += '[' + w.liste[i].abschnitt.toUtf8() + ']' + nl + neueSchluessel(i);
  }
  return neu;
}

class Deskriptor {
 public:
  explicit Deskriptor(int fd = -1) : fd_(fd) {}
  Deskriptor(const Deskriptor&) = delete;
  Deskriptor& operator=(const Deskriptor&) = delete;
  ~Deskriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// How long a writer waits for another instance's write before it gives up
// (a stopped instance holding the lock must not hang this one's exit).
constexpr int kSperrfristMs = 10000;

// The exclusive lock of all writers of a file. It lives on a lock file beside
// the file, never on the file itself: the file is replaced by a rename, and a
// lock on the replaced inode would no longer exclude anyone. The lock file is
// left in place; removing it would let two writers lock two different files.
int sperren(const QByteArray& pfad) {
  const QByteArray name = pfad + ".lock";
  int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
  // One made by another user (root) can still be locked through a read-only descriptor.
  if (fd < 0 && errno == EACCES) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  QElapsedTimer uhr;
  uhr.start();
  int pause = 1;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || uhr.elapsed() > kSperrfristMs) {
      ::close(fd);
      return -1;
    }
    ::usleep(static_cast<useconds_t>(pause) * 1000);
    pause = std::min(pause * 2, 50);
  }
  return fd;
}

// A file the program may rewrite: one that its mode lets someone write and
// this user may write. A file without any write bit is the user's way of
// freezing it, and stays as it is also for root, whom the mode does not stop.
bool beschreibbar(const QByteArray& pfad, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, pfad.constData(), W_OK, AT_EACCESS) == 0;
}

bool allesLesen(int fd, QByteArray& inhalt) {
  char puffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    inhalt.append(puffer, n);
  }
}

}  // namespace

bool schreiben(const QString& pfad, const QList<Eintrag>& eintraege) {
  if (eintraege.isEmpty()) return true;

  Wuensche w;
  for (const Eintrag& e : eintraege) {
    if (!abschnittGueltig(e.abschnitt) || !schluesselGueltig(e.schluessel)) return false;
    const QString fa = gefaltet(e.abschnitt), fs = gefaltet(e.schluessel);
    int i = w.index.value(fa, -1);
    if (i < 0) {
      i = static_cast<int>(w.liste.size());
      w.index.insert(fa, i);
      w.liste.push_back(Wunsch{e.abschnitt.trimmed(), {}, {}});
    }
    Wunsch& x = w.liste[static_cast<size_t>(i)];
    // The first spelling of a key names it; a later entry only changes the value.
    const auto [wert, neu] = x.werte.try_emplace(fs);
    if (neu) x.schluessel.append(ohneRaender(e.schluessel).toString());
    wert->second = wertZumSpeichern(e.wert);
  }

  const QByteArray name = QFile::encodeName(pfad);
  struct stat st {};
  // Checked before the lock too, so that a frozen file gets no lock file beside it.
  if (::stat(name.constData(), &st) == 0 && (!S_ISREG(st.st_mode) || !beschreibbar(name, st))) return false;

  // One read and one write under the lock: whatever another instance wrote
  // before is read whole and kept, and what it writes after is based on this.
  const Deskriptor sperre(sperren(name));
  if (sperre.get() < 0) return false;
  QByteArray alt;
  const Deskriptor quelle(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  const bool vorhanden = quelle.get() >= 0;
  if (vorhanden) {
    // An existing file that cannot be read is never replaced: its keys would be lost.
    if (::fstat(quelle.get(), &st) != 0 || !S_ISREG(st.st_mode) || !beschreibbar(name, st) ||
        !allesLesen(quelle.get(), alt))
      return false;
  } else if (errno != ENOENT) {
    return false;
  }

  const QByteArray neu = bearbeitet(alt, w);
  if (vorhanden && neu == alt) return true;
  // Written whole beside the file and renamed over it (owner and mode kept,
  // synced first): a crash leaves the old file or the new one, never half.
  if (dateiErsetzen(name.toStdString(), std::string_view(neu.constData(), static_cast<size_t>(neu.size()))) != 0)
    return false;
  // The rename itself reaches the disk with its directory.
  const QByteArray verzeichnis = QFile::encodeName(QFileInfo(pfad).absolutePath());
  const Deskriptor v(::open(verzeichnis.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (v.get() >= 0) ::fsync(v.get());
  return true;
}

}  // namespace dust::profil
