// SPDX-License-Identifier: GPL-3.0-or-later
// The search dialog "Unbenutzte Dateien suchen".
#pragma once

#include <optional>

#include <QString>

#include "app/common/anfragedialog.h"

class QWidget;
class QLabel;
class QComboBox;
class QPushButton;
class QToolButton;
class QSpinBox;

namespace dust {

class Kriteriumsfeld;

// What a confirmed search dialog asks for: the category's entry, the
// criterion and the drive ("" for all drives).
struct Suchanfrage {
  QString kategorie;
  QString kriterium;
  QString drive;
  // The category's index and the pattern for the collector (empty: the
  // criterion itself, as for the classic categories).
  int index = 0;
  QString muster;
};

// Shows the dialog modally. Returns the request when the user confirmed;
// the dialog stays (hidden) until SuchdialogSchliessen(), which the caller
// calls once the run has started. Refuses (nothing, nothing shown) while a
// run is active.
std::optional<Suchanfrage> SuchdialogAusfuehren(QWidget* besitzer);
void SuchdialogSchliessen();

class frmSuchUnbenutzteDateien;
// The confirmed (hidden) or open search dialog; nullptr when none exists.
frmSuchUnbenutzteDateien* Suchdialog();

class frmSuchUnbenutzteDateien : public Anfragedialog {
  Q_OBJECT
 public:
  explicit frmSuchUnbenutzteDateien(QWidget* parent = nullptr);
  ~frmSuchUnbenutzteDateien() override;

  // The chosen category entry and the criterion shown.
  QString kategorie() const;
  QString kriterium() const;
  // The request as the dialog stands now.
  Suchanfrage anfrage() const;

  QComboBox* lstDrive() const { return lstDrive_; }
  QComboBox* CBSuchennach() const { return cbSuchennach_; }
  QLabel* lblAskDel() const { return lblAskDel_; }
  QWidget* lblDateimuster() const;
  QToolButton* CBSicher() const { return cbSicher_; }
  QToolButton* CBDateimuster() const { return cbDateimuster_; }
  QPushButton* BtnOk() const { return btnOk_; }
  QPushButton* BtnAbbruch() const { return btnAbbruch_; }
  QPushButton* BtnDetails() const { return btnDetails_; }
  // The number of "Große Dateien" (MB) and "Alte Dateien" (days), shown only
  // for those two; its label names the unit.
  QSpinBox* EDGrenze() const { return edGrenze_; }
  QLabel* lblGrenze() const { return lblGrenze_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void ok() override;

 private:
  void kriteriumAktualisieren();
  void musterLayout();
  void sicherheitsmodusZeigen();
  void grenzeZeigen();
  void statusZeigen(int index);

  QComboBox* lstDrive_ = nullptr;
  QComboBox* cbSuchennach_ = nullptr;
  QLabel* lblAskDel_ = nullptr;
  Kriteriumsfeld* lblDateimuster_ = nullptr;
  QToolButton* cbSicher_ = nullptr;
  QToolButton* cbDateimuster_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  QPushButton* btnDetails_ = nullptr;
  QLabel* lblGrenze_ = nullptr;
  QSpinBox* edGrenze_ = nullptr;
  // The numbers as set in this dialog; into the settings on OK.
  int grossMB_ = 0, altTage_ = 0;
};

}  // namespace dust
