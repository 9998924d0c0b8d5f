// SPDX-License-Identifier: GPL-3.0-or-later
// The editor of the user's own extensions "Frei gewählte Indizes".
#pragma once

#include <QDialog>

#include "app/search/indexregeln.h"

class QWidget;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dust {

// Shows the editor modally on a copy of Indexliste; Ok writes it back.
void IndizesBearbeiten(QWidget* besitzer);

class frmIndizes : public QDialog {
  Q_OBJECT
 public:
  explicit frmIndizes(QWidget* parent = nullptr);
  ~frmIndizes() override;

  QLineEdit* EDKategorie() const { return edKategorie_; }
  QListWidget* LBIndizes() const { return lbIndizes_; }
  QPushButton* BtnOk() const { return btnOk_; }
  QPushButton* BtnAbbruch() const { return btnAbbruch_; }
  QPushButton* BtnNeu() const { return btnNeu_; }
  QPushButton* BtnAendern() const { return btnAendern_; }
  QPushButton* BtnLoeschen() const { return btnLoeschen_; }

  // The working copy as the list shows it.
  QStringList eintraege() const { return kopie_.eintraege(); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;

 private:
  void neu();
  void aendern();
  void loeschen();
  void ok();
  void listeZeigen();
  void melden(const Indexmeldung& m);

  Indexkopie kopie_;
  QLineEdit* edKategorie_ = nullptr;
  QListWidget* lbIndizes_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  QPushButton* btnNeu_ = nullptr;
  QPushButton* btnAendern_ = nullptr;
  QPushButton* btnLoeschen_ = nullptr;
  bool beendet_ = false;
};

}  // namespace dust
