// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/hauptfenster.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>

#include "app/common/kindfenster.h"

// Resources of a static library must be registered by name from linked code.
static void programmbilderLaden() {
  static bool geladen = false;
  if (!geladen) {
    Q_INIT_RESOURCE(dustbane);
    geladen = true;
  }
}

namespace dust {

namespace {

Hauptfenster* g_haupt = nullptr;

Analysefensterfabrik& fabrik() {
  static Analysefensterfabrik f;
  return f;
}

}  // namespace

Hauptfenster* hauptfenster() { return g_haupt; }
QWidget* hauptfensterWidget() { return g_haupt ? g_haupt->fenster() : nullptr; }
void setzeHauptfenster(Hauptfenster* fenster) { g_haupt = fenster; }

void setzeAnalysefensterFabrik(Analysefensterfabrik f) { fabrik() = std::move(f); }
bool AnalysefensterVorhanden() { return bool(fabrik()); }
const Analysefensterfabrik& analysefensterFabrik() { return fabrik(); }

QPixmap Programmbild(const QString& name) {
  programmbilderLaden();
  return QPixmap(QStringLiteral(":/bilder/") + name + QStringLiteral(".png"));
}

void UnterfensterEinrichten(QMdiSubWindow* sw) {
  if (!sw) return;
  sw->setAttribute(Qt::WA_DeleteOnClose);
  Hauptfenster* haupt = hauptfenster();
  if (!sw->systemMenu() || !haupt) return;
  QList<QKeySequence> belegt;
  for (const char* name : {"MnuBeenden", "MnuUeberlappend", "MnuUebereinander", "MnuUebersicht"})
    if (QAction* a = haupt->menuEintrag(QLatin1String(name))) belegt << a->shortcut();
  // The child's own keys (its toolbar's) also act while the frame itself has
  // the focus (a minimised child), and win over the frame's menu too.
  if (QWidget* kind = sw->widget())
    for (QAction* a : kind->actions())
      if (!a->shortcut().isEmpty()) {
        sw->addAction(a);
        belegt << a->shortcuts();
      }
  for (QAction* a : sw->systemMenu()->actions()) {
    QList<QKeySequence> tasten = a->shortcuts();
    const auto vorher = tasten.size();
    tasten.removeIf([&](const QKeySequence& k) { return belegt.contains(k); });
    if (tasten.size() != vorher) a->setShortcuts(tasten);
  }
}

void UnterfensterZeigen(QMdiArea* mdi, QMdiSubWindow* sw) {
  if (!mdi || !sw) return;
  // Beside a maximised child a new one comes up maximised too, as in the classic frame.
  bool maximiert = false;
  for (QMdiSubWindow* anderes : mdi->subWindowList())
    if (anderes != sw && anderes->isVisible() && anderes->isMaximized()) maximiert = true;
  if (maximiert)
    sw->showMaximized();
  else
    sw->show();
  sw->raise();
  mdi->setActiveSubWindow(sw);
  // The focus moves into the new window, also while the frame is inactive:
  // the frame gives it back to its last focus widget whenever it is
  // activated again, and that widget's child window becomes the active one.
  if (QWidget* inhalt = sw->widget()) {
    QWidget* ziel = nullptr;
    for (QWidget* k = inhalt->nextInFocusChain(); k && k != inhalt; k = k->nextInFocusChain())
      if (inhalt->isAncestorOf(k) && (k->focusPolicy() & Qt::TabFocus) && k->isEnabled() && k->isVisibleTo(inhalt)) {
        ziel = k;
        break;
      }
    (ziel ? ziel : inhalt)->setFocus(Qt::OtherFocusReason);
  }
}

QMdiSubWindow* KindfensterAufnehmen(QWidget* fenster, const QIcon& symbol) {
  QMdiArea* mdi = g_haupt ? g_haupt->mdiBereich() : nullptr;
  if (!mdi) {
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    return nullptr;
  }
  QMdiSubWindow* sw = mdi->addSubWindow(fenster);
  UnterfensterEinrichten(sw);
  sw->setWindowIcon(symbol);
  return sw;
}

void KindfensterZeigen(QMdiSubWindow* sw, QSize wunsch) {
  if (!sw) return;
  UnterfensterPlatzieren(sw, wunsch);
  UnterfensterZeigen(sw->mdiArea(), sw);
}

int Kaskadenschritt(const QWidget* sw) {
  if (!sw) return 24;
  const QStyle* stil = sw->style();
  return stil->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sw) +
         stil->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sw);
}


QList<QRect> Kaskadenrechtecke(const QRect& bereich, int n, int schritt) {
  QList<QRect> r;
  if (n <= 0 || bereich.isEmpty()) return r;
  schritt = std::max(1, schritt);
  // Steps before a window would shrink below half the area in either direction.
  const int stufen =
      std::max(1, std::min({n, 1 + (bereich.width() / 2) / schritt, 1 + (bereich.height() / 2) / schritt}));
  const QSize groesse(bereich.width() - (stufen - 1) * schritt, bereich.height() - (stufen - 1) * schritt);
  for (int i = 0; i < n; ++i) {
    const int versatz = (i % stufen) * schritt;
    r.append(QRect(bereich.topLeft() + QPoint(versatz, versatz), groesse));
  }
  return r;
}

}  // namespace dust
