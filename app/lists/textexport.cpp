#include "app/lists/textexport.h"

#include <QFile>
#include <QSaveFile>

#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/shell/hilfsmittel.h"
#include "app/shell/meldung.h"
#include "platform/dustlib.h"

namespace dust {

QByteArray TextexportZeile(const Dateisatz& satz, int zeile) {
  QString text;
  for (int spalte = 0; spalte < kTabellenSpalten; ++spalte) {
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

bool TextexportSchreiben(const std::vector<Dateisatz>& liste, const QString& pfad, QString* fehler) {
  QSaveFile datei(pfad);
  // An existing file in a directory the user may not write is still replaced
  // in place, as a plain create-and-write would.
  datei.setDirectWriteFallback(true);
  if (!datei.open(QIODevice::WriteOnly)) {
    if (fehler) *fehler = datei.errorString();
    return false;
  }
  QByteArray puffer;
  puffer.reserve(64 * 1024);
  bool ok = true;
  for (std::size_t p = 0; p < liste.size() && ok; ++p) {
    puffer += TextexportZeile(liste[p], static_cast<int>(p));
    if (puffer.size() >= 60 * 1024 || p + 1 == liste.size()) {
      ok = datei.write(puffer) == puffer.size();
      puffer.clear();
    }
  }
  // Flushed here: commit() itself misses a write cut short in its final flush.
  if (!ok || !datei.flush()) {
    if (fehler) *fehler = datei.errorString();
    datei.cancelWriting();
    return false;
  }
  if (!datei.commit()) {
    if (fehler) *fehler = datei.errorString();
    return false;
  }
  return true;
}

void TextExport(frmTabelle& fenster) {
  const QString datei =
      DateiWaehlen(QStringLiteral("Tabelle in Datei abspeichern"), QFile::decodeName(programmverzeichnis().c_str()),
                   QStringLiteral("(*.txt) Text-Dateien |*.txt"), QStringLiteral("txt"), 2);
  if (datei.isEmpty()) return;
  QString fehler;
  bool ok;
  {
    Sanduhr sanduhr;
    ok = TextexportSchreiben(fenster.Fundliste, datei, &fehler);
  }
  if (!ok)
    Fehlermeldung(QStringLiteral("Die Tabelle konnte nicht in der Datei ") + datei +
                  QStringLiteral(" gespeichert werden.\n") + fehler);
}

}  // namespace dust
