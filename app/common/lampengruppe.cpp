// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/lampengruppe.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "app/common/hilfsmittel.h"

namespace dust {

namespace {

// The caption of an option: the chosen one holds the focus, shown by a dotted
// frame in the palette's text colour. Drawn rather than set by a style sheet,
// which would keep the colours of the palette it was polished with.
class Optionstext : public QLabel {
 public:
  Optionstext(const QString& text, QWidget* eltern) : QLabel(text, eltern) { setContentsMargins(3, 1, 3, 1); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    if (!hasFocus()) return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// The letter after the "&" of a caption, case-folded; a null character when none.
QChar tastenbuchstabe(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return text[i + 1].toCaseFolded();
  }
  return {};
}

}  // namespace

Lampengruppe::Lampengruppe(QWidget* dialog, Wahl beiWahl) : QObject(dialog), beiWahl_(std::move(beiWahl)) {}

QLabel* Lampengruppe::hinzufuegen(QLabel* lampe, const QString& beschriftung, QWidget* eltern) {
  auto* text = new Optionstext(beschriftung, eltern);
  optionen_.push_back({lampe, text});
  lampe->setCursor(Qt::PointingHandCursor);
  lampe->installEventFilter(this);
  text->installEventFilter(this);
  // The caption is its own buddy: its accelerator gives it the focus, and an
  // option that gets the focus is the chosen one.
  text->setBuddy(text);
  text->setFocusPolicy(Qt::ClickFocus);
  if (gewaehlt_ < 0)
    waehlen(0);
  else
    LampeSetzen(lampe, false);
  return text;
}

bool Lampengruppe::hatFokus() const {
  return std::any_of(optionen_.begin(), optionen_.end(), [](const Option& o) { return o.text->hasFocus(); });
}

void Lampengruppe::waehlen(int i) {
  if (i < 0 || i >= int(optionen_.size())) return;
  const bool fokus = hatFokus();
  gewaehlt_ = i;
  for (int k = 0; k < int(optionen_.size()); ++k) {
    LampeSetzen(optionen_[std::size_t(k)].lampe, k == i);
    // Only the chosen option is a stop of the Tab key, as in a group of option buttons.
    optionen_[std::size_t(k)].text->setFocusPolicy(k == i ? Qt::StrongFocus : Qt::ClickFocus);
  }
  if (fokus) optionen_[std::size_t(i)].text->setFocus(Qt::OtherFocusReason);
}

void Lampengruppe::gewaehltVomBenutzer(int i, bool mitMaus) {
  waehlen(i);
  if (beiWahl_) beiWahl_(i, mitMaus);
}

int Lampengruppe::index(QObject* o) const {
  for (int i = 0; i < int(optionen_.size()); ++i)
    if (o == optionen_[std::size_t(i)].lampe || o == optionen_[std::size_t(i)].text) return i;
  return -1;
}

void Lampengruppe::pfeileAuf(QWidget* w) {
  pfeilziele_.push_back(w);
  w->installEventFilter(this);
}

bool Lampengruppe::taste(QKeyEvent* e, bool ueberall) {
  const int n = int(optionen_.size());
  if (n == 0 || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const bool inDerGruppe = hatFokus();
  if (!inDerGruppe && !ueberall) return false;
  // Down and Right move on, Up and Left back, round the group; Left and Right
  // only inside it, where they move no text cursor.
  const bool vor = e->key() == Qt::Key_Down || (inDerGruppe && e->key() == Qt::Key_Right);
  const bool zurueck = e->key() == Qt::Key_Up || (inDerGruppe && e->key() == Qt::Key_Left);
  if (vor || zurueck) {
    // The focus moves along inside the group; on a button it stays there.
    gewaehltVomBenutzer((std::max(0, gewaehlt_) + (vor ? 1 : n - 1)) % n, false);
    return true;
  }
  // The accelerator letter alone.
  if (!e->text().isEmpty()) {
    const QChar c = e->text().at(0).toCaseFolded();
    for (int i = 0; i < n; ++i)
      if (!c.isNull() && tastenbuchstabe(optionen_[std::size_t(i)].text->text()) == c) {
        gewaehltVomBenutzer(i, false);
        optionen_[std::size_t(i)].text->setFocus(Qt::ShortcutFocusReason);
        return true;
      }
  }
  return false;
}

bool Lampengruppe::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        const int i = index(o);
        if (i >= 0) {
          waehlen(i);
          optionen_[std::size_t(i)].text->setFocus(Qt::MouseFocusReason);
          if (beiWahl_) beiWahl_(i, true);
          return true;
        }
      }
      break;
    case QEvent::FocusIn: {
      // The accelerator, or a click, put the focus on a caption.
      const int i = index(o);
      if (i >= 0 && i != gewaehlt_ && o == optionen_[std::size_t(i)].text) gewaehltVomBenutzer(i, false);
      break;
    }
    case QEvent::KeyPress:
      if (std::find(pfeilziele_.begin(), pfeilziele_.end(), o) != pfeilziele_.end()) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && taste(k, true)) return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(o, e);
}

}  // namespace dust
