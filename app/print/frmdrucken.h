// SPDX-License-Identifier: GPL-3.0-or-later
// The page-range dialog "Drucken" of a print run.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace dust {

class Lampengruppe;

class frmDrucken : public QDialog {
  Q_OBJECT
 public:
  // `seitenanzeige` is the preview's page indicator ("1/5"): the page count follows the "/".
  explicit frmDrucken(const QString& seitenanzeige, QWidget* parent = nullptr);
  ~frmDrucken() override;

  // The range handed back: bis() == 0 means nothing is printed.
  int von() const { return von_; }
  int bis() const { return bis_; }
  int seitenzahl() const { return seitenzahl_; }

  void seitenWaehlen(QLineEdit* feld = nullptr);
  bool allesGewaehlt() const;

  QLabel* PicAlles() const { return picAlles_; }
  QLabel* PicSeiten() const { return picSeiten_; }
  QLabel* lblAlles() const { return lblAlles_; }
  QLabel* lblSeiten() const { return lblSeiten_; }
  QLineEdit* EDVonSeite() const { return edVon_; }
  QLineEdit* EDBisSeite() const { return edBis_; }
  QPushButton* BtnOk() const { return btnOk_; }
  QPushButton* BtnAbbruch() const { return btnAbbruch_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;

 private:
  void ok();

  QLabel* picAlles_ = nullptr;
  QLabel* picSeiten_ = nullptr;
  QLabel* lblAlles_ = nullptr;
  QLabel* lblSeiten_ = nullptr;
  Lampengruppe* gruppe_ = nullptr;
  QLineEdit* edVon_ = nullptr;
  QLineEdit* edBis_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  int seitenzahl_ = 0;
  int von_ = 0, bis_ = 0;
  bool beendet_ = false;
};

}  // namespace dust
