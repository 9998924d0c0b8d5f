// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/viewer/ansichtsform.h"

#include <langinfo.h>

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "app/viewer/dateileser.h"
#include "platform/cp1252.h"

namespace dust {

namespace {

// Control bytes a text file holds as layout: tab, line feed, vertical tab,
// form feed, carriage return, and escape (terminal colours in logs).
bool istTextsteuerung(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1B;
}

// UTF-8 check that allows a sequence cut off at the end of the probe.
bool istUtf8Probe(std::string_view probe, bool ganzeDatei) {
  if (istGueltigesUtf8(probe)) return true;
  if (ganzeDatei) return false;
  // The longest UTF-8 sequence has four bytes, so a cut leaves at most three of them at the end.
  // In a wholly read file such a remainder is a real error, hence the return above.
  for (std::size_t weg = 1; weg <= 3 && weg < probe.size(); ++weg)
    if (istGueltigesUtf8(probe.substr(0, probe.size() - weg))) return true;
  return false;
}

// The locale's own encoding when it is not UTF-8 and Qt can decode it.
std::optional<QByteArray> lokaleKodierung() {
  const char* cs = nl_langinfo(CODESET);
  if (!cs || !*cs) return std::nullopt;
  // Copied at once, since a later nl_langinfo or setlocale call may overwrite the buffer.
  const QByteArray name(cs);
  if (name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("utf8", Qt::CaseInsensitive) == 0 ||
      name == "ANSI_X3.4-1968")  // the C locale's ASCII: UTF-8 and Windows-1252 cover it
    return std::nullopt;
  QStringDecoder probe(name.constData());
  if (!probe.isValid()) return std::nullopt;
  return name;
}

bool lokalLesbar(std::string_view probe) {
  const auto name = lokaleKodierung();
  if (!name) return false;
  QStringDecoder dec(name->constData());
  const QString text = dec.decode(QByteArrayView(probe.data(), static_cast<qsizetype>(probe.size())));
  return !dec.hasError() && !text.contains(QChar::ReplacementCharacter);
}

// These five byte values have no character in Windows-1252; every other byte passes, which makes
// this the weakest of the encoding tests.
bool cp1252Lesbar(std::string_view probe) {
  for (unsigned char c : probe)
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return false;
  return true;
}

QString anzeigbar(const QString& roh) {
  const char16_t* von = reinterpret_cast<const char16_t*>(roh.constData());
  const qsizetype n = roh.size();
  qsizetype tabs = 0;
  bool steuer = false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = von[i];
    if (u < 0x20 || u == 0x7F) {
      steuer = true;
      if (u == '\t') ++tabs;
    }
  }
  // Returning the argument shares its data, so the first pass costs no allocation for ordinary
  // lines.
  if (!steuer) return roh;  // most lines: nothing to replace
  // A tab takes up to eight columns.
  QString aus(n + 7 * tabs, Qt::Uninitialized);
  // `spalte` is both the write index and the screen column. For "ab\tc" the buffer has 4 + 7 = 11
  // places; the tab fills columns 2 to 7, c lands in column 8, and the text is cut to 9.
  char16_t* ziel = reinterpret_cast<char16_t*>(aus.data());
  qsizetype spalte = 0;
  for (qsizetype i = 0; i < n; ++i) {
    char16_t u = von[i];
    if (u == '\t') {
      const qsizetype bis = (spalte / 8 + 1) * 8;
      while (spalte < bis) ziel[spalte++] = u' ';
      continue;
    }
    // Shifts a control character to its visible symbol in Unicode's Control Pictures, e.g. 0x1B to
    // U+241B. DEL lies outside that run and has a symbol of its own.
    if (u < 0x20) u = char16_t(0x2400 + u);
    else if (u == 0x7F) u = char16_t(0x2421);
    ziel[spalte++] = u;
  }
  aus.truncate(spalte);
  return aus;
}

const char kHex[] = "0123456789abcdef";

}  // namespace

Formwahl formWaehlen(std::string_view probe, uint64_t groesse, bool istBild) {
  Formwahl f;
  if (groesse == 0) {
    f.form = Ansichtsform::Leer;
    return f;
  }
  if (istBild) {
    f.form = Ansichtsform::Bild;
    return f;
  }
  // Hex is the answer for each early return below; the form turns to Text once the bytes have
  // passed as mostly printable.
  f.form = Ansichtsform::Hex;
  // A single NUL decides for hex, so UTF-16 text with Latin letters is shown as hex too.
  if (probe.find('\0') != std::string_view::npos) return f;
  // The limit is one control character in a hundred bytes: a probe of 4096 bytes is still text
  // with 40 of them (4000), but not with 41 (4100).
  std::size_t steuerzeichen = 0;
  for (unsigned char c : probe)
    if ((c < 0x20 && !istTextsteuerung(c)) || c == 0x7F) ++steuerzeichen;
  // A stray control character does not make a text binary; many do.
  if (steuerzeichen * 100 > probe.size()) return f;

  const bool ganzeDatei = probe.size() >= groesse;
  f.form = Ansichtsform::Text;
  // From strict to lenient: bytes of another encoding seldom form valid UTF-8 by chance, while
  // Windows-1252 accepts nearly anything and would hide the others if asked first.
  if (istUtf8Probe(probe, ganzeDatei)) {
    f.kodierung = Textkodierung::Utf8;
  } else if (lokalLesbar(probe)) {
    f.kodierung = Textkodierung::Lokal;
  } else if (cp1252Lesbar(probe)) {
    f.kodierung = Textkodierung::Windows1252;
  } else {
    f.form = Ansichtsform::Hex;
  }
  return f;
}

