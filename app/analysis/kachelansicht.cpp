// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/kachelansicht.h"

#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <unordered_map>

#include "app/analysis/analyselogik.h"
#include "app/common/zahltext.h"

namespace dust {

namespace {

QString alsText(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QColor qt(const Farbe& f) { return QColor(f.r, f.g, f.b); }

QString groessenText(uint64_t bytes) {
  return deutsch().toString(static_cast<qulonglong>(KilobyteGanz(bytes))) + QStringLiteral(" KB");
}

}  // namespace

Kachelansicht::Kachelansicht(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Kacheln"));
}

void Kachelansicht::setzen(const Verzeichnisbaum* baum, Verzeichnisbaum::Index oben) {
  baum_ = baum;
  oben_ = baum && oben < baum->anzahl() ? oben : 0;
  aktuelle_ = -1;
  auslegen();
  update();
}

void Kachelansicht::auslegen() {
  // The focus stays with its tile (found again by what it stands for: the
  // indexes change with the nesting), else goes to the largest.
  const bool hatte = aktuelle_ >= 0 && aktuelle_ < static_cast<int>(kacheln_.size());
  const Kachel alte = hatte ? kacheln_[aktuelle_] : Kachel{};
  kacheln_.clear();
  aktuelle_ = -1;
  if (!baum_ || width() <= 0 || height() <= 0) return;
  Kachelregeln regeln;
  const QFontMetrics fm(font());
  regeln.kopf = fm.height() + 2;
  regeln.innenMindestens = 2 * fm.height();
  kacheln_ = Verschachteln(*baum_, oben_, {0, 0, width(), height()}, regeln);
  for (int i = 0; hatte && i < static_cast<int>(kacheln_.size()); ++i) {
    const Kachel& k = kacheln_[i];
    if (k.tiefe == 1 && k.knoten == alte.knoten && k.eigeneDateien == alte.eigeneDateien &&
        (k.weitere > 0) == (alte.weitere > 0)) {
      aktuelle_ = i;
    }
  }
  if (aktuelle_ < 0 && !kacheln_.empty()) aktuelle_ = 0;
}

void Kachelansicht::aktuelleSetzen(int index) {
  if (index < -1 || index >= static_cast<int>(kacheln_.size()) || index == aktuelle_) return;
  aktuelle_ = index;
  update();
}

bool Kachelansicht::oeffenbar(int index) const {
  return index >= 0 && index < static_cast<int>(kacheln_.size()) && !kacheln_[index].eigeneDateien &&
         kacheln_[index].weitere == 0;
}

QString Kachelansicht::tipp(int index) const {
  if (!baum_ || index < 0 || index >= static_cast<int>(kacheln_.size())) return {};
  const Kachel& k = kacheln_[index];
  const QString pfad = alsText(baum_->pfad(k.knoten));
  if (k.eigeneDateien) {
    return QStringLiteral("Dateien in %1\n%2 (%3 Dateien)")
        .arg(pfad, groessenText(baum_->eigeneGroesse(k.knoten)), deutsch().toString(baum_->dateien(k.knoten)));
  }
  if (k.weitere > 0) {
    return QStringLiteral("%1 weitere Verzeichnisse in %2\n%3")
        .arg(deutsch().toString(k.weitere), pfad, groessenText(k.bytes));
  }
  QString t = pfad + QLatin1Char('\n') + groessenText(baum_->gesamt(k.knoten));
  if (baum_->merkmale(k.knoten) & Verzeichnisbaum::kNichtBetreten) t += QStringLiteral("\nEinhängepunkt, nicht gezählt");
  if (baum_->merkmale(k.knoten) & Verzeichnisbaum::kUnlesbar) t += QStringLiteral("\nNicht ganz lesbar");
  return t;
}

QString Kachelansicht::beschriftung(int index) const {
  if (!baum_ || index < 0 || index >= static_cast<int>(kacheln_.size())) return {};
  const Kachel& k = kacheln_[index];
  const QFontMetrics fm(font());
  const int frei = k.flaeche.b - 7;
  // Most tiles of a large directory are too small for any text: decide that first.
  if (k.flaeche.h < fm.height() + 2 || frei < fm.averageCharWidth() * 3) return {};
  const QString name = k.eigeneDateien ? QStringLiteral("(Dateien)")
                       : k.weitere > 0  ? QStringLiteral("(%1 weitere)").arg(deutsch().toString(k.weitere))
                                        : alsText(baum_->name(k.knoten));
  // The files' and the rest's tiles say what they are in full or not at all.
  if (k.eigeneDateien || k.weitere > 0) return fm.horizontalAdvance(name) <= frei ? name : QString();
  const QString text = fm.elidedText(name, Qt::ElideMiddle, frei);
  // Only a name of which something readable is left: "…" alone says nothing.
  return text.size() >= std::min<qsizetype>(name.size(), 4) ? text : QString();
}

void Kachelansicht::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Base));
  if (!baum_) return;
  const QColor schriftQ = pal.color(QPalette::Text);
  const Farbe schrift{schriftQ.red(), schriftQ.green(), schriftQ.blue()};
  const bool dunkel = schriftQ.lightness() > pal.color(QPalette::Base).lightness();
  const QFontMetrics fm(font());
  // Colours by (number, depth), worked out once per paint: a large
  // directory has tens of thousands of tiles and few distinct colours.
  std::unordered_map<int64_t, QColor> farben;
  const auto farbeVon = [&](int nummer, int tiefe) {
    const int64_t schluessel = int64_t(nummer) * 16 + std::clamp(tiefe, 0, 15);
    auto it = farben.find(schluessel);
    if (it == farben.end()) it = farben.emplace(schluessel, qt(Kachelfarbe(nummer, tiefe, schrift))).first;
    return it->second;
  };
  if (kacheln_.empty()) {
    p.setPen(schriftQ);
    p.drawText(rect(), Qt::AlignCenter,
               baum_->gesamt(oben_) == 0 ? QStringLiteral("Dieses Verzeichnis ist leer.")
                                         : QStringLiteral("Zu klein zum Anzeigen."));
    return;
  }
  for (int i = 0; i < static_cast<int>(kacheln_.size()); ++i) {
    const Kachel& k = kacheln_[i];
    const QRect r(k.flaeche.x, k.flaeche.y, k.flaeche.b, k.flaeche.h);
    const QColor farbe = farbeVon(k.farbe, k.tiefe + (k.eigeneDateien ? 1 : 0));
    p.fillRect(r, farbe);
    if (k.eigeneDateien || k.weitere > 0) {
      // Files or many small directories, not one directory: a light hatch that leaves the label readable.
      p.fillRect(r, QBrush(dunkel ? farbe.lighter(115) : farbe.darker(107), Qt::BDiagPattern));
    }
    p.setPen(dunkel ? farbe.lighter(160) : farbe.darker(150));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (r.height() < fm.height() + 2) continue;  // no room for a label
    const QString text = beschriftung(i);
    if (!text.isEmpty()) {
      p.setPen(schriftQ);
      const QRect zeile(r.x() + 4, r.y() + 1, r.width() - 7, fm.height());
      p.drawText(zeile, Qt::AlignLeft | Qt::AlignVCenter, text);
      // A tile with room to spare shows its size below the name.
      if (k.innen.leer() && r.height() >= 2 * fm.height() + 4) {
        if (k.weitere > 0) continue;  // its size is in the tooltip
        const uint64_t bytes = k.eigeneDateien ? baum_->eigeneGroesse(k.knoten) : baum_->gesamt(k.knoten);
        const QString groesse = groessenText(bytes);
        if (fm.horizontalAdvance(groesse) <= r.width() - 7) {
          p.drawText(zeile.translated(0, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, groesse);
        }
      }
    }
  }
  if (aktuelle_ >= 0) {
    const Kachel& k = kacheln_[aktuelle_];
    // A frame of 2 pixels along the edge, clear of the label.
    QPen stift(pal.color(QPalette::Highlight), 2);
    stift.setJoinStyle(Qt::MiterJoin);
    if (!hasFocus()) stift.setStyle(Qt::DashLine);
    p.setPen(stift);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(k.flaeche.x + 1, k.flaeche.y + 1, k.flaeche.b - 2, k.flaeche.h - 2));
  }
}

