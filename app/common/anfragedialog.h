// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the request dialogs (search, analysis): shown modally, they
// report their outcome in their tag ("Ok" after the user confirmed, "" after
// a cancel) and are only hidden when they return, so that the run they asked
// for can still read them; Enter confirms and Esc cancels. Confirming starts
// the hourglass that the run ends once its progress window shows.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"

namespace dust {

class Anfragedialog : public QDialog {
  Q_OBJECT
 public:
  QString tag() const { return tag_; }
  // Ends the hourglass that confirming started.
  static void sanduhrBeenden();

 protected:
  explicit Anfragedialog(QWidget* parent);
  // Confirms: hourglass, hidden, `uebernehmen` (the dialog keeps its choice), tag "Ok".
  void bestaetigen(const std::function<void()>& uebernehmen);
  // Cancels: hidden, tag "".
  void verwerfen();
  // What "&Ok" and Enter do (by default: confirm).
  virtual void ok() { bestaetigen({}); }

  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override { verwerfen(); }

 private:
  QString tag_;
};

// The one confirmed (hidden) or open request dialog of a kind.
template <class Dialog>
QPointer<Dialog>& AnfrageVon() {
  static QPointer<Dialog> d;
  return d;
}

// Shows a new dialog of the kind modally; true when the user confirmed.
// Refuses (false, nothing shown) while a run is active or one is open.
template <class Dialog>
bool AnfrageAusfuehren(QWidget* besitzer) {
  if (EinLaufAktiv()) return false;
  QPointer<Dialog>& offen = AnfrageVon<Dialog>();
  if (offen && offen->isVisible()) return false;
  delete offen.data();
  auto* dlg = new Dialog(besitzer);
  offen = dlg;
  dlg->exec();
  if (offen != dlg) return false;  // closed from elsewhere meanwhile
  return dlg->tag() == QStringLiteral("Ok");
}

// Closes the dialog of the kind once its request was read.
template <class Dialog>
void AnfrageSchliessen() {
  QPointer<Dialog>& offen = AnfrageVon<Dialog>();
  Dialog* dlg = offen.data();
  offen = nullptr;
  if (dlg) {
    DialogEnde(dlg);
    delete dlg;
  }
  Anfragedialog::sanduhrBeenden();
}

}  // namespace dust
