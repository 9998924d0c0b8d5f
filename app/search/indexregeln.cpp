// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/indexregeln.h"

namespace dust {

// Adding and changing test their refusals before touching the list, so a returned message means
// nothing changed; deleting is split so the caller can ask between check and removal.
std::optional<Indexmeldung> Indexkopie::neu(const QString& feld) {
  if (feld.isEmpty()) return Indexmeldung{kIndexFeldLeer};
  if (eintraege_.contains(feld)) return Indexmeldung{kIndexVorhanden};
  eintraege_.append(feld);
  return std::nullopt;
}

std::optional<Indexmeldung> Indexkopie::aendern(const QString& feld) {
  if (feld.isEmpty()) return Indexmeldung{kIndexNichtsZuAendern};
  // Without a selected entry there is nothing to change: say so and keep the list.
  if (markiert_ < 0) return Indexmeldung{kIndexKeinEintrag};
  eintraege_[markiert_] = feld;
  return std::nullopt;
}

std::optional<Indexmeldung> Indexkopie::loeschenPruefen() const {
  if (markiert_ < 0) return Indexmeldung{kIndexKeinEintrag};
  if (eintraege_.size() == 1) return Indexmeldung{kIndexLetzter};
  if (eintraege_[markiert_] == QStringLiteral("Tanken")) return Indexmeldung{kIndexGeschuetzt, kIndexGeschuetztTitel};
  return std::nullopt;
}

void Indexkopie::entfernen() {
  // Only the selection is checked again; the other deletion rules hold only if loeschenPruefen()
  // passed first.
  if (markiert_ < 0) return;
  eintraege_.removeAt(markiert_);
  // The old index would now name the following entry, or lie past the end.
  markiert_ = -1;
}

bool IndexTasteErlaubt(char32_t zeichen, int feldlaenge) {
  if (zeichen < 32 || zeichen == 127) return true;
  // The length counts before the key is added: at 2 a third character passes.
  return feldlaenge < 3;
}

}  // namespace dust
