// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/textexport.h"

#include <QFile>

#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/lists/gruppen.h"
#include "app/lists/listendatei.h"
#include "app/common/hilfsmittel.h"
#include "app/common/meldung.h"
#include "platform/dateischreiben.h"

namespace dust {

QByteArray TextexportZeile(const Dateisatz& satz, int zeile, bool mitGruppe) {
  QString text;
  for (int spalte = 0; spalte < kTabellenSpalten + (mitGruppe ? 1 : 0); ++spalte) {
    text += QLatin1Char('\t');
    QString zelle = Zellentext(satz, zeile, spalte);
    // A Linux name may hold a line feed, carriage return or tab; written as
    // they are, they would split the row or add a column.
    for (QChar& c : zelle)
      if (c.unicode() < 0x20) c = QLatin1Char('?');
    text += zelle;
  }
  text += QLatin1String("\r\n");
  return text.toUtf8();
}

bool TextexportSchreiben(const std::vector<Dateisatz>& liste, const QString& pfad, QString* fehler,
                         const std::vector<uint32_t>& nummern) {
  QByteArray inhalt;
  const bool mitNummern = nummern.size() == liste.size();
  const bool mitGruppe = IstDoppeltliste(liste);
  for (std::size_t p = 0; p < liste.size(); ++p)
    inhalt += TextexportZeile(liste[p], static_cast<int>(mitNummern ? nummern[p] : p), mitGruppe);
  // The same rule as a list file: beside the target and renamed over it,
  // in place behind a copy of the old content where the directory takes no
  // new file.
  std::string sicherung;
  const int e = dateiErsetzen(QFile::encodeName(pfad).toStdString(),
                              std::string_view(inhalt.constData(), static_cast<std::size_t>(inhalt.size())),
                              Ersetzen::AuchAmOrt, &sicherung);
  if (e != 0 && fehler) *fehler = Speicherfehlertext(e, pfad, sicherung);
  return e == 0;
}

void TextExport(frmTabelle& fenster) {
  const QString datei =
      DateiWaehlen(QStringLiteral("Tabelle in Datei abspeichern"), Dateistartverzeichnis(),
                   QStringLiteral("(*.txt) Text-Dateien |*.txt"), QStringLiteral("txt"), 2);
  if (datei.isEmpty()) return;
  QString fehler;
  bool ok;
  {
    Sanduhr sanduhr;
    ok = TextexportSchreiben(fenster.Fundliste(), datei, &fehler, fenster.Fundnummern());
  }
  if (!ok)
    Fehlermeldung(QStringLiteral("Die Tabelle konnte nicht in der Datei ") + datei +
                  QStringLiteral(" gespeichert werden.\n") + fehler);
}

}  // namespace dust
