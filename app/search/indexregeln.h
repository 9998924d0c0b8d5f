// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the index editor on its working copy of Indexliste, apart from
// the widgets: what each button does and which refusal it gives.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/meldung.h"

namespace dust {

inline const QString kIndexMaxZeichen = QStringLiteral("Max. 3 Zeichen pro Index erlaubt!");
inline const QString kIndexFeldLeer =
    QStringLiteral("Sie müssen zunächst eine Kategorie in das Eingabefeld schreiben!");
inline const QString kIndexVorhanden = QStringLiteral("Dieser Eintrag ist bereits vorhanden!");
inline const QString kIndexNichtsZuAendern = QStringLiteral("Keine Kategorie zum Ändern gewählt!");
inline const QString kIndexKeinEintrag = QStringLiteral("Kein Eintrag gewählt!");
inline const QString kIndexLetzter = QStringLiteral("Mindestens ein Index muß erhalten bleiben!");
inline const QString kIndexGeschuetzt = QStringLiteral("Die Indizes2 Tanken kann nicht gelöscht werden!");
inline const QString kIndexGeschuetztTitel = QStringLiteral("Indizes2 löschen");
inline const QString kIndexLoeschfrage = QStringLiteral("Wollen Sie diesen Index wirklich löschen?");

// A refusal: a stop message with OK.
struct Indexmeldung {
  QString text;
  QString titel = kProgrammTitel;
  bool operator==(const Indexmeldung&) const = default;
};

// The editor's copy of the list with its selection. Every refusal leaves
// entries and selection as they were.
class Indexkopie {
 public:
  explicit Indexkopie(QStringList eintraege = {}) : eintraege_(std::move(eintraege)) {}

  const QStringList& eintraege() const { return eintraege_; }
  int markiert() const { return markiert_; }
  // Selects entry i; anything outside the list selects none.
  void markieren(int i) { markiert_ = i >= 0 && i < eintraege_.size() ? i : -1; }

  // "&Neu": appends the field's text. nullopt when done.
  std::optional<Indexmeldung> neu(const QString& feld);
  // "&Ändern": the selected entry takes the field's text (duplicates allowed).
  std::optional<Indexmeldung> aendern(const QString& feld);
  // The checks of "&Löschen" before its question; nullopt: ask, then entfernen().
  std::optional<Indexmeldung> loeschenPruefen() const;
  // Removes the selected entry; none is selected afterwards.
  void entfernen();

 private:
  QStringList eintraege_;
  int markiert_ = -1;
};

// The rule for a typed key in the index field: control keys (below 32, and
// DEL) always pass; any other key is refused when the field holds 3 characters.
bool IndexTasteErlaubt(char32_t zeichen, int feldlaenge);

}  // namespace dust
