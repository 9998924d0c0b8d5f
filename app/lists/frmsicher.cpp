// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/frmsicher.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/hilfsmittel.h"
#include "app/shell/programmzustand.h"

namespace dust {

namespace {

// The caption of an option: the chosen one holds the focus, shown by a dotted
// frame in the palette's text colour. Drawn here rather than by a style sheet,
// which would keep the colours of the palette it was polished with.
class Optionsbeschriftung : public QLabel {
 public:
  Optionsbeschriftung(const QString& text, QWidget* eltern) : QLabel(text, eltern) { setContentsMargins(3, 1, 3, 1); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    if (!hasFocus()) return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

struct Option {
  const char* text;
  int taste;  // position of the accelerator letter in the text
  const char* tipp;
};
const std::array<Option, 3> kOptionen{{
    {"Keine Abfrage", 0, "Das Löschen von Dateien geschieht ohne Sicherheitsabfrage"},
    {"Einmal vor Löschbeginn", 0,
     "Beim Löschen von Dateien geschieht mit einer Sicherheitsabfrage vor dem gesamten Löschen"},
    {"Bei jeder Datei nachfragen", 0,
     "Beim Löschen von Dateien geschieht mit einer Sicherheitsabfrage bei jeder Datei"},
}};

// The caption with its accelerator marked ("&Keine Abfrage").
QString mitTaste(const Option& o) { return QString::fromUtf8(o.text).insert(o.taste, u'&'); }

int gueltigerModus(int modus) { return modus >= 0 && modus <= 2 ? modus : 0; }

// The decoration beside the options: a shield with a question mark.
QPixmap schildbild() {
  QPixmap b(40, 44);
  b.fill(Qt::transparent);
  QPainter p(&b);
  p.setRenderHint(QPainter::Antialiasing);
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
  raster->addWidget(bild, 0, 0, 3, 1);
  raster->setColumnMinimumWidth(1, 8);

  for (int i = 0; i < 3; ++i) {
    auto* lampe = new QLabel(rahmen);
    lampe->setObjectName(QStringLiteral("ChAskDel%1").arg(i));
    lampe->setFixedSize(18, 18);
    lampe->setAlignment(Qt::AlignCenter);
    lampe->setToolTip(QString::fromUtf8(kOptionen[static_cast<std::size_t>(i)].tipp));
    lampe->setCursor(Qt::PointingHandCursor);
    lampe->installEventFilter(this);
    auto* text = new Optionsbeschriftung(mitTaste(kOptionen[static_cast<std::size_t>(i)]), rahmen);
    text->setObjectName(QStringLiteral("lblAskDel%1").arg(i));
    text->setToolTip(lampe->toolTip());
    text->installEventFilter(this);
    // The options act as one group of option buttons: the chosen one holds the
    // focus (shown by a dotted frame), its accelerator (Alt+letter) chooses it.
    text->setBuddy(text);
    raster->addWidget(lampe, i, 2);
    raster->addWidget(text, i, 3, Qt::AlignLeft | Qt::AlignVCenter);  // the focus frame hugs the caption
    lampen_[static_cast<std::size_t>(i)] = lampe;
    texte_[static_cast<std::size_t>(i)] = text;
  }
  raster->setColumnStretch(3, 1);

  OkAbbruchKnoepfe(this, twipsZuPixelX(1320), btnOk_, btnAbbruch_, [this] { ok(); }, [this] { reject(); });

  QVBoxLayout* knoepfe = Knopfspalte({btnOk_, btnAbbruch_});

  auto* gesamt = new QHBoxLayout(this);
  gesamt->addWidget(rahmen, 1);
  gesamt->addLayout(knoepfe);
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  // Arrow keys move the lamp wherever the focus stands (a push button would swallow them).
  btnOk_->installEventFilter(this);
  btnAbbruch_->installEventFilter(this);

  optionWaehlen(gueltigerModus(zustand().AskDelMode));
  texte_[static_cast<std::size_t>(gewaehlt_)]->setFocus();
  adjustSize();  // the final size, so that centring and the background fit it
  DialogInit(this);
}

frmSicher::~frmSicher() = default;

void frmSicher::optionWaehlen(int i) {
  if (i < 0 || i > 2) return;
  const bool fokusInDerGruppe = std::any_of(texte_.begin(), texte_.end(), [](QLabel* t) { return t && t->hasFocus(); });
  gewaehlt_ = i;
  for (int k = 0; k < 3; ++k) {
    LampeSetzen(lampen_[static_cast<std::size_t>(k)], k == i);
    // Only the chosen option is a stop of the Tab key, as in a group of option buttons.
    texte_[static_cast<std::size_t>(k)]->setFocusPolicy(k == i ? Qt::StrongFocus : Qt::ClickFocus);
  }
  if (fokusInDerGruppe) texte_[static_cast<std::size_t>(i)]->setFocus(Qt::OtherFocusReason);
}

bool frmSicher::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    for (int i = 0; i < 3; ++i)
      if (o == lampen_[static_cast<std::size_t>(i)] || o == texte_[static_cast<std::size_t>(i)]) {
        optionWaehlen(i);
        texte_[static_cast<std::size_t>(i)]->setFocus(Qt::MouseFocusReason);
        return true;
      }
  }
  // An option that gets the focus (its accelerator, a click) is the chosen one.
  if (e->type() == QEvent::FocusIn)
    for (int i = 0; i < 3; ++i)
      if (o == texte_[static_cast<std::size_t>(i)] && i != gewaehlt_) optionWaehlen(i);
  if (e->type() == QEvent::KeyPress && (o == btnOk_ || o == btnAbbruch_)) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::NoModifier) {
      keyPressEvent(k);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void frmSicher::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mod = e->modifiers() & ~Qt::KeypadModifier;
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mod == Qt::NoModifier) {
    ok();
    return;
  }
  // Arrow keys move the green lamp, as within a group of option buttons.
  const bool inDerGruppe = std::any_of(texte_.begin(), texte_.end(), [](QLabel* t) { return t->hasFocus(); });
  const bool vor = e->key() == Qt::Key_Down || (inDerGruppe && e->key() == Qt::Key_Right);
  const bool zurueck = e->key() == Qt::Key_Up || (inDerGruppe && e->key() == Qt::Key_Left);
  if ((vor || zurueck) && mod == Qt::NoModifier) {
    optionWaehlen((gewaehlt_ + (vor ? 1 : 2)) % 3);
    return;
  }
  // The accelerator letter alone chooses too: nothing in this dialog takes text.
  if (mod == Qt::NoModifier && !e->text().isEmpty()) {
    for (int i = 0; i < 3; ++i) {
      const Option& o = kOptionen[static_cast<std::size_t>(i)];
      if (QString::fromUtf8(o.text).at(o.taste).toCaseFolded() == e->text().at(0).toCaseFolded()) {
        optionWaehlen(i);
        texte_[static_cast<std::size_t>(i)]->setFocus(Qt::ShortcutFocusReason);
        return;
      }
    }
  }
  QDialog::keyPressEvent(e);  // Escape: reject
}

void frmSicher::ok() {
  Sanduhr sanduhr;
  hide();
  zustand().AskDelMode = gewaehlt_;
  accept();
}

void frmSicher::done(int r) {
  if (!beendet_) {
    beendet_ = true;
    DialogEnde(this);
  }
  QDialog::done(r);
}

void SicherheitsabfragenZeigen(QWidget* besitzer) {
  frmSicher dlg(besitzer);
  dlg.exec();
}

}  // namespace dust
