// The search dialog "Unbenutzte Dateien suchen".
#pragma once

#include <QDialog>
#include <QString>

class QWidget;
class QLabel;
class QComboBox;
class QPushButton;
class QToolButton;

namespace dust {

class Kriteriumsfeld;

// Shows the dialog modally. Returns true when the user confirmed; the chosen
// category and criterion stay readable for the search run until
// SuchdialogSchliessen(). Refuses (false, nothing shown) while a run is active.
bool SuchdialogAusfuehren(QWidget* besitzer);
void SuchdialogSchliessen();

class frmSuchUnbenutzteDateien;
// The confirmed (hidden) or open search dialog; nullptr when none exists.
frmSuchUnbenutzteDateien* Suchdialog();

class frmSuchUnbenutzteDateien : public QDialog {
  Q_OBJECT
 public:
  explicit frmSuchUnbenutzteDateien(QWidget* parent = nullptr);
  ~frmSuchUnbenutzteDateien() override;

  // "Ok" after the user confirmed, "" otherwise.
  QString tag() const { return tag_; }
  // The chosen category entry and the criterion shown.
  QString kategorie() const;
  QString kriterium() const;

  QComboBox* lstDrive() const { return lstDrive_; }
  QComboBox* CBSuchennach() const { return cbSuchennach_; }
  QLabel* lblAskDel() const { return lblAskDel_; }
  QWidget* lblDateimuster() const;
  QToolButton* CBSicher() const { return cbSicher_; }
  QToolButton* CBDateimuster() const { return cbDateimuster_; }
  QPushButton* BtnOk() const { return btnOk_; }
  QPushButton* BtnAbbruch() const { return btnAbbruch_; }
  QPushButton* BtnDetails() const { return btnDetails_; }

  // Ends the hourglass that "&Ok" started (the search run calls it once its
  // progress window shows).
  static void sanduhrBeenden();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void kriteriumAktualisieren();
  void musterLayout();
  void sicherheitsmodusZeigen();
  void ok();
  void abbruch();

  QComboBox* lstDrive_ = nullptr;
  QComboBox* cbSuchennach_ = nullptr;
  QLabel* lblAskDel_ = nullptr;
  Kriteriumsfeld* lblDateimuster_ = nullptr;
  QToolButton* cbSicher_ = nullptr;
  QToolButton* cbDateimuster_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  QPushButton* btnDetails_ = nullptr;
  QString tag_;
};

}  // namespace dust
