// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the index editor on its working copy, as a table of steps.
#include <gtest/gtest.h>

#include "app/search/indexregeln.h"

namespace dust {
namespace {

// Puts the index editor's working copy through single steps and compares the outcome with table
// rows. For a row, a fresh Indexkopie gets the list and the selection, one add, change or delete
// runs on it, and the message, the resulting list and, after a refusal, the selection are
// compared. Separate tests pin the wording of the messages, a selection outside the list and the
// key rule of the input field. Rows share no state, so they can be added or reordered freely.
enum class Schritt { Neu, Aendern, Loeschen };

struct Fall {
  const char* name;
  QStringList liste;
  // An index into liste, with -1 for no selection. A refused step has to leave it as it was.
  int markiert;
  Schritt schritt;
  QString feld;
  std::optional<Indexmeldung> meldung;  // nullopt: the step is done (delete: may ask)
  QStringList danach;                   // the list after the step (delete: after entfernen)
};

TEST(Indexregeln, SchritteUndAblehnungen) {
  // This refusal brings its own title. The rows that build Indexmeldung from a text alone get
  // kProgrammTitel as the title, and the comparison with the row includes that default.
  const Indexmeldung tanken{kIndexGeschuetzt, kIndexGeschuetztTitel};
  const Fall faelle[] = {
      {"neu haengt an", {"BAK"}, -1, Schritt::Neu, "TMP", std::nullopt, {"BAK", "TMP"}},
      {"neu in leere Liste", {}, -1, Schritt::Neu, "ABC", std::nullopt, {"ABC"}},
      {"neu leeres Feld", {"BAK"}, -1, Schritt::Neu, "", Indexmeldung{kIndexFeldLeer}, {"BAK"}},
      {"neu doppelt", {"BAK", "TMP"}, 0, Schritt::Neu, "TMP", Indexmeldung{kIndexVorhanden}, {"BAK", "TMP"}},
      // Exact comparison: another case is another entry.
      {"neu andere Schreibung", {"BAK"}, -1, Schritt::Neu, "bak", std::nullopt, {"BAK", "bak"}},
      {"aendern markiert", {"BAK", "TMP"}, 1, Schritt::Aendern, "OLD", std::nullopt, {"BAK", "OLD"}},
      {"aendern auf vorhandenen Text", {"BAK", "TMP"}, 1, Schritt::Aendern, "BAK", std::nullopt, {"BAK", "BAK"}},
      {"aendern leeres Feld", {"BAK"}, 0, Schritt::Aendern, "", Indexmeldung{kIndexNichtsZuAendern}, {"BAK"}},
      {"aendern ohne Markierung", {"BAK", "TMP"}, -1, Schritt::Aendern, "OLD", Indexmeldung{kIndexKeinEintrag},
       {"BAK", "TMP"}},
      {"loeschen ohne Markierung", {"BAK", "TMP"}, -1, Schritt::Loeschen, "", Indexmeldung{kIndexKeinEintrag},
       {"BAK", "TMP"}},
      {"loeschen letzter Eintrag", {"BAK"}, 0, Schritt::Loeschen, "", Indexmeldung{kIndexLetzter}, {"BAK"}},
      {"loeschen Tanken", {"BAK", "Tanken"}, 1, Schritt::Loeschen, "", tanken, {"BAK", "Tanken"}},
      // Only the exact text is protected.
      {"loeschen TANKEN", {"BAK", "TANKEN"}, 1, Schritt::Loeschen, "", std::nullopt, {"BAK"}},
      {"loeschen markiert", {"BAK", "TMP", "OLD"}, 1, Schritt::Loeschen, "", std::nullopt, {"BAK", "OLD"}},
      // The checks come in their order: the last entry before the protected one.
      {"loeschen Reihenfolge", {"Tanken"}, 0, Schritt::Loeschen, "", Indexmeldung{kIndexLetzter}, {"Tanken"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Indexkopie k(f.liste);
    k.markieren(f.markiert);
    std::optional<Indexmeldung> m;
    switch (f.schritt) {
      case Schritt::Neu: m = k.neu(f.feld); break;
      case Schritt::Aendern: m = k.aendern(f.feld); break;
      case Schritt::Loeschen:
        m = k.loeschenPruefen();
        // Deleting takes two calls: loeschenPruefen reports a refusal without changing the list,
        // and entfernen removes the marked entry. The gap between them is where the editor puts
        // its question; here a missing refusal counts as a yes.
        if (!m) k.entfernen();
        break;
    }
    EXPECT_EQ(m, f.meldung);
    EXPECT_EQ(k.eintraege(), f.danach);
    if (m) {
      EXPECT_EQ(k.markiert(), f.markiert) << "a refusal keeps the selection";
    }
  }
}

TEST(Indexregeln, MeldungstexteUndTitel) {
  EXPECT_EQ(kIndexGeschuetzt, QStringLiteral("Die Indizes2 Tanken kann nicht gelöscht werden!"));
  EXPECT_EQ(kIndexGeschuetztTitel, QStringLiteral("Indizes2 löschen"));
  EXPECT_EQ(Indexmeldung{kIndexLetzter}.titel, kProgrammTitel);
}

TEST(Indexregeln, MarkierungAusserhalbDerListeIstKeine) {
  Indexkopie k({"BAK"});
  // In a list of one entry 0 is the sole valid index, so 3 reads back as -1 and is not clamped to
  // the last entry.
  k.markieren(3);
  EXPECT_EQ(k.markiert(), -1);
  k.markieren(0);
  // entfernen doesn't repeat the checks of loeschenPruefen: it takes out even the last entry, and
  // the selection then falls back to -1.
  k.entfernen();
  EXPECT_EQ(k.markiert(), -1);
  EXPECT_TRUE(k.eintraege().isEmpty());
}

TEST(Indexregeln, TastenregelDesFeldes) {
  struct Taste {
    char32_t zeichen;
    // The length of the text before the key arrives: at 2 a third letter still fits, at 3 the next
    // one is refused.
    int laenge;
    bool erlaubt;
  };
  const Taste faelle[] = {
      {U'A', 0, true}, {U'A', 2, true}, {U'A', 3, false}, {U'ä', 3, false}, {U' ', 3, false},
      {8, 3, true},    // Backspace
      {22, 3, true},   // Ctrl+V: pasting is not limited
      {127, 5, true},  // Delete
      {U'B', 7, false},
  };
  for (const Taste& f : faelle)
    EXPECT_EQ(IndexTasteErlaubt(f.zeichen, f.laenge), f.erlaubt) << static_cast<unsigned>(f.zeichen) << " " << f.laenge;
}

}  // namespace
}  // namespace dust
