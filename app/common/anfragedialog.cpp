// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/anfragedialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

namespace dust {

namespace {
// One flag for the whole program. Override cursors stack in Qt, so a second confirmation must not
// push another one: sanduhrBeenden() pops a single cursor.
bool sanduhrAn = false;
}

Anfragedialog::Anfragedialog(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
}

void Anfragedialog::bestaetigen(const std::function<void()>& uebernehmen) {
  // The hourglass stays until the run has set up its progress display.
  if (!sanduhrAn) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    sanduhrAn = true;
  }
  hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Runs after the dialog is hidden but before done(), so the choices are stored by the time
  // exec() returns to the caller.
  if (uebernehmen) uebernehmen();
  tag_ = QStringLiteral("Ok");
  done(QDialog::Accepted);
}

void Anfragedialog::verwerfen() {
  hide();
  tag_.clear();
  done(QDialog::Rejected);
}

void Anfragedialog::closeEvent(QCloseEvent* e) {
  // Cleared first, so closing from the title bar reads as a cancel.
  tag_.clear();
  QDialog::closeEvent(e);
}

void Anfragedialog::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      // Through the virtual ok(), so a dialog that overrides it gets Enter too.
      ok();
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      verwerfen();
      return;
    }
  }
  QDialog::keyPressEvent(e);
}

void Anfragedialog::sanduhrBeenden() {
  if (!sanduhrAn) return;
  sanduhrAn = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace dust
