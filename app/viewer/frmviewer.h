// SPDX-License-Identifier: GPL-3.0-or-later
// The file viewer.
#pragma once

#include <QByteArray>
#include <QDialog>

class QWidget;
class QLabel;
class QToolButton;

namespace dust {

class Dateiansicht;

// Shows one file read-only, covering the main window.
class frmViewer : public QDialog {
  Q_OBJECT
 public:
  frmViewer(const QByteArray& pfad, QWidget* besitzer = nullptr);
  ~frmViewer() override;

  Dateiansicht* Grafik() const;
  QToolButton* TBtnBeenden() const;
  QWidget* Toolbar() const;
  // The form, encoding and size of the file as the status line shows them.
  QString statuszeile() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void anordnen();
  struct Impl;
  Impl* d;
};

// True once the viewer exists; until then the view action only checks the file.
bool ViewerVorhanden();
// Shows the file at the exact path (raw bytes) modally over the main window;
// does nothing when nothing exists at that path.
void DateiAnzeigen(const QByteArray& pfad, QWidget* besitzer);

}  // namespace dust
