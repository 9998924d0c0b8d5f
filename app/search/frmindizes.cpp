// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/frmindizes.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/hilfsmittel.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"

namespace dust {

// Builds the dialog by hand and works on kopie_, a copy of the program-wide Indexliste taken at
// construction. Everything typed, changed or deleted stays in that copy until ok() writes it back,
// so leaving the dialog by any other way discards it.
frmIndizes::frmIndizes(QWidget* parent) : QDialog(parent), kopie_(zustand().Indexliste) {
  setObjectName(QStringLiteral("frmIndizes"));
  setWindowTitle(QStringLiteral("Frei gewählte Indizes"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  auto* panel = new QLabel(QStringLiteral("Index: "), this);
  panel->setObjectName(QStringLiteral("Panel3D1"));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setMargin(2);
  panel->setMinimumWidth(twipsZuPixelX(1035));

  edKategorie_ = new QLineEdit(this);
  edKategorie_->setObjectName(QStringLiteral("EDKategorie"));
  edKategorie_->setToolTip(QStringLiteral("Index, der gerade bearbeitet werden kann"));
  edKategorie_->setMinimumWidth(twipsZuPixelX(2080));
  // The filter sees key presses before the field does, which lets eventFilter() turn Enter into an
  // addition and refuse a character before it is inserted.
  edKategorie_->installEventFilter(this);
  panel->setBuddy(edKategorie_);

  lbIndizes_ = new QListWidget(this);
  lbIndizes_->setObjectName(QStringLiteral("LBIndizes"));
  lbIndizes_->setToolTip(QStringLiteral("Liste aller frei gewählten Indizes"));
  lbIndizes_->setMinimumSize(twipsZuPixelX(3075), twipsZuPixelY(1590));
  lbIndizes_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Selecting a row loads its text into the field and moves the focus there, ready to be edited
  // and put back with aendern(). The row is also noted in kopie_, because aendern() and loeschen()
  // pass no row themselves.
  connect(lbIndizes_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> sel = lbIndizes_->selectedItems();
    if (sel.isEmpty()) {
      // -1 stands for no marked row; listeZeigen() reads it the same way.
      kopie_.markieren(-1);
      return;
    }
    kopie_.markieren(lbIndizes_->row(sel.first()));
    edKategorie_->setText(sel.first()->text());
    edKategorie_->setFocus();
  });

  auto knopf = [this](const char* name, const QString& text, const QString& tipp) {
    QPushButton* b = Dialogknopf(this, name, text, twipsZuPixelX(1320));
    b->setToolTip(tipp);
    return b;
  };
  btnOk_ = knopf("BtnOk", QStringLiteral("&Ok"), QStringLiteral("Speichert alle Änderungen"));
  btnAbbruch_ = knopf("BtnAbbruch", QStringLiteral("&Abbruch"),
                      QStringLiteral("Schließt die Dialogbox, ohne vorgenommene Änderungen zu speichern"));
  btnNeu_ = knopf("BtnNeu", QStringLiteral("&Neu"),
                  QStringLiteral("Fügt den im Eingabefeld eingegebenen Index zur Liste hinzu"));
  btnAendern_ = knopf("BtnÄndern", QStringLiteral("&Ändern"), QStringLiteral("Ändert den markierten Index der Liste"));
  btnLoeschen_ =
      knopf("BtnLöschen", QStringLiteral("&Löschen"), QStringLiteral("Löscht den markierten Index in der Liste"));
  connect(btnOk_, &QPushButton::clicked, this, [this] { ok(); });
  connect(btnAbbruch_, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnNeu_, &QPushButton::clicked, this, [this] { neu(); });
  connect(btnAendern_, &QPushButton::clicked, this, [this] { aendern(); });
  connect(btnLoeschen_, &QPushButton::clicked, this, [this] { loeschen(); });

  auto* feldzeile = new QHBoxLayout;
  feldzeile->addWidget(panel);
  feldzeile->addWidget(edKategorie_, 1);
  auto* links = new QVBoxLayout;
  links->addLayout(feldzeile);
  links->addSpacing(twipsZuPixelY(285));
  links->addWidget(lbIndizes_, 1);

  auto* trenner = new QFrame(this);
  trenner->setObjectName(QStringLiteral("FXLabel2"));
  trenner->setFrameStyle(QFrame::VLine | QFrame::Sunken);

  auto* rechts = new QVBoxLayout;
  rechts->addWidget(btnOk_);
  rechts->addWidget(btnAbbruch_);
  rechts->addStretch(1);
  rechts->addWidget(btnNeu_);
  rechts->addWidget(btnAendern_);
  rechts->addWidget(btnLoeschen_);

  auto* gesamt = new QHBoxLayout(this);
  gesamt->addLayout(links, 1);
  gesamt->addWidget(trenner);
  gesamt->addLayout(rechts);
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  // Signals are blocked while the list is filled, so the selection handler does not run here and
  // the field starts empty.
  listeZeigen();
  adjustSize();  // the final size, so that centring and the background fit it
  DialogInit(this);
  edKategorie_->setFocus();
}

frmIndizes::~frmIndizes() = default;

// Rebuilds the whole list from kopie_ after each change and restores the marked row. The copy
// leads and the widget follows.
void frmIndizes::listeZeigen() {
  // Without the blocker, clear() would fire the selection handler, which would reset the marking
  // in kopie_ before it is read below; setCurrentRow() would then overwrite the field and take the
  // focus.
  const QSignalBlocker block(lbIndizes_);
  lbIndizes_->clear();
  lbIndizes_->addItems(kopie_.eintraege());
  if (kopie_.markiert() >= 0) {
    lbIndizes_->setCurrentRow(kopie_.markiert());
  } else {
    lbIndizes_->setCurrentRow(-1);
    lbIndizes_->clearSelection();
  }
}

void frmIndizes::melden(const Indexmeldung& m) { Fehlermeldung(m.text, m.titel); }

// kopie_.neu() either takes the text in or returns the message that says why not. A refused text
// stays in the field to be corrected; an accepted one is cleared for the next entry.
void frmIndizes::neu() {
  if (auto m = kopie_.neu(edKategorie_->text())) {
    melden(*m);
    // Of the refusals, just the one for an empty field moves the focus back to it.
    if (m->text == kIndexFeldLeer) edKategorie_->setFocus();
    return;
  }
  Sanduhr sanduhr;
  listeZeigen();
  edKategorie_->clear();
  edKategorie_->setFocus();
}

// Replaces the marked entry by the field's text. Unlike in neu(), the text stays in the field
// afterwards, matching the row that is still being edited.
void frmIndizes::aendern() {
  if (auto m = kopie_.aendern(edKategorie_->text())) {
    melden(*m);
    return;
  }
  Sanduhr sanduhr;
  listeZeigen();
  edKategorie_->setFocus();
}

void frmIndizes::loeschen() {
  // The check comes before the question, so nobody is asked to confirm a deletion that cannot be
  // carried out.
  if (auto m = kopie_.loeschenPruefen()) {
    melden(*m);
    return;
  }
  if (Meldung(kIndexLoeschfrage, MeldungSymbol::Stopp, MeldungKnoepfe::JaNein) != Antwort::Ja) return;
  Sanduhr sanduhr;
  // The field still holds the text that the selection put there; it goes together with the entry.
  edKategorie_->clear();
  kopie_.entfernen();
  listeZeigen();
  edKategorie_->setFocus();
}

// Hides the window first and lets pending paint events run, so the dialog is gone from the screen
// before the list is stored. User input is excluded, so no click or key can re-enter the dialog at
// this point.
void frmIndizes::ok() {
  hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Sanduhr sanduhr;
  // The only place where the copy replaces the program-wide list, as a whole.
  zustand().Indexliste = kopie_.eintraege();
  accept();
}

// Enter must be consumed here: a line edit passes it on to its parent, where keyPressEvent() would
// take it as Ok and close the dialog.
bool frmIndizes::eventFilter(QObject* o, QEvent* e) {
  if (o == edKategorie_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      neu();  // Enter in the field adds; the key itself goes nowhere
      return true;
    }
    // Whole code points are used, so a character outside the basic plane counts as one. Keys
    // without text, such as the arrows, skip the check. With "abc" in the field, typing d asks
    // about d and length 3, the length before insertion.
    const QList<uint> zeichen = k->text().toUcs4();
    if (!zeichen.isEmpty() && !IndexTasteErlaubt(zeichen.first(), static_cast<int>(edKategorie_->text().length()))) {
      melden({kIndexMaxZeichen});
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// Reached when the focused widget leaves Enter unhandled. The Enter key of the number pad carries
// KeypadModifier, hence both cases; with Ctrl or Shift the key goes to QDialog.
void frmIndizes::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier)) {
    ok();
    return;
  }
  QDialog::keyPressEvent(e);  // Escape: Abbruch
}

// accept() and reject() both end here, so DialogEnde() covers every way out; the flag keeps it
// from running twice.
void frmIndizes::done(int r) {
  if (!beendet_) {
    beendet_ = true;
    DialogEnde(this);
  }
  QDialog::done(r);
}

void IndizesBearbeiten(QWidget* besitzer) {
  // The result of exec() is not needed, since ok() has already stored the list. Callers read
  // Indexliste again afterwards.
  frmIndizes dlg(besitzer);
  dlg.exec();
}

}  // namespace dust
