// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's display: a picture scaled to fit, or a paged text or hex view
// that reads only the visible part of the file, or a message.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/viewer/ansichtsform.h"
#include "app/viewer/dateileser.h"

namespace dust {

class Dateiansicht : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit Dateiansicht(QWidget* parent = nullptr);
  ~Dateiansicht() override;

  // Opens and shows the file; returns false when it cannot be shown (the
  // view then shows meldung()).
  bool ladeDatei(const QByteArray& pfad);

  Formwahl formwahl() const { return wahl_; }
  // The message shown instead of the content ("" when the content shows).
  QString meldung() const { return meldung_; }
  uint64_t dateigroesse() const;
  const Dateileser* leser() const { return leser_.get(); }
  const QImage& bild() const { return bild_; }
  // The picture's format as its reader names it ("PNG"), "" for no picture.
  const QString& bildformat() const { return bildformat_; }

  // The lines now on screen (text or hex form).
  const QStringList& sichtbareZeilen() const { return zeilen_; }
  // Byte offset of the first line on screen.
  uint64_t obenOffset() const;

  // Navigation, as the keys do it.
  void zeilenBlaettern(int64_t zeilen);
  void seitenBlaettern(int seiten);
  void zumAnfang();
  void zumEnde();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int zeilenhoehe() const;
  int sichtbareZeilenzahl() const;
  uint64_t einheiten() const;       // scroll units: rows (hex) or bytes (text)
  uint64_t maxOben();
  void setzeOben(uint64_t oben);
  void schieberNachOben(int wert);
  void schieberAbgleichen();
  void neuAufbauen();
  void schieberAktion(int aktion);

  // Fixed-pitch drawing: the advance of one column, and whether a line's
  // characters all take exactly that advance (then only its visible columns
  // are measured and drawn).
  void schriftPruefen();
  bool spaltengenau(const QString& zeile);
  qreal spaltenbreite_ = 0;  // 0: the font is not fixed-pitch
  QHash<char16_t, bool> gleichbreit_;
  std::vector<bool> spaltengenau_;  // for each line in zeilen_

  std::unique_ptr<Dateileser> leser_;
  std::unique_ptr<Textzeilen> textzeilen_;
  Formwahl wahl_;
  QString meldung_;
  QImage bild_;
  QString bildformat_;
  QPixmap skaliert_;
  QStringList zeilen_;
  uint64_t oben_ = 0;      // hex: first row; text: offset of the first display line
  uint64_t maxObenCache_ = 0;
  int maxObenFuerZeilen_ = -1;
  int breiteste_ = 0;
  int stellen_ = 8;
  int radrest_ = 0;  // wheel turns below one notch
  bool intern_ = false;  // the scroll bars are being set from oben_
};

}  // namespace dust
