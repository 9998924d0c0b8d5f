// SPDX-License-Identifier: GPL-3.0-or-later
// How the viewer shows a file: the choice between picture, text and hex dump,
// the text's encoding, and the pieces of text the paged view is made of.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

namespace dust {

class Dateileser;

enum class Ansichtsform { Leer, Bild, Text, Hex };
enum class Textkodierung { Utf8, Lokal, Windows1252 };

struct Formwahl {
  Ansichtsform form = Ansichtsform::Hex;
  Textkodierung kodierung = Textkodierung::Utf8;
};

// Bytes of the file start that decide between text and binary.
inline constexpr std::size_t kProbeGroesse = 64 * 1024;

// The form for a file of `groesse` bytes whose first bytes are `probe`
// (all of it when the file is smaller); `istBild` says whether a picture
// reader recognised the content.
Formwahl formWaehlen(std::string_view probe, uint64_t groesse, bool istBild);

// The form's name for the viewer's status line ("Text (UTF-8)", "Hexadezimal", ...).
QString formText(const Formwahl& f);

// Text in the chosen encoding; tabs are expanded and other control
// characters shown as their control pictures.
QString textDekodieren(std::string_view bytes, Textkodierung k);

// One hex-dump row: offset with `stellen` hex digits, 16 bytes in two groups
// of eight, and the printable ASCII characters ('.' for the others).
QString hexZeile(uint64_t offset, std::string_view bytes, int stellen);
// Hex digits of the offset column for a file of `groesse` bytes (at least 8).
int offsetStellen(uint64_t groesse);

// Display lines of a text file, located by byte offsets so that no index of
// the whole file is ever needed. A display line ends after '\n' or after at
// most kZeilenMax bytes (cut at a character boundary in UTF-8).
class Textzeilen {
 public:
  static constexpr std::size_t kZeilenMax = 4096;
  Textzeilen(Dateileser& leser, Textkodierung k) : leser_(leser), kodierung_(k) {}

  struct Zeile {
    uint64_t anfang = 0;
    uint64_t naechste = 0;  // start of the following display line
    std::string bytes;      // without the line end
  };
  // The display line that starts at `anfang`.
  Zeile zeileAb(uint64_t anfang);
  // Start of the display line that holds byte `offset` (offset < file size).
  uint64_t anfangVon(uint64_t offset);
  // Start of the display line before the one at `anfang` (0 stays 0); in a
  // line longer than the look-back, one piece of kZeilenMax bytes back.
  uint64_t vorige(uint64_t anfang);
  // zeileAb(anfang).naechste, without reading a long line again.
  uint64_t naechste(uint64_t anfang);

 private:
  // Remembers that [von, bis) holds no line feed; one stretch is kept, grown
  // while the reads go on through it.
  void ohneZeilenende(uint64_t von, uint64_t bis);
  bool istOhneZeilenende(uint64_t von, uint64_t bis) const { return von < bis && freiVon_ <= von && bis <= freiBis_; }

  Dateileser& leser_;
  Textkodierung kodierung_;
  // A stretch of the file known to hold no line feed: stepping through a
  // long line needs only the bytes at its cuts, not the line itself.
  uint64_t freiVon_ = 0, freiBis_ = 0;
};

}  // namespace dust