void Kachelansicht::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  auslegen();
}

void Kachelansicht::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange) auslegen();
  if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) update();
}

void Kachelansicht::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  const int i = KachelBei(kacheln_, e->position().toPoint().x(), e->position().toPoint().y());
  if (i < 0) return;
  // The focus goes to the top tile of what was hit, the click opens the directory hit.
  int oben = i;
  while (oben > 0 && kacheln_[oben].tiefe > 1) --oben;
  aktuelleSetzen(oben);
  if (oeffenbar(i)) emit oeffnen(kacheln_[i].knoten);
}

void Kachelansicht::mouseDoubleClickEvent(QMouseEvent* e) {
  // The first click opened the directory already; the second must not open
  // whatever now lies under the pointer in the new map.
  e->accept();
}

void Kachelansicht::keyPressEvent(QKeyEvent* e) {
  int dx = 0, dy = 0;
  switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (oeffenbar(aktuelle_)) emit oeffnen(kacheln_[aktuelle_].knoten);
      return;
    case Qt::Key_Backspace:
      emit zurueck();
      return;
    case Qt::Key_Home:
      if (!kacheln_.empty()) aktuelleSetzen(0);
      return;
    default:
      return QWidget::keyPressEvent(e);
  }
  if (e->modifiers() & Qt::AltModifier) return QWidget::keyPressEvent(e);  // Alt+arrows belong to the window
  const int n = Nachbarkachel(kacheln_, aktuelle_, dx, dy);
  if (n >= 0) aktuelleSetzen(n);
}

bool Kachelansicht::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    const int i = KachelBei(kacheln_, h->pos().x(), h->pos().y());
    if (i >= 0) {
      QToolTip::showText(h->globalPos(), tipp(i), this);
    } else {
      QToolTip::hideText();
      e->ignore();
    }
    return true;
  }
  return QWidget::event(e);
}

}  // namespace dust
