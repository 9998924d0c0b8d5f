// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/frmsicher.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "app/common/hilfsmittel.h"
#include "app/common/lampengruppe.h"
#include "app/common/programmzustand.h"

namespace dust {

namespace {

// Lets the user choose how deletions ask for confirmation, as a number from 0 to 2 that is at once
// the index into the option table, the row of the lamp and the value kept in zustand().AskDelMode.
// The constructor builds a lamp and caption per option and preselects the stored mode. Only ok()
// writes the choice back; cancelling leaves the stored mode alone. Both ways end in done(), which
// does the closing work once.
struct Option {
  const char* text;
  // Counted in characters of the decoded QString, not in UTF-8 bytes: 2 would give "Ke&ine
  // Abfrage".
  int taste;  // position of the accelerator letter in the text
  const char* tipp;
};
// The position is the stored mode, so reordering the entries would change the meaning of saved
// settings. The count of three also stands in gueltigerModus() and in the constructor's loop.
const std::array<Option, 3> kOptionen{{
    {"Keine Abfrage", 0, "Das Löschen von Dateien geschieht ohne Sicherheitsabfrage"},
    {"Einmal vor Löschbeginn", 0,
     "Beim Löschen von Dateien geschieht mit einer Sicherheitsabfrage vor dem gesamten Löschen"},
    {"Bei jeder Datei nachfragen", 0,
     "Beim Löschen von Dateien geschieht mit einer Sicherheitsabfrage bei jeder Datei"},
}};

// The caption with its accelerator marked ("&Keine Abfrage").
QString mitTaste(const Option& o) { return QString::fromUtf8(o.text).insert(o.taste, u'&'); }

// Keeps a stored value usable as a table index: 2 stays 2, while -1 and 3 both become 0.
int gueltigerModus(int modus) { return modus >= 0 && modus <= 2 ? modus : 0; }

// The decoration beside the options: a shield with a question mark.
QPixmap schildbild() {
  QPixmap b(40, 44);
  b.fill(Qt::transparent);
  QPainter p(&b);
  p.setRenderHint(QPainter::Antialiasing);
  // The outline is symmetric about x = 20: 37 on the right answers 3 on the left, 30 answers 10. A
  // point moved on one side needs its mirror moved too.
  QPainterPath schild;
  schild.moveTo(20, 2);
  schild.lineTo(37, 8);
  schild.cubicTo(37, 26, 30, 36, 20, 42);
  schild.cubicTo(10, 36, 3, 26, 3, 8);
  schild.closeSubpath();
  p.setPen(QPen(QColor(30, 60, 120), 2));
  p.setBrush(QColor(70, 120, 200));
  p.drawPath(schild);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(22);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 4, 40, 34), Qt::AlignCenter, QStringLiteral("?"));
  return b;
}

}  // namespace

QString SicherOptionstext(int modus) {
  return QString::fromUtf8(kOptionen[static_cast<std::size_t>(gueltigerModus(modus))].text);
}

frmSicher::frmSicher(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSicher"));
  setWindowTitle(QStringLiteral("Sicherheitsabfragen"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  auto* rahmen = new QFrame(this);
  rahmen->setObjectName(QStringLiteral("Frame"));
  rahmen->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* raster = new QGridLayout(rahmen);
  raster->setVerticalSpacing(8);

  auto* bild = new QLabel(rahmen);
  bild->setObjectName(QStringLiteral("PicAskDel"));
  bild->setPixmap(schildbild());
  bild->setAlignment(Qt::AlignCenter);
  // The picture spans all three option rows; column 1 is only a gap, the lamps stand in column 2
  // and the captions in column 3.
  raster->addWidget(bild, 0, 0, 3, 1);
  raster->setColumnMinimumWidth(1, 8);

  // The options act as one group of option buttons.
  gruppe_ = new Lampengruppe(this);
  // The lamps join the group in table order, so that the group's index can be stored as the mode
  // without translation.
  for (int i = 0; i < 3; ++i) {
    auto* lampe = new QLabel(rahmen);
    lampe->setObjectName(QStringLiteral("ChAskDel%1").arg(i));
    lampe->setFixedSize(18, 18);
    lampe->setAlignment(Qt::AlignCenter);
    lampe->setToolTip(QString::fromUtf8(kOptionen[static_cast<std::size_t>(i)].tipp));
    QLabel* text = gruppe_->hinzufuegen(lampe, mitTaste(kOptionen[static_cast<std::size_t>(i)]), rahmen);
    text->setObjectName(QStringLiteral("lblAskDel%1").arg(i));
    text->setToolTip(lampe->toolTip());
    raster->addWidget(lampe, i, 2);
    raster->addWidget(text, i, 3, Qt::AlignLeft | Qt::AlignVCenter);  // the focus frame hugs the caption
  }
  raster->setColumnStretch(3, 1);

  // Has to come before the button column and pfeileAuf(), which both use the two buttons.
  OkAbbruchKnoepfe(this, twipsZuPixelX(1320), btnOk_, btnAbbruch_, [this] { ok(); }, [this] { reject(); });

  QVBoxLayout* knoepfe = Knopfspalte({btnOk_, btnAbbruch_});

  auto* gesamt = new QHBoxLayout(this);
  gesamt->addWidget(rahmen, 1);
  gesamt->addLayout(knoepfe);
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  // Arrow keys move the lamp wherever the focus stands (a push button would swallow them).
  gruppe_->pfeileAuf(btnOk_);
  gruppe_->pfeileAuf(btnAbbruch_);

  // The stored mode is checked before it selects a lamp, and the focus then starts on that
  // option's caption.
  optionWaehlen(gueltigerModus(zustand().AskDelMode));
  gruppe_->text(gewaehlteOption())->setFocus();
  adjustSize();  // the final size, so that centring and the background fit it
  DialogInit(this);
}

frmSicher::~frmSicher() = default;

void frmSicher::optionWaehlen(int i) { gruppe_->waehlen(i); }

int frmSicher::gewaehlteOption() const { return gruppe_->gewaehlt(); }

QLabel* frmSicher::ChAskDel(int i) const { return gruppe_->lampe(i); }
QLabel* frmSicher::Optionstext(int i) const { return gruppe_->text(i); }

void frmSicher::keyPressEvent(QKeyEvent* e) {
  // Enter on the number pad carries the keypad modifier; without removing it, that key would fail
  // the test for no modifiers.
  const Qt::KeyboardModifiers mod = e->modifiers() & ~Qt::KeypadModifier;
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mod == Qt::NoModifier) {
    ok();
    return;
  }
  // Arrows and the accelerator letter alone act anywhere: nothing in this dialog takes text.
  if (gruppe_->taste(e, true)) return;
  QDialog::keyPressEvent(e);  // Escape: reject
}

void frmSicher::ok() {
  Sanduhr sanduhr;
  hide();
  // Stored before accept(), so the new mode is already in force when exec() returns to the caller.
  zustand().AskDelMode = gewaehlteOption();
  accept();
}

void frmSicher::done(int r) {
  // accept() and reject() both arrive here, and the flag keeps DialogEnde() from running again
  // should done() be called a second time.
  if (!beendet_) {
    beendet_ = true;
    DialogEnde(this);
  }
  QDialog::done(r);
}

void SicherheitsabfragenZeigen(QWidget* besitzer) {
  frmSicher dlg(besitzer);
  // The result of exec() is not needed, because ok() has stored the choice by then.
  dlg.exec();
}

}  // namespace dust
