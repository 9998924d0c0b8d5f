// SPDX-License-Identifier: GPL-3.0-or-later
// The common frame of the progress windows of long runs: an animation, the
// cancel button, and the question before a run is cancelled by the user.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <functional>
#include <optional>

class QGridLayout;
class QPainter;
class QLabel;
class QPushButton;
class QTimer;

namespace dust {

// --- for tests ---------------------------------------------------------
// The animation interval of progress windows made from now on, in ms, instead
// of their own ({} = their own).
void setzeAnimationstakt(std::optional<int> ms);

class Fortschrittsfenster : public QDialog {
  Q_OBJECT
 public:
  ~Fortschrittsfenster() override;

  QPushButton* BtnAbbruch() const { return btnAbbruch_; }
  QLabel* PicIcon() const { return picIcon_; }
  QTimer* Wecker() const { return wecker_; }
  // The animation frame shown in PicIcon (0..3).
  int bildnummer() const { return bild_; }

  // The program closes the window: nothing is asked.
  virtual void schliessenDurchProgramm();

 protected:
  // `zeichnen` draws frame 0..3 of the animation on a clear, antialiased
  // 32 x 32 picture; a frame is shown every `takt` ms.
  Fortschrittsfenster(QWidget* parent, const QString& name,
                      const std::function<void(QPainter&, int)>& zeichnen, int takt);

  // Lays out the animation beside `zeilen`, the cancel button below, fixes the
  // size and places the window over the main window.
  void aufbauen(QGridLayout* zeilen);

  // Asks "Wollen Sie wirklich abbrechen?"; Yes cancels the active run once.
  bool abbruchBestaetigt();
  // Timers of the derived window to start with and stop with the animation.
  virtual void zeitgeberStarten() {}
  virtual void zeitgeberAnhalten() {}

  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Escape asks like the cancel button
  void showEvent(QShowEvent* e) override;

 private:
  void naechstesBild();

  QLabel* picIcon_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  QTimer* wecker_ = nullptr;
  std::array<QPixmap, 4> picAni_;
  int bild_ = 0;
  bool durchProgramm_ = false;
  bool abgebrochen_ = false;
};

}  // namespace dust
