// SPDX-License-Identifier: GPL-3.0-or-later
// The print preview "Druckvorschau" of one result list: paging, margins, the
// draggable print area, the printer setup and the print run.
#pragma once

#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "app/print/drucklayout.h"

class QLabel;
class QLineEdit;
class QPrinter;
class QToolButton;
class QFrame;

namespace dust {

class frmTabelle;

// The print command of a list window: remembers it as the list to print and
// shows the preview modally; refuses with "Keine Druckausgabe möglich !".
void DruckvorschauZeigen(frmTabelle* liste);
// The list the preview prints (nullptr when none).
frmTabelle* ZuDruckendeListe();

// What the preview reads of a list window: rows, columns, widths, titles,
// row height and font; cells are read on demand.
Druckliste DrucklisteVon(frmTabelle* liste);

class frmDruckListe : public QDialog {
  Q_OBJECT
 public:
  explicit frmDruckListe(frmTabelle* liste, QWidget* parent = nullptr);
  ~frmDruckListe() override;

  // The list font is no printer font: the message was shown and the window must not open.
  bool schriftFehlt() const { return schriftFehlt_; }

  int aktuelleSeite() const { return seite_; }
  int seitenzahl() const { return seitenzahl_; }
  int zeilenProSeite() const { return zeilenProSeite_; }
  const PrintLayout& layout() const { return layout_; }
  const Vorschauabbildung& abbildung() const { return abbildung_; }
  // Twips per millimetre measured on the preview.
  double twipsProMm() const;
  // What the page is made of: the list as read once, its font on the printer,
  // and the printed page with its preview, both from the same layout.
  const Druckliste& druckliste();
  const Druckschrift& druckschrift();
  Seitengeometrie druckgeometrie();
  Seitengeometrie vorschaugeometrie();

  void naechsteSeite();
  void vorherigeSeite();
  void druckereinrichtung();
  void drucklauf();
  // Draws pages von .. bis (1-based) onto a printer as one document.
  // False when the printer could not be opened.
  bool seitenDrucken(QPrinter& drucker, int von, int bis);

  QToolButton* TBtnDrucken() const { return tbtnDrucken_; }
  QToolButton* BtnDruckereinrichtung() const { return btnEinrichtung_; }
  QToolButton* TBtnAbbruch() const { return tbtnAbbruch_; }
  QToolButton* BtnVorherigeSeite() const { return btnVorher_; }
  QToolButton* BtnNaechsteSeite() const { return btnNaechste_; }
  QLabel* SSSeite() const { return ssSeite_; }
  QLineEdit* EDLinks() const { return edLinks_; }
  QLineEdit* EDOben() const { return edOben_; }
  QLineEdit* EDRechts() const { return edRechts_; }
  QLineEdit* EDUnten() const { return edUnten_; }
  QLineEdit* EDVonSeite() const { return edVonSeite_; }
  QLineEdit* EDBisSeite() const { return edBisSeite_; }
  QFrame* BildHintergrund() const { return bildHintergrund_; }
  QWidget* Seite() const { return seite_w_; }
  QWidget* SeiteSchatten() const { return schatten_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void done(int r) override;

 private:
  friend class Seitenflaeche;
  void anordnen();
  void seiteEinpassen();
  void abbilden();
  void seiteZeichnen();
  void randfelderSetzen();
  void randPruefen(QLineEdit* feld);
  void seiteMalen(QPainter& p);
  void mausGedrueckt(QPointF punkt);
  void mausBewegt(QPointF punkt);
  void mausLosgelassen(QPointF punkt);
  QPointF inTwips(QPointF pixel) const;
  void zeigerSetzen(Zeigerform form);

  // The list font on a printer and what each column needs in it.
  struct Messung {
    Druckschrift schrift;
    std::vector<double> bedarf;
  };
  // Measures on `drucker`: the widest cell of a long list costs a pass over its rows.
  Messung messen(const QPaintDevice* drucker);
  // The measure on the program's printer, taken once.
  const Messung& messung();

  QPointer<frmTabelle> liste_;
  PrintLayout layout_;
  std::optional<Druckliste> druckliste_;
  std::optional<Messung> messung_;
  bool layoutGeladen_ = false;
  Vorschauabbildung abbildung_;
  int seite_ = 0;
  int seitenzahl_ = 1;
  int zeilenProSeite_ = 0;
  bool schriftFehlt_ = false;
  bool laden_ = true;
  bool navigieren_ = false;
  // Closing: the margins are saved and a field losing the focus is not checked.
  bool beendet_ = false;
  Ziehmodus ziehen_ = Ziehmodus::Keiner;
  Zeigerform zeiger_ = Zeigerform::Standard;
  QPointF ziehStart_, ziehJetzt_;
  // The text a margin field had when it got the focus.
  QString feldtextBeimEintritt_;
  QLineEdit* fehlerfeld_ = nullptr;

  QFrame* toolbar_ = nullptr;
  QWidget* leiste_ = nullptr;
  QLabel* fxBackground_ = nullptr;
  QToolButton* tbtnDrucken_ = nullptr;
  QToolButton* btnEinrichtung_ = nullptr;
  QToolButton* tbtnAbbruch_ = nullptr;
  QToolButton* btnVorher_ = nullptr;
  QToolButton* btnNaechste_ = nullptr;
  QLabel* ssSeite_ = nullptr;
  QLineEdit* edLinks_ = nullptr;
  QLineEdit* edOben_ = nullptr;
  QLineEdit* edRechts_ = nullptr;
  QLineEdit* edUnten_ = nullptr;
  QLineEdit* edVonSeite_ = nullptr;
  QLineEdit* edBisSeite_ = nullptr;
  QFrame* bildHintergrund_ = nullptr;
  QWidget* seite_w_ = nullptr;
  QWidget* schatten_ = nullptr;
};

}  // namespace dust
