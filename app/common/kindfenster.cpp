// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/kindfenster.h"

#include <QAction>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"

namespace dust {

namespace {
// Geometry of the strip, in twips.
constexpr int kToolbarHoehe = 420;
constexpr int kKnopfOben = 45;
constexpr int kKnopfBreite = 360;
constexpr int kKnopfHoehe = 330;

QFrame* linie(QWidget* eltern, const char* name) {
  auto* l = new QFrame(eltern);
  l->setObjectName(QLatin1String(name));
  l->setFrameShape(QFrame::HLine);
  l->setFrameShadow(QFrame::Sunken);
  return l;
}
}  // namespace

Kindfensterleiste KindfensterleisteAnlegen(QWidget* fenster) {
  Kindfensterleiste l;
  l.toolbar = new QFrame(fenster);
  l.toolbar->setObjectName(QStringLiteral("Toolbar"));
  l.toolbar->setFrameShape(QFrame::NoFrame);
  l.fxBackground = new QLabel(l.toolbar);
  l.fxBackground->setObjectName(QStringLiteral("FXBackground"));
  l.fxBackground->setScaledContents(true);
  if (hauptfenster()) HintergrundZeigen(l.fxBackground);
  l.line1 = linie(fenster, "Line1");
  l.line2 = linie(fenster, "Line2");
  return l;
}

QToolButton* Leistenknopf(QWidget* toolbar, const char* name, const QString& bild, const QString& tipp) {
  auto* b = new QToolButton(toolbar);
  b->setObjectName(QLatin1String(name));
  b->setToolTip(tipp);
  b->setIcon(QIcon(Programmbild(bild)));
  b->setAutoRaise(false);
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(0, twipsZuPixelY(kKnopfOben), twipsZuPixelX(kKnopfBreite), twipsZuPixelY(kKnopfHoehe));
  return b;
}

void LeistenknoepfeReihen(const QList<QToolButton*>& knoepfe) {
  int links = 90;
  for (QToolButton* b : knoepfe) {
    b->move(twipsZuPixelX(links), b->y());
    links += kKnopfBreite;
  }
}

void Leistentaste(QWidget* fenster, QToolButton* knopf, const QKeySequence& taste) {
  auto* a = new QAction(fenster);
  a->setObjectName(knopf->objectName() + QStringLiteral("Taste"));
  a->setShortcut(taste);
  // Each child window has its own: the key acts on the one that has the focus.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(a, &QAction::triggered, knopf, [knopf] {
    if (knopf->isEnabled()) knopf->click();
  });
  fenster->addAction(a);
  knopf->setToolTip(knopf->toolTip() + QStringLiteral(" (") + taste.toString(QKeySequence::NativeText) +
                    QLatin1Char(')'));
}

void KindfensterAnordnen(QWidget* fenster, const Kindfensterleiste& leiste, QToolButton* beenden, QFrame* background,
                         const QList<QWidget*>& inhalt) {
  if (fenster->window()->isMinimized()) return;
  auto* sw = qobject_cast<QMdiSubWindow*>(fenster->parentWidget());
  if (sw && sw->isMinimized()) return;
  // The layout rules measure the window with its frame, as the user sees it.
  const QWidget* masse = sw ? static_cast<const QWidget*>(sw) : fenster;
  const int W = pixelZuTwipsX(masse->width());
  const int H = pixelZuTwipsY(masse->height());
  const int breite = fenster->width();

  const int tbHoehe = twipsZuPixelY(kToolbarHoehe);
  leiste.toolbar->setGeometry(0, 0, breite, tbHoehe);
  leiste.fxBackground->setGeometry(0, 0, breite, tbHoehe);
  leiste.line1->setGeometry(0, tbHoehe - 2, breite, 2);
  leiste.line2->setGeometry(0, 0, breite, 2);
  const int rahmenLinks = sw ? fenster->mapTo(sw, QPoint(0, 0)).x() : 0;
  beenden->move(twipsZuPixelX(W - 540) - rahmenLinks, beenden->y());

  const int bgH = PositivDifferenz(H, 900), bgW = PositivDifferenz(W, 150);
  const int rand = twipsZuPixelX(45);
  QRect bg(rand, tbHoehe + rand, twipsZuPixelX(bgW), twipsZuPixelY(bgH));
  // The frame of the sub-window differs from the classic one: never run out of the client area.
  bg.setWidth(std::min(bg.width(), breite - 2 * rand));
  bg.setHeight(std::min(bg.height(), fenster->height() - bg.top() - rand));
  background->setGeometry(bg);
  const int iH = PositivDifferenz(bgH, 180), iW = PositivDifferenz(bgW, 165);
  const int innen = twipsZuPixelX(75);
  QRect r(innen, innen, twipsZuPixelX(iW), twipsZuPixelY(iH));
  r.setWidth(std::max(0, std::min(r.width(), bg.width() - 2 * innen)));
  r.setHeight(std::max(0, std::min(r.height(), bg.height() - 2 * innen)));
  for (QWidget* w : inhalt) w->setGeometry(r);
}

void UnterfensterPlatzieren(QMdiSubWindow* sw, QSize wunsch) {
  QMdiArea* mdi = sw ? sw->mdiArea() : nullptr;
  if (!mdi) return;
  // A new window takes its place in the cascade of the open ones, a title bar
  // further each, at its wished size or as large as that place allows.
  int offen = 0;
  for (QMdiSubWindow* anderes : mdi->subWindowList())
    if (anderes != sw && anderes->isVisible() && !anderes->isMinimized()) ++offen;
  const QRect platz = Kaskadenrechtecke(mdi->viewport()->rect(), offen + 1, Kaskadenschritt(sw)).value(offen);
  QSize groesse = platz.size();
  if (wunsch.isValid()) groesse = groesse.boundedTo(wunsch);
  // Never larger than the area: a bottom frame out of sight cuts off the last row.
  sw->setGeometry(
      ImBereich(QRect(platz.topLeft(), groesse.expandedTo(QSize(200, 120))), QMargins(), mdi->viewport()->rect()));
}

void UnterfensterMitschliessen(QWidget* fenster) {
  auto* sw = qobject_cast<QMdiSubWindow*>(fenster->parentWidget());
  if (!sw) return;
  QPointer<QMdiSubWindow> rahmen(sw);
  QTimer::singleShot(0, sw, [rahmen] {
    if (rahmen && rahmen->isVisible()) rahmen->close();
  });
}

}  // namespace dust