QString formText(const Formwahl& f) {
  switch (f.form) {
    case Ansichtsform::Leer: return QStringLiteral("Leere Datei");
    case Ansichtsform::Bild: return QStringLiteral("Bild");
    case Ansichtsform::Hex: return QStringLiteral("Hexadezimal");
    case Ansichtsform::Text: break;
  }
  switch (f.kodierung) {
    case Textkodierung::Utf8: return QStringLiteral("Text (UTF-8)");
    case Textkodierung::Lokal:
      return QStringLiteral("Text (%1)").arg(QString::fromLatin1(lokaleKodierung().value_or("Gebietsschema")));
    case Textkodierung::Windows1252: return QStringLiteral("Text (Windows-1252)");
  }
  return {};
}

// Each call decodes from a fresh state, so `bytes` must begin at a character start; Textzeilen
// cuts long lines with that in mind.
QString textDekodieren(std::string_view bytes, Textkodierung k) {
  QString roh;
  switch (k) {
    case Textkodierung::Utf8:
      roh = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
      break;
    case Textkodierung::Lokal: {
      const auto name = lokaleKodierung();
      if (name) {
        QStringDecoder dec(name->constData());
        roh = dec.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
      } else {
        roh = QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
      }
      break;
    }
    case Textkodierung::Windows1252: {
      const std::string utf8 = cp1252NachUtf8(bytes);
      roh = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
      break;
    }
  }
  return anzeigbar(roh);
}

int offsetStellen(uint64_t groesse) {
  int stellen = 1;
  // Counts the digits of the last offset, not of the size: 2^32 bytes end at ffffffff and need 8
  // digits, one byte more needs 9.
  for (uint64_t g = groesse > 0 ? groesse - 1 : 0; g >= 16; g /= 16) ++stellen;
  return std::max(stellen, 8);
}

// `stellen` may be at most 16, or the shift below exceeds 64 bits; offsetStellen() stays within
// that.
QString hexZeile(uint64_t offset, std::string_view bytes, int stellen) {
  QString z;
  z.reserve(stellen + 2 + 16 * 3 + 1 + 2 + 16);
  for (int i = stellen - 1; i >= 0; --i) z.append(QLatin1Char(kHex[(offset >> (4 * i)) & 0xF]));
  z.append(QLatin1String("  "));
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 8) z.append(QLatin1Char(' '));
    if (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      z.append(QLatin1Char(kHex[b >> 4]));
      z.append(QLatin1Char(kHex[b & 0xF]));
      z.append(QLatin1Char(' '));
    } else {
      // Blanks stand in for missing bytes, so the character column of a short last line starts
      // where the others do: at index 60 with 8 offset digits.
      z.append(QLatin1String("   "));
    }
  }
  z.append(QLatin1String(" "));
  for (char c : bytes.substr(0, 16)) {
    const auto b = static_cast<unsigned char>(c);
    z.append(QLatin1Char(b >= 0x20 && b < 0x7F ? c : '.'));
  }
  return z;
}

Textzeilen::Zeile Textzeilen::zeileAb(uint64_t anfang) {
  Zeile z;
  z.anfang = anfang;
  // The extra byte shows whether the line goes on after kZeilenMax bytes, and holds the line feed
  // of a line of exactly that length.
  std::string puffer(kZeilenMax + 1, '\0');
  const std::size_t n = leser_.lesen(anfang, puffer.data(), puffer.size());
  puffer.resize(n);
  const std::size_t nl = puffer.find('\n');
  // Remembers the bytes just read as free of line feeds, which spares anfangVon() and naechste()
  // reading them again.
  ohneZeilenende(anfang, anfang + (nl != std::string::npos ? nl : n));
  if (nl != std::string::npos) {
    z.bytes = puffer.substr(0, nl);
    z.naechste = anfang + nl + 1;
  } else if (n <= kZeilenMax) {
    z.bytes = puffer;
    // With nothing read, `naechste` equals `anfang`; anfangVon() takes this lack of progress as
    // its stop sign.
    z.naechste = anfang + n;
  } else {
    // If the next piece would begin with a continuation byte (10xxxxxx), the cut moves back up to
    // three bytes, so the whole character goes to the next piece. Windows-1252 has one byte per
    // character and can be cut anywhere.
    std::size_t schnitt = kZeilenMax;
    if (kodierung_ != Textkodierung::Windows1252)
      for (int i = 0; i < 3 && schnitt > 1 && (static_cast<unsigned char>(puffer[schnitt]) & 0xC0) == 0x80; ++i)
        --schnitt;
    z.bytes = puffer.substr(0, schnitt);
    z.naechste = anfang + schnitt;
  }
  // Drops the CR of a CR LF from the text; `naechste` is already set and still counts it.
  if (!z.bytes.empty() && z.bytes.back() == '\r') z.bytes.pop_back();
  return z;
}

