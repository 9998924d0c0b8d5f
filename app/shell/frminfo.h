// SPDX-License-Identifier: GPL-3.0-or-later
// The about box "Info": program title with version, logo and maker's line.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace dust {

class frmInfo : public QDialog {
  Q_OBJECT
 public:
  explicit frmInfo(QWidget* parent = nullptr);
  ~frmInfo() override;

  // The title label: program title immediately followed by the version text.
  QString titel() const;
  QPushButton* BtnOk() const;

 protected:
  void done(int ergebnis) override;

 private:
  QLabel* ssTitel_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  bool beendet_ = false;
};

// The maker's notice line of the splash and the about box.
QString Herstellerzeile();

}  // namespace dust
