// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis request "Laufwerk analysieren": which directory, which sort
// order, and the smallest directory size worth showing.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "app/analysis/analyselogik.h"
#include "app/common/anfragedialog.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace dust {

class frmSuchAnalyse;

// Shows the dialog modally. Returns the request when the user confirmed; the
// dialog stays (hidden, its hourglass on) until AnalysedialogSchliessen().
// Refuses (nothing, nothing shown) while a run is active.
std::optional<Analyseanfrage> AnalysedialogAusfuehren(QWidget* besitzer);
void AnalysedialogSchliessen();
// The confirmed (hidden) or open request dialog; nullptr when none exists.
frmSuchAnalyse* Analysedialog();

// "&Analyse" of the main window: the dialog and, when confirmed, a new
// analysis window.
void AnalyseBefehl(QWidget* besitzer);

class frmSuchAnalyse : public Anfragedialog {
  Q_OBJECT
 public:
  explicit frmSuchAnalyse(QWidget* parent = nullptr);
  ~frmSuchAnalyse() override;

  // The directory list's current path as file-system bytes: "/" for the
  // root, no trailing "/" otherwise.
  QByteArray pfad() const;
  // The request as the dialog stands now.
  Analyseanfrage anfrage() const;
  // Moves the directory list to a directory (shown below its drive's mount
  // point when it lies on a listed drive).
  void setzePfad(const QByteArray& pfad);

  QComboBox* drvAnalyse() const { return drvAnalyse_; }
  QTreeView* dlbAnalyse() const { return dlbAnalyse_; }
  QLabel* lblPfad() const { return lblPfad_; }
  QComboBox* CBSortierung() const { return cbSortierung_; }
  QLineEdit* EDVerzGroesserAls() const { return edVerzGroesserAls_; }
  QPushButton* BtnOk() const { return btnOk_; }
  QPushButton* BtnAbbruch() const { return btnAbbruch_; }

 protected:
  void ok() override;

 private:
  void laufwerkGewechselt(int index);
  void wurzelSetzen(const QString& einhaengepunkt);
  void pfadZeigen();

  QComboBox* drvAnalyse_ = nullptr;
  QTreeView* dlbAnalyse_ = nullptr;
  QFileSystemModel* modell_ = nullptr;
  QLabel* lblPfad_ = nullptr;
  QComboBox* cbSortierung_ = nullptr;
  QLineEdit* edVerzGroesserAls_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  QString wurzel_;  // mount point of the chosen drive
  // The directory set by setzePfad, kept in sight while the model still
  // sorts in its parents (they load after the view was placed).
  QString imBlick_;
  int laufwerk_ = -1;
};

}  // namespace dust