// Finds the start of the display line holding `offset` in two phases: backwards to the last line
// feed before it, then forwards piece by piece. A line feed at `offset` itself belongs to the line
// it ends.
uint64_t Textzeilen::anfangVon(uint64_t offset) {
  const uint64_t groesse = leser_.groesse();
  if (groesse == 0) return 0;
  offset = std::min(offset, groesse - 1);
  // Look back for the line feed that ends the previous line, at most 1 MiB:
  // beyond that an endless line is cut into pieces from there.
  constexpr uint64_t kSuchweite = 1024 * 1024;
  constexpr std::size_t kStueck = 64 * 1024;
  uint64_t zeilenanfang = offset > kSuchweite ? offset - kSuchweite : 0;
  std::string puffer;
  for (uint64_t ende = offset; ende > 0 && ende + kSuchweite > offset;) {
    if (istOhneZeilenende(ende - 1, ende)) {  // read before: no line feed down to freiVon_
      ende = freiVon_;
      continue;
    }
    const uint64_t von = ende > kStueck ? ende - kStueck : 0;
    puffer.resize(static_cast<std::size_t>(ende - von));
    puffer.resize(leser_.lesen(von, puffer.data(), puffer.size()));
    const std::size_t nl = puffer.rfind('\n');
    if (nl != std::string::npos) {
      ohneZeilenende(von + nl + 1, von + puffer.size());
      // A block may reach below the look-back limit; a line feed found there must not move the
      // start below it.
      zeilenanfang = std::max(zeilenanfang, von + nl + 1);
      break;
    }
    if (puffer.size() < ende - von) break;  // read error: keep the fallback
    ohneZeilenende(von, ende);
    ende = von;
  }
  uint64_t s = zeilenanfang;
  // In an ASCII line from 0 of three full pieces, offset 2 * kZeilenMax + 5 is reached by steps to
  // kZeilenMax and 2 * kZeilenMax; the next start lies beyond it, so the latter is returned.
  for (;;) {
    const uint64_t n = naechste(s);
    if (n > offset || n <= s) return s;
    s = n;
  }
}

void Textzeilen::ohneZeilenende(uint64_t von, uint64_t bis) {
  if (bis <= von) return;
  // One half-open stretch is kept. Overlapping or touching ones merge: [100,200) and [200,300)
  // give [100,300). A distant one such as [500,600) replaces it, because joining them would claim
  // the unread gap; forgetting costs just another read.
  if (freiVon_ < freiBis_ && von <= freiBis_ && bis >= freiVon_) {
    freiVon_ = std::min(freiVon_, von);
    freiBis_ = std::max(freiBis_, bis);
  } else {
    freiVon_ = von;
    freiBis_ = bis;
  }
}

uint64_t Textzeilen::naechste(uint64_t anfang) {
  // Inside a stretch without line feed every display line is a full piece,
  // cut back to a character start as zeileAb() cuts it.
  if (!istOhneZeilenende(anfang, anfang + kZeilenMax + 1)) return zeileAb(anfang).naechste;
  // Must cut exactly as zeileAb() does, or the line starts found by stepping would differ from
  // those displayed.
  std::size_t schnitt = kZeilenMax;
  if (kodierung_ != Textkodierung::Windows1252)
    for (int i = 0; i < 3 && schnitt > 1 && (leser_.byteBei(anfang + schnitt) & 0xC0) == 0x80; ++i) --schnitt;
  return anfang + schnitt;
}

uint64_t Textzeilen::vorige(uint64_t anfang) {
  if (anfang == 0) return 0;
  // The byte before `anfang` belongs to the previous line, be it its line feed or the last byte of
  // a piece.
  const uint64_t s = anfangVon(anfang - 1);
  if (naechste(s) == anfang) return s;
  // Inside a line longer than the look-back: its pieces found from here need
  // not meet `anfang`, so step back one piece, to a character start.
  uint64_t zurueck = anfang > kZeilenMax ? anfang - kZeilenMax : 0;
  if (kodierung_ != Textkodierung::Windows1252) {
    // Moves forwards, unlike the cut in zeileAb(), so the step back does not grow beyond
    // kZeilenMax bytes.
    for (int i = 0; i < 3 && zurueck < anfang; ++i) {
      const int b = leser_.byteBei(zurueck);
      if (b < 0 || (b & 0xC0) != 0x80) break;
      ++zurueck;
    }
  }
  return zurueck;
}

}  // namespace dust
