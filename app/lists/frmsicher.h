// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation-mode dialog "Sicherheitsabfragen".
#pragma once

#include <QDialog>
#include <QString>

class QWidget;
class QLabel;
class QPushButton;

namespace dust {

class Lampengruppe;

// Shows the dialog modally; "&Ok" stores the chosen AskDelMode.
void SicherheitsabfragenZeigen(QWidget* besitzer);
// Caption of the option that belongs to a confirmation mode. A mode outside
// 0..2 (a hand-edited settings file) is shown as the mode a delete run then
// applies: no question, as for 0.
QString SicherOptionstext(int modus);

class frmSicher : public QDialog {
  Q_OBJECT
 public:
  explicit frmSicher(QWidget* parent = nullptr);
  ~frmSicher() override;

  // Option i shows the green lamp, the other two the red one.
  void optionWaehlen(int i);
  // The option that shows the green lamp.
  int gewaehlteOption() const;

  QLabel* ChAskDel(int i) const;
  QLabel* Optionstext(int i) const;
  QPushButton* BtnOk() const { return btnOk_; }
  QPushButton* BtnAbbruch() const { return btnAbbruch_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;

 private:
  void ok();

  QPushButton* btnOk_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  Lampengruppe* gruppe_ = nullptr;
  bool beendet_ = false;
};

}  // namespace dust
