// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/testhaken.h"
#include "app/analysis/frmgrafik.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "app/analysis/analyseauftrag.h"
#include "app/analysis/frmsuchanalyse.h"
#include "app/analysis/groesstedateienmodell.h"
#include "app/analysis/kachelansicht.h"
#include "app/lists/frmtabelle.h"
#include "app/search/suchlauf.h"
#include "app/jobs/auftrag.h"
#include "app/common/frmstatussuchen.h"
#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"
#include "app/common/kindfenster.h"
#include "app/lists/listenschrift.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"

namespace dust {

namespace {

// The holder is a function-local static, so it is built on first use and setzeDustdirLader() can
// be called before any window exists. nebenlauf() asks it first and falls back to dustdirLaden()
// when nothing is set.
Testhaken<DustdirLader>& lader() {
  static Testhaken<DustdirLader> l;
  return l;
}

// File names are bytes and need not be valid text. The decoded form is for captions, labels and
// messages; whatever goes to lstat() or to a walk keeps the std::string, since decoding may not be
// reversible.
QString alsText(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

void setzeDustdirLader(DustdirLader l) { lader().setzen(std::move(l)); }

// ------------------------------------------------------------------ table

class Verzeichnismodell : public QAbstractTableModel {
 public:
  // The model holds a reference to the vector, not a copy. Whoever changes the vector has to
  // follow with setzen() or neuGelesen(), or the view goes on with the old row count.
  Verzeichnismodell(const std::vector<Verzeichnisgroesse>& daten, QObject* parent)
      : QAbstractTableModel(parent), daten_(daten) {}

  // `namen`: the display names of the entries, as the chart shows them.
  void setzen(const QString& analysiert, const QStringList& namen) {
    // A full reset, since the vector behind the model may have any new length. The view loses its
    // current row by it, which is why ergebnisZeigen() chooses row 0 again afterwards.
    beginResetModel();
    kopf_ = QStringLiteral("Verzeichnis ") + analysiert;
    namen_ = namen;
    endResetModel();
  }
  void neuGelesen() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : static_cast<int>(daten_.size()); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 2; }

  QVariant data(const QModelIndex& i, int rolle) const override {
    // The vector is replaced shortly before the reset, so a row of the old, longer list can still
    // be asked for. It gets an empty answer instead of a read past the end; namen_.value() below
    // does the same for the names.
    if (!i.isValid() || static_cast<std::size_t>(i.row()) >= daten_.size()) return {};
    const Verzeichnisgroesse& e = daten_[static_cast<std::size_t>(i.row())];
    if (rolle == Qt::DisplayRole) {
      if (i.column() == 0) return namen_.value(i.row());
      return deutsch().toString(static_cast<qulonglong>(KilobyteGanz(e.groesse)));
    }
    if (rolle == Qt::ToolTipRole && i.column() == 0) return alsText(e.pfad);
    if (rolle == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::AlignVCenter | (i.column() == 0 ? Qt::AlignLeft : Qt::AlignRight));
    return {};
  }

  QVariant headerData(int abschnitt, Qt::Orientation o, int rolle) const override {
    if (o != Qt::Horizontal) return {};
    if (rolle == Qt::DisplayRole) return abschnitt == 0 ? kopf_ : QStringLiteral("Größe");
    if (rolle == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::AlignVCenter | (abschnitt == 0 ? Qt::AlignLeft : Qt::AlignRight));
    return {};
  }

 private:
  const std::vector<Verzeichnisgroesse>& daten_;
  QString kopf_ = QStringLiteral("Verzeichnis ");
  QStringList namen_;
};

// ------------------------------------------------------------------ chart

namespace {
// The height of one bar's row, from the chart's label font.
int zeilenhoehe(const QChart* c) {
  // A font 14 pixels high gives rows of 22; one 8 pixels high would give 16 and is raised to 18.
  return std::max(18, QFontMetrics(c->font()).height() + 8);
}
}  // namespace

// Builds the one series, its one bar set and the two axes for the life of the widget. zeigen() and
// setzen() look them up again by position (first series, first set, first axis of a direction) and
// exchange just their contents, so adding another series or axis ahead of these would break them.
Balkendiagramm::Balkendiagramm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Grafik"));
  setFocusPolicy(Qt::StrongFocus);
  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->legend()->hide();
  chart_->setMargins(QMargins(4, 4, 12, 4));
  QFont titelschrift = chart_->titleFont();
  titelschrift.setBold(true);
  // A font given in pixels reports a point size of -1; the lower bound of 10 covers that case too.
  titelschrift.setPointSizeF(std::max<qreal>(titelschrift.pointSizeF(), 10));
  chart_->setTitleFont(titelschrift);
  chart_->setLocale(deutsch());
  chart_->setLocalizeNumbers(true);

  auto* serie = new QHorizontalBarSeries(chart_);
  serie->setBarWidth(0.72);
  auto* satz = new QBarSet(QStringLiteral("KB"), serie);
  satz->setColor(QColor(70, 120, 190));
  satz->setBorderColor(QColor(40, 80, 140));
  serie->append(satz);
  chart_->addSeries(serie);
  auto* namen = new QBarCategoryAxis(chart_);
  namen->setGridLineVisible(false);
  namen->setLineVisible(false);
  namen->setTruncateLabels(false);  // shortened by the chart itself, in the middle
  auto* werte = new QValueAxis(chart_);
  werte->setLabelFormat(QStringLiteral("%.0f"));
  werte->setMinorTickCount(1);
  werte->setTitleText(QStringLiteral("KB"));
  chart_->addAxis(namen, Qt::AlignLeft);
  chart_->addAxis(werte, Qt::AlignBottom);
  // A series can be attached only to axes that are already in the chart, so both addAxis() calls
  // come first.
  serie->attachAxis(namen);
  serie->attachAxis(werte);
  satz->setSelectedColor(QColor(230, 140, 40));
  connect(satz, &QBarSet::doubleClicked, this, [this](int index) {
    // Turns a bar's number, counted from the bottom, into an index of werte_. With 10 rows shown
    // from entry 5, bar 9 is the top one: 5 + (10 - 1 - 9) = 5, and bar 0 is entry 14. With 3
    // directories in 10 rows, bar 0 gives 9, which is past the end: an empty filler row, ignored.
    const int k = erster() + (sichtbar_ - 1 - index);
    if (k < 0 || k >= werte_.size()) return;
    aktuellenSetzen(k);
    emit oeffnen(k);
  });
  connect(satz, &QBarSet::clicked, this, [this](int index) {
    const int k = erster() + (sichtbar_ - 1 - index);
    if (k >= 0 && k < werte_.size()) aktuellenSetzen(k);
    // The chart view takes no focus itself, so a click has to give it to this widget for the arrow
    // keys to work afterwards.
    setFocus();
  });
  // The exact value of a bar under the mouse.
  connect(satz, &QBarSet::hovered, this, [this](bool ueber, int index) {
    const int k = erster() + (sichtbar_ - 1 - index);  // bars count from the bottom
    if (!ueber || k < 0 || k >= werte_.size()) {
      QToolTip::hideText();
      return;
    }
    // The name comes from namen_ and is thus the full one, where the axis may show it shortened.
    QToolTip::showText(QCursor::pos(), namen_[k] + QStringLiteral(": ") + deutsch().toString(werte_[k], 'f', 1) +
                                           QStringLiteral(" KB"));
  });

  ansicht_ = new QChartView(chart_, this);
  ansicht_->setObjectName(QStringLiteral("GrafikAnsicht"));
  ansicht_->setRenderHint(QPainter::Antialiasing);
  ansicht_->setFrameShape(QFrame::NoFrame);
  ansicht_->setFocusPolicy(Qt::NoFocus);
  // Wheel events arrive at the view's viewport, not at this widget; eventFilter() passes them on
  // to wheelEvent().
  ansicht_->viewport()->installEventFilter(this);
  leiste_ = new QScrollBar(Qt::Vertical, this);
  leiste_->setObjectName(QStringLiteral("GrafikLeiste"));
  leiste_->setFocusPolicy(Qt::NoFocus);
  connect(leiste_, &QScrollBar::valueChanged, this, [this] { zeigen(); });

  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(ansicht_, 1);
  lay->addWidget(leiste_);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

// Takes over the complete data; zeigen() later cuts the visible part out of it. Both lists must
// have the same length and order, because an index into one is used for the other.
void Balkendiagramm::setzen(const QString& titel, const QStringList& namen, const QList<qreal>& werte) {
  chart_->setTitle(titel);
  // Category labels must be unique and short enough to leave room for the
  // bars; the full name stays in namen_ for the tool-tip.
  namen_ = namen;
  werte_ = werte;
  // The scale follows the largest of all values, not just of the visible ones, so the bars stay
  // comparable while scrolling. A largest value of 100 gives a range up to 104 before rounding to
  // nice ticks; with no value above 0 the range is 0 to 1, so that it is not empty.
  qreal hoechster = 0;
  for (qreal w : werte_) hoechster = std::max(hoechster, w);
  auto* werteAchse = qobject_cast<QValueAxis*>(chart_->axes(Qt::Horizontal).value(0));
  werteAchse->setRange(0, hoechster > 0 ? hoechster * 1.04 : 1);
  if (hoechster > 0) werteAchse->applyNiceNumbers();
  // Below a few KB the ticks are fractions: whole numbers would read "0 0 0 0".
  const double schritt = (werteAchse->max() - werteAchse->min()) / std::max(1, werteAchse->tickCount() - 1);
  // Decimals needed for the tick step: 0.5 gives 0.30, rounded up to 1; 0.01 gives 2; a step of 1
  // or more gives 0. The tiny amount taken off keeps an exact power of ten such as 0.1 from being
  // pushed up to 2 by rounding errors. Six is the limit.
  const int stellen = schritt > 0 && schritt < 1 ? std::min(6, int(std::ceil(-std::log10(schritt) - 1e-9))) : 0;
  werteAchse->setLabelFormat(QStringLiteral("%.") + QString::number(stellen) + QLatin1Char('f'));
  // Set before the scroll bar moves, since setValue() can call zeigen() at once and that reads
  // aktuell_. The value -1 stands for no bar at all.
  aktuell_ = werte_.isEmpty() ? -1 : 0;
  leiste_->setValue(0);
  aufteilen();
}

void Balkendiagramm::aktuellenSetzen(int index) {
  if (werte_.isEmpty()) return;
  // Out-of-range requests end at the nearest bar, so the arrow keys can ask for one beyond either
  // end. With rows 5 to 14 visible, entry 15 scrolls to 15 - 10 + 1 = 6 and becomes the lowest
  // row.
  aktuell_ = std::clamp(index, 0, static_cast<int>(werte_.size()) - 1);
  // Scrolled only as far as needed to show it.
  if (aktuell_ < erster())
    leiste_->setValue(aktuell_);
  else if (aktuell_ >= erster() + sichtbar_)
    leiste_->setValue(aktuell_ - sichtbar_ + 1);
  // Needed even after a scroll that already redrew: when the bar was visible before, the scroll
  // bar did not move and nothing else would shift the mark.
  zeigen();
}

// The first visible entry. isVisible() is false as well while the whole chart is hidden behind
// another view, so the maximum is asked too; otherwise the scrolled position would read as 0 then.
int Balkendiagramm::erster() const { return leiste_->isVisible() || leiste_->maximum() > 0 ? leiste_->value() : 0; }

// Works out how many rows fit and sets the scroll bar to match. It has to run when the height or
// the number of values changes, since zeigen() relies on sichtbar_ and on the range.
void Balkendiagramm::aufteilen() {
  // Room for the title, the value axis and the margins; the rest in rows.
  const int frei = ansicht_->height() - QFontMetrics(chart_->titleFont()).height() -
                   2 * QFontMetrics(chart_->font()).height() - 48;
  // With a height of 500, a title font of 18 and a label font of 15, 404 pixels are left; at 23
  // per row that makes 17 rows. A chart too low for one row still counts as one.
  sichtbar_ = std::max(1, frei / zeilenhoehe(chart_));
  const int n = static_cast<int>(werte_.size());
  // A smaller range can move the value and would trigger a redraw halfway through; with the
  // signals held back, the one zeigen() at the end draws the finished state. For 40 values and 17
  // rows the range is 0 to 23, so the last page is full.
  const QSignalBlocker halt(leiste_);
  leiste_->setRange(0, std::max(0, n - sichtbar_));
  leiste_->setPageStep(sichtbar_);
  leiste_->setSingleStep(1);
  leiste_->setVisible(n > sichtbar_);
  zeigen();
}

// Rebuilds the visible part of the chart: shortened names and values from erster() on, filled up
// to sichtbar_ rows, turned round, and put into the axis and the bar set. Both get exactly
// sichtbar_ entries, on which the index arithmetic of the mouse handlers and of the mark below
// depends.
void Balkendiagramm::zeigen() {
  auto* serie = static_cast<QHorizontalBarSeries*>(chart_->series().value(0));
  QBarSet* satz = serie->barSets().value(0);
  auto* namenAchse = qobject_cast<QBarCategoryAxis*>(chart_->axes(Qt::Vertical).value(0));
  const int anfang = erster();
  const int ende = std::min(static_cast<int>(werte_.size()), anfang + sichtbar_);
  QStringList kategorien;
  QList<qreal> werte;
  const QFontMetrics fm(namenAchse->labelsFont());
  const int labelBreite = std::max(80, ansicht_->width() / 3);
  for (int k = anfang; k < ende; ++k) {
    QString name = fm.elidedText(namen_[k], Qt::ElideMiddle, labelBreite);
    // Unique labels: an invisible mark tells equal shortened names apart.
    while (kategorien.contains(name)) name += QChar(0x200B);
    kategorien << name;
    werte << werte_[k];
  }
  // Empty rows keep every bar at the same height when few directories fill the chart.
  QString leer;
  // With 3 directories and 10 rows, seven fillers follow, carrying one to seven invisible marks.
  // The growing string keeps them different from one another, as the axis needs distinct
  // categories.
  while (kategorien.size() < sichtbar_) {
    leer += QChar(0x200B);
    kategorien << leer;
    werte << 0;
  }
  // The axis counts from the bottom: the first directory goes on top.
  std::reverse(kategorien.begin(), kategorien.end());
  std::reverse(werte.begin(), werte.end());
  satz->remove(0, satz->count());
  namenAchse->clear();
  namenAchse->append(kategorien);
  satz->append(werte);
  // The keyboard's bar stands out (bars count from the bottom).
  satz->deselectAllBars();
  // With rows from entry 5 on and 10 visible, entry 6 is bar 10 - 1 - (6 - 5) = 8. After scrolling
  // by wheel or bar the chosen entry can lie outside the visible part; then no bar is marked, but
  // aktuell_ is kept.
  if (aktuell_ >= anfang && aktuell_ < ende) satz->selectBar(sichtbar_ - 1 - (aktuell_ - anfang));
}

// The visible names from the top down, in full length and without the filler rows that zeigen()
// adds.
QStringList Balkendiagramm::gezeigteNamen() const {
  const int anfang = erster();
  return namen_.mid(anfang, std::min(sichtbar_, static_cast<int>(namen_.size()) - anfang));
}

QList<qreal> Balkendiagramm::gezeigteWerte() const {
  const int anfang = erster();
  return werte_.mid(anfang, std::min(sichtbar_, static_cast<int>(werte_.size()) - anfang));
}

// The picture holds the rows visible at the moment, without the scroll bar; entries scrolled out
// of sight are not in it.
QPixmap Balkendiagramm::bild() const { return ansicht_->grab(); }

void Balkendiagramm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  aufteilen();
}

void Balkendiagramm::wheelEvent(QWheelEvent* e) {
  // A usual wheel notch is 120 units and moves three rows. Turning towards the user gives -120, so
  // one step of -1 raises the value by 3 and the list moves down.
  const int stufen = e->angleDelta().y() / 120;
  if (stufen != 0) leiste_->setValue(leiste_->value() - 3 * stufen);
  e->accept();
}

bool Balkendiagramm::eventFilter(QObject* o, QEvent* e) {
  if (o == ansicht_->viewport() && e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    // Stops the event here, so that the chart view does not handle the same turn a second time.
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void Balkendiagramm::keyPressEvent(QKeyEvent* e) {
  // The arrows move the chosen bar; the page keys turn pages and choose the
  // first bar of the new page.
  const auto seite = [this](QAbstractSlider::SliderAction a) {
    // The scroll bar's own redraw still uses the old choice, so the new first bar is set after it
    // and drawn again. In an empty chart the choice stays -1.
    leiste_->triggerAction(a);
    aktuell_ = werte_.isEmpty() ? -1 : std::min(erster(), static_cast<int>(werte_.size()) - 1);
    zeigen();
  };
  switch (e->key()) {
    case Qt::Key_Down: aktuellenSetzen(aktuell_ + 1); break;
    case Qt::Key_Up: aktuellenSetzen(aktuell_ - 1); break;
    case Qt::Key_PageDown: seite(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_PageUp: seite(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_Home: seite(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End:
      // Unlike the other page keys, End chooses the last bar of the page, not the first.
      leiste_->triggerAction(QAbstractSlider::SliderToMaximum);
      aktuellenSetzen(static_cast<int>(werte_.size()) - 1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The Enter key of the number pad carries the keypad modifier, which is masked out here;
      // with Ctrl, Shift or Alt nothing is opened.
      if (aktuell_ >= 0 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) emit oeffnen(aktuell_);
      break;
    // Other keys go to the base class and leave before accept(), so that a parent widget can still
    // use them.
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}

// ----------------------------------------------------------------- window

namespace {

// A toolbar button with one of the style's standard pictures.
QToolButton* Stilknopf(QWidget* toolbar, const char* name, QStyle::StandardPixmap bild, const QString& tipp) {
  QToolButton* b = Leistenknopf(toolbar, name, QStringLiteral("liste"), tipp);
  // Leistenknopf() is given the name of a program picture, which the style's own picture replaces
  // here.
  b->setIcon(toolbar->style()->standardIcon(bild));
  return b;
}

// Whether `pfad` names a directory now (not through a link).
bool verzeichnisDa(const std::string& pfad) {
  // lstat() does not follow a symbolic link, so a link put in a directory's place counts as not
  // there. So does any failure of the call, such as a path component that may not be searched.
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Lays out four views in one column, of which one is visible at a time, the chart at first. The
// signals are connected last, when the widgets their handlers touch exist. There is no data yet:
// analysieren() starts the walk, and analyseBeendet() fills the views and shows the window. The
// second parameter is not used.
frmGrafik::frmGrafik(int slot, int, QWidget* parent) : QWidget(parent), slot_(slot) {
  setObjectName(QStringLiteral("frmGrafik"));
  setAttribute(Qt::WA_DeleteOnClose, false);  // the MDI sub-window owns and deletes it
  setProperty("Tag", QLatin1Char(' ') + QString::number(slot));
  setWindowIcon(QIcon(Programmbild(QStringLiteral("grafik"))));

  // Toolbar strip with the main window's background picture.
  leiste_ = KindfensterleisteAnlegen(this);
  QWidget* toolbar = leiste_.toolbar;
  tbtnListe_ = Leistenknopf(toolbar, "TBtnListe", QStringLiteral("liste"), QStringLiteral("Wechselt die Datenansichten"));
  tbtnListe_->setCheckable(true);
  tbtnKacheln_ = Stilknopf(toolbar, "TBtnKacheln", QStyle::SP_FileDialogListView,
                           QStringLiteral("Zeigt das Verzeichnis als Kacheln"));
  tbtnKacheln_->setCheckable(true);
  tbtnDateien_ = Stilknopf(toolbar, "TBtnDateien", QStyle::SP_FileDialogDetailedView,
                           QStringLiteral("Zeigt die größten Dateien unter dem Verzeichnis"));
  tbtnDateien_->setCheckable(true);
  tbtnClipboard_ = Leistenknopf(toolbar, "TBtnClipboard", QStringLiteral("zwischenablage"),
                         QStringLiteral("Kopiert die Analyse in die Zwischenablage"));
  tbtnDrucken_ = Leistenknopf(toolbar, "TBtnDrucken", QStringLiteral("drucken"), QStringLiteral("Drucken"));
  // The analysis is not printed: the button is there but not offered.
  tbtnDrucken_->setEnabled(false);
  tbtnZurueck_ = Stilknopf(toolbar, "TBtnZurueck", QStyle::SP_ArrowBack, QStringLiteral("Zurück"));
  tbtnHoch_ = Stilknopf(toolbar, "TBtnHoch", QStyle::SP_ArrowUp, QStringLiteral("Übergeordnetes Verzeichnis"));
  tbtnNeu_ = Stilknopf(toolbar, "TBtnNeu", QStyle::SP_BrowserReload, QStringLiteral("Neu einlesen"));
  tbtnFundliste_ = Leistenknopf(toolbar, "TBtnFundliste", QStringLiteral("oeffnen"),
                                QStringLiteral("Öffnet die größten Dateien als Fundliste"));
  tbtnBeenden_ = Leistenknopf(toolbar, "TBtnBeenden", QStringLiteral("schliessen"),
                       QStringLiteral("Schließt das aktuelle Fenster"));
  // The close button is missing from this row on purpose: resizeEvent() hands it to
  // KindfensterAnordnen() separately.
  LeistenknoepfeReihen({tbtnListe_, tbtnKacheln_, tbtnDateien_, tbtnClipboard_, tbtnDrucken_, tbtnZurueck_, tbtnHoch_,
                        tbtnNeu_, tbtnFundliste_});
  Leistentaste(this, tbtnListe_, QKeySequence(Qt::CTRL | Qt::Key_T));
  Leistentaste(this, tbtnKacheln_, QKeySequence(Qt::CTRL | Qt::Key_K));
  Leistentaste(this, tbtnDateien_, QKeySequence(Qt::CTRL | Qt::Key_G));
  Leistentaste(this, tbtnClipboard_, QKeySequence(Qt::CTRL | Qt::Key_C));
  Leistentaste(this, tbtnZurueck_, QKeySequence(Qt::ALT | Qt::Key_Left));
  Leistentaste(this, tbtnHoch_, QKeySequence(Qt::ALT | Qt::Key_Up));
  Leistentaste(this, tbtnNeu_, QKeySequence(Qt::Key_F5));
  Leistentaste(this, tbtnFundliste_, QKeySequence(Qt::CTRL | Qt::Key_L));
  Leistentaste(this, tbtnBeenden_, QKeySequence(Qt::CTRL | Qt::Key_W));
  // Backspace goes back as well; all files of the chosen directory have a
  // key and an entry in the button's menu.
  auto* zurueckTaste = new QAction(this);
  zurueckTaste->setObjectName(QStringLiteral("ZurueckRuecktaste"));
  zurueckTaste->setShortcut(QKeySequence(Qt::Key_Backspace));
  // The key counts while the focus is in this window or in one of its children, so several
  // analysis windows can use the same key side by side.
  zurueckTaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(zurueckTaste, &QAction::triggered, this, [this] { zurueck(); });
  addAction(zurueckTaste);
  auto* menue = new QMenu(tbtnFundliste_);
  QAction* groessteAktion = menue->addAction(QStringLiteral("&Größte Dateien als Fundliste öffnen"));
  groessteAktion->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  QAction* alleAktion = menue->addAction(QStringLiteral("&Alle Dateien des gewählten Verzeichnisses als Fundliste öffnen"));
  alleAktion->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  connect(groessteAktion, &QAction::triggered, this, [this] { groessteAlsFundliste(); });
  connect(alleAktion, &QAction::triggered, this, [this] { alleAlsFundliste(); });
  tbtnFundliste_->setMenu(menue);
  tbtnFundliste_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* alleTaste = new QAction(this);
  alleTaste->setObjectName(QStringLiteral("AlleDateienTaste"));
  alleTaste->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  alleTaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(alleTaste, &QAction::triggered, this, [this] { alleAlsFundliste(); });
  addAction(alleTaste);

  background_ = new QFrame(this);
  background_->setObjectName(QStringLiteral("Background"));
  background_->setFrameShape(QFrame::StyledPanel);
  background_->setFrameShadow(QFrame::Raised);
  // The content: where one is, then the view shown.
  inhalt_ = new QWidget(background_);
  inhalt_->setObjectName(QStringLiteral("Inhalt"));
  auto* spalte = new QVBoxLayout(inhalt_);
  spalte->setContentsMargins(0, 0, 0, 0);
  spalte->setSpacing(2);
  pfadzeile_ = new QLabel(inhalt_);
  pfadzeile_->setObjectName(QStringLiteral("Pfadzeile"));
  pfadzeile_->setTextFormat(Qt::PlainText);
  pfadzeile_->setMinimumWidth(1);
  // The path's length must not set a minimum width for the window, so the label's width hint is
  // ignored and a long path is cut off; gezeigtGeaendert() puts the full one in the tool-tip.
  pfadzeile_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  hinweis_ = new QLabel(inhalt_);
  hinweis_->setObjectName(QStringLiteral("Hinweis"));
  hinweis_->setTextFormat(Qt::PlainText);
  hinweis_->setWordWrap(true);
  hinweis_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QFont fett = hinweis_->font();
  fett.setBold(true);
  hinweis_->setFont(fett);
  hinweis_->hide();
  spalte->addWidget(pfadzeile_);
  spalte->addWidget(hinweis_);

  grafik_ = new Balkendiagramm(inhalt_);
  spalte->addWidget(grafik_, 1);

  liste_ = new QTableView(inhalt_);
  liste_->setObjectName(QStringLiteral("Liste"));
  // The model reads ergebnis_ in place. Its rows are the indexes of ergebnis_, on which
  // zeileOeffnen() and gewaehlt() rely, so the table must not be sorted on its own.
  modell_ = new Verzeichnismodell(ergebnis_, this);
  liste_->setModel(modell_);
  liste_->setSelectionBehavior(QAbstractItemView::SelectRows);
  liste_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  liste_->setWordWrap(false);
  liste_->setTextElideMode(Qt::ElideMiddle);
  liste_->setCornerButtonEnabled(false);
  liste_->setAlternatingRowColors(true);
  liste_->verticalHeader()->setVisible(false);
  liste_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  liste_->horizontalHeader()->setHighlightSections(false);
  liste_->horizontalHeader()->setStretchLastSection(false);
  ListenschriftSetzen(liste_);
  // Measured after ListenschriftSetzen(), because the row height depends on the font set there.
  liste_->verticalHeader()->setDefaultSectionSize(liste_->fontMetrics().height() + 6);
  SpaltenbreitenLaden(liste_, QStringLiteral("Verzeichnisse"));
  // As in the result list: without a width of the user's, the directory
  // column takes the room the size column leaves (its title holds the path).
  if (liste_->columnWidth(0) == twipsZuPixelX(2000)) SpalteFuellen(liste_, 0, 2000);
  liste_->installEventFilter(this);
  spalte->addWidget(liste_, 1);
  liste_->hide();  // the chart is shown first

  kacheln_ = new Kachelansicht(inhalt_);
  kacheln_->setObjectName(QStringLiteral("Kacheln"));
  spalte->addWidget(kacheln_, 1);
  kacheln_->hide();

  dateienListe_ = new QTableView(inhalt_);
  dateienListe_->setObjectName(QStringLiteral("GroessteDateien"));
  dateienModell_ = new GroessteDateienModell(this);
  dateienListe_->setModel(dateienModell_);
  dateienListe_->setSelectionBehavior(QAbstractItemView::SelectRows);
  dateienListe_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  dateienListe_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dateienListe_->setWordWrap(false);
  dateienListe_->setTextElideMode(Qt::ElideMiddle);
  dateienListe_->setAlternatingRowColors(true);
  dateienListe_->verticalHeader()->setVisible(false);
  dateienListe_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  dateienListe_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  dateienListe_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  ListenschriftSetzen(dateienListe_);
  dateienListe_->verticalHeader()->setDefaultSectionSize(dateienListe_->fontMetrics().height() + 6);
  spalte->addWidget(dateienListe_, 1);
  dateienListe_->hide();

  // Unchecking one of the three view buttons leads back to the chart. ansichtSetzen() sets the
  // buttons with their signals held back, so it does not come back here.
  connect(tbtnListe_, &QToolButton::toggled, this, [this](bool an) { ansichtWechseln(an); });
  connect(tbtnKacheln_, &QToolButton::toggled, this, [this](bool an) { ansichtSetzen(an ? kKacheln : kGrafik); });
  connect(tbtnDateien_, &QToolButton::toggled, this, [this](bool an) { ansichtSetzen(an ? kDateien : kGrafik); });
  connect(tbtnClipboard_, &QToolButton::clicked, this, [this] { zwischenablage(); });
  connect(tbtnZurueck_, &QToolButton::clicked, this, [this] { zurueck(); });
  connect(tbtnHoch_, &QToolButton::clicked, this, [this] { hoch(); });
  connect(tbtnNeu_, &QToolButton::clicked, this, [this] { neuEinlesen(); });
  connect(tbtnFundliste_, &QToolButton::clicked, this, [this] { groessteAlsFundliste(); });
  connect(tbtnBeenden_, &QToolButton::clicked, this, [this] { schliessen(); });
  // Chart and table report an index into ergebnis_, the tiles a node of the tree; hence the two
  // different functions.
  connect(grafik_, &Balkendiagramm::oeffnen, this, [this](int k) { zeileOeffnen(k); });
  connect(liste_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { zeileOeffnen(i.row()); });
  connect(kacheln_, &Kachelansicht::oeffnen, this, [this](Verzeichnisbaum::Index k) { oeffnen(k); });

  resize(twipsZuPixelX(9600), twipsZuPixelY(6600));
}

frmGrafik::~frmGrafik() {
  // Destroyed during its run (e.g. with the main window): the job stops and
  // goes by itself, its progress window with this.
  if (job_) job_->besitzerWeg();
  if (status_) {
    status_->schliessenDurchProgramm();
    delete status_.data();
  }
  // Destroyed without its close (e.g. with the main window): the slot is freed anyway.
  if (!geschlossen_ && Analysefenster().fenster(slot_) == this) Analysefenster().freigeben(slot_);
}

// One run: the walk and the two display parts it writes to. The window and the job's callbacks
// share it, so it lives on until the job lets go of it, even when the window is destroyed in
// mid-run.
struct frmGrafik::Lauf {
  std::unique_ptr<Analyseauftrag> auftrag;
  std::shared_ptr<Anzeige> pfad, zahl;
};

// Starts the first walk and returns at once; true means that it is under way, not that there is a
// result. Sort order and minimum travel with the finish handler and become members when the result
// is there.
bool frmGrafik::analysieren(const Analyseanfrage& anfrage) {
  pfad_ = anfrage.pfad;
  const int sortierung = anfrage.sortierung;
  const uint64_t minimum = anfrage.minimum;
  const QString pfadText = alsText(pfad_);
  setWindowTitle(QStringLiteral("Analysiert: ") + pfadText);
  const bool gestartet = nebenlauf(pfad_, Analyseauftrag::kBaum, QStringLiteral("Analysiere: ") + pfadText, {});
  if (!gestartet) return false;
  // The window comes when the first walk is over (analyseBeendet).
  disconnect(job_, &Auftrag::fertig, this, nullptr);
  connect(job_, &Auftrag::fertig, this, [this, sortierung, minimum] { analyseBeendet(sortierung, minimum); });
  setProperty(kFuelltSichNoch, true);
  return true;
}

// Walks `pfad` on a job of its own, with a progress window, and returns as soon as it runs.
// `umfang` is a value of Analyseauftrag::Umfang. `fertig` gets the finished run later, but is not
// called after a cancel, so old results stay untouched then.
bool frmGrafik::nebenlauf(const std::string& pfad, int umfang, const QString& titel,
                          std::function<void(Analyseauftrag&)> fertig) {
  std::string fehler;
  // A loader set through setzeDustdirLader() takes precedence over the real library. A table
  // without GetDirs is refused like a missing one; it may come without an error text, for which
  // the fixed message below stands in.
  const DustdirFunktionen* fn = lader() ? (*lader())(fehler) : dustdirLaden(fehler);
  if (!fn || !fn->GetDirs) {
    // The hourglass of the dialog's "&Ok" ends before the message.
    Anfragedialog::sanduhrBeenden();
    if (fehler.empty()) fehler = "Die Bibliothek 'libdustdir.so' konnte nicht geladen werden.";
    Fehlermeldung(QString::fromStdString(fehler));
    return false;
  }
  // One run at a time, in the program and in this window. This refusal shows no message; the
  // caller just sees false.
  if (EinLaufAktiv() || job_) return false;

  auto* status = new frmStatusSuchen(hauptfensterWidget());
  status_ = status;
  lauf_ = std::make_shared<Lauf>();
  lauf_->pfad = status->EDPfadTeilen();
  lauf_->zahl = status->EDCountTeilen();
  lauf_->auftrag = std::make_unique<Analyseauftrag>(*fn, pfad, *lauf_->pfad, *lauf_->zahl,
                                                    static_cast<Analyseauftrag::Umfang>(umfang));
  status->SSText()->setText(QStringLiteral("Verzeichnis Nr.:"));
  status->setWindowTitle(titel);

  // The collector walks on the job's thread (and its own pool); the window
  // thread serves the windows meanwhile. Not a child: it may outlive this.
  auto* job = new Auftrag();
  job_ = job;
  connect(job, &Auftrag::fertig, this, [this, fertig = std::move(fertig)] {
    // The run is ended before `fertig` is called: `fertig` can lead to dateienZeigen(), which may
    // start a further walk, and nebenlauf() refuses that as long as job_ is set. The local pointer
    // keeps the results alive meanwhile.
    std::shared_ptr<Lauf> lauf = nebenlaufBeenden();
    if (!lauf->auftrag->abgebrochen() && fertig) fertig(*lauf->auftrag);
  });
  job->beimAbbruch([lauf = lauf_] { lauf->auftrag->abbrechen(); });
  // Started after the finish signal and the cancel callback are in place, so that even a very
  // short walk cannot end unnoticed. When no start is possible, the job and the progress window
  // are taken down again here.
  if (!job->starten([lauf = lauf_](Auftrag&) { lauf->auftrag->ausfuehren(); })) {
    delete job;
    status->schliessenDurchProgramm();
    delete status;
    lauf_.reset();
    return false;
  }
  // No second reading while one runs; nebenlaufBeenden() enables the button again.
  tbtnNeu_->setEnabled(false);
  status->show();
  status->raise();
  // The run is going: the hourglass of the dialog's "&Ok" ends (the dialog
  // itself goes when the command returns).
  Anfragedialog::sanduhrBeenden();
  return true;
}

std::shared_ptr<frmGrafik::Lauf> frmGrafik::nebenlaufBeenden() {
  if (status_) {
    status_->spiegeln();
    status_->schliessenDurchProgramm();
    delete status_.data();
  }
  // This runs inside the job's own signal, so the job is deleted later by the event loop, not
  // under its own feet. Clearing job_ right away lets the next run start.
  job_->deleteLater();
  job_ = nullptr;
  tbtnNeu_->setEnabled(true);
  // Hands the run to the caller, who takes the results out of it; the window no longer holds one.
  return std::move(lauf_);
}

// The end of the first walk. It takes over the request's sort order and minimum, keeps the
// library's list as wurzelErgebnis_ for later returns to the root, and sets up the tree and the
// way through it before anything is drawn.
void frmGrafik::analyseBeendet(int sortierung, uint64_t minimum) {
  std::shared_ptr<Lauf> lauf = nebenlaufBeenden();
  setProperty(kFuelltSichNoch, false);
  // Cancelled: no window without a result.
  if (lauf->auftrag->abgebrochen()) {
    schliessen();
    return;
  }
  sortierung_ = sortierung;
  minimum_ = minimum;
  wurzelErgebnis_ = Filtern(lauf->auftrag->eintraegeNehmen(), pfad_, minimum);
  Sortieren(wurzelErgebnis_, sortierung);
  gesamt_ = lauf->auftrag->gesamt();
  baum_ = lauf->auftrag->baumNehmen();
  // verlauf_ keeps a plain pointer into baum_, so it has to be set anew whenever baum_ gets
  // another tree. Without a tree it is null and the window shows just the one list.
  verlauf_.neuerBaum(baum_ ? &baum_->baum : nullptr, 0);
  analysiertUm_ = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  gezeigtGeaendert();
  // The window comes up filled, in the place the area has now.
  if (auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    KindfensterZeigen(sw, size());
  } else {
    show();
  }
}

std::string frmGrafik::gezeigterPfad() const { return baum_ ? verlauf_.pfad() : pfad_; }

// Brings the whole window in line with verlauf_: list, captions, hint, buttons, chart, table,
// tiles and status pane. To be called after each change of the shown directory or of the tree. It
// asks the disk just once, whether the directory still exists; the figures come from memory, save
// that the file list may start a walk.
void frmGrafik::gezeigtGeaendert() {
  const Verzeichnisbaum::Index k = verlauf_.aktuell();
  const std::string pfad = gezeigterPfad();
  // The first view is the library's own until a part below was read again.
  if (!baum_ || (k == 0 && neuGelesen_.empty())) {
    ergebnis_ = wurzelErgebnis_;
  } else {
    // The shown directory's subdirectories from the tree, filtered and
    // sorted as the first view.
    std::vector<Verzeichnisgroesse> roh;
    // The root already ends in a slash; without this case its children would be named "//usr" and
    // not be found again by path.
    const std::string basis = pfad == "/" ? pfad : pfad + "/";
    for (Verzeichnisbaum::Index c : baum_->baum.kinder(k)) {
      std::string p = basis;
      p.append(baum_->baum.name(c));
      roh.push_back({std::move(p), 1, baum_->baum.gesamt(c)});
    }
    ergebnis_ = Filtern(std::move(roh), pfad, minimum_);
    Sortieren(ergebnis_, sortierung_);
  }
  // Stored for the others: ergebnisZeigen() adds it to the title, and dateienZeigen() starts no
  // walk of a directory that is gone.
  veraltet_ = !verzeichnisDa(pfad);
  const QString pfadText = alsText(pfad);
  setWindowTitle(QStringLiteral("Analysiert: ") + pfadText);
  if (auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget())) sw->setWindowTitle(windowTitle());
  pfadzeile_->setText(baum_ ? alsText(verlauf_.pfadzeile()) : pfadText);
  pfadzeile_->setToolTip(pfadText);
  if (veraltet_) {
    hinweis_->setText(QStringLiteral("Das Verzeichnis %1 gibt es nicht mehr. Die Zahlen sind die der Analyse vom %2; "
                                     "„Neu einlesen“ (F5) liest das nächste noch vorhandene Verzeichnis darüber neu ein.")
                          .arg(pfadText, analysiertUm_));
    hinweis_->setStyleSheet(QStringLiteral("color: palette(highlighted-text); background: palette(highlight);"));
  }
  // This also clears away a hint that oeffnen() left about a directory not entered.
  hinweis_->setVisible(veraltet_);
  tbtnZurueck_->setEnabled(verlauf_.kannZurueck());
  tbtnHoch_->setEnabled(verlauf_.kannHoch());
  tbtnKacheln_->setEnabled(baum_ != nullptr);
  tbtnDateien_->setEnabled(baum_ != nullptr);
  tbtnFundliste_->setEnabled(baum_ != nullptr);
  ergebnisZeigen();
  kacheln_->setzen(baum_ ? &baum_->baum : nullptr, k);
  // Asked for just when that view is shown, because getting the list can mean a new walk.
  if (ansicht_ == kDateien) dateienZeigen();
  statusSchreiben();
}

// Gives chart and table the same names in the same order as ergebnis_, so one index means the same
// directory in all three. Sizes go to the chart in KB with their fraction: 1536 bytes become 1.5.
void frmGrafik::ergebnisZeigen() {
  const std::string pfad = gezeigterPfad();
  const int tiefe = Beschriftungstiefe(pfad);
  const QString pfadText = alsText(pfad);
  QStringList namen;
  QList<qreal> werte;
  namen.reserve(static_cast<qsizetype>(ergebnis_.size()));
  werte.reserve(static_cast<qsizetype>(ergebnis_.size()));
  for (const Verzeichnisgroesse& e : ergebnis_) {
    namen << alsText(Anzeigename(e.pfad, tiefe));
    werte << static_cast<qreal>(e.groesse) / 1024.0;
  }
  QString titel = pfadText + QStringLiteral(" (in KB)");
  if (veraltet_) titel += QStringLiteral(" – nicht mehr vorhanden");
  grafik_->setzen(titel, namen, werte);
  modell_->setzen(pfadText, namen);
  if (!ergebnis_.empty()) liste_->setCurrentIndex(modell_->index(0, 0));
}

void frmGrafik::statusSchreiben() {
  // Before the first show there is no figure to write; showEvent() writes it then.
  if (!gezeigt_) return;
  Hauptfenster* haupt = hauptfenster();
  auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget());
  // The status pane is shared by the child windows, so a window that is not the active one leaves
  // it alone. This matters when a walk ends while the user works elsewhere.
  if (!haupt || !sw || (haupt->mdiBereich() && haupt->mdiBereich()->activeSubWindow() != sw)) return;
  if (ansicht_ == kDateien) {
    // The largest files are shown: their count and sum, as a list states them.
    uint64_t summe = 0;
    for (const Dateisatz& d : dateienModell_->dateien()) summe += d.Groesse;
    haupt->StatusSumme(Statussumme(dateienModell_->dateien().size(), summe));
    return;
  }
  haupt->StatusSumme(QString::fromStdString(Verzeichnissumme(ergebnis_)));
}

bool frmGrafik::zeileOeffnen(int zeile) {
  if (!baum_ || zeile < 0 || static_cast<std::size_t>(zeile) >= ergebnis_.size()) return false;
  // Rows are filtered and sorted, so a row's number says nothing about its node; the path is
  // looked up in the tree instead.
  const std::optional<Verzeichnisbaum::Index> k = baum_->baum.suchen(ergebnis_[static_cast<std::size_t>(zeile)].pfad);
  return k && oeffnen(*k);
}

// Shows a directory of the tree, whichever view it was chosen in. False leaves the shown directory
// as it was: without a tree, for a node beyond its end, for one not entered, and for the one
// already shown.
bool frmGrafik::oeffnen(Verzeichnisbaum::Index knoten) {
  if (!baum_ || knoten >= baum_->baum.anzahl()) return false;
  if (baum_->baum.merkmale(knoten) & Verzeichnisbaum::kNichtBetreten) {
    // A mount point, or beyond reach: nothing of it was read.
    hinweis_->setStyleSheet(QString());
    hinweis_->setText(QStringLiteral("%1 wurde nicht betreten (ein Einhängepunkt oder nicht lesbar): "
                                     "darin ist nichts gezählt.")
                          .arg(alsText(baum_->baum.pfad(knoten))));
    hinweis_->show();
    return false;
  }
  if (!verlauf_.oeffnen(knoten)) return false;
  gezeigtGeaendert();
  return true;
}

bool frmGrafik::zurueck() { return verlassen(&Ansichtsverlauf::zurueck); }

bool frmGrafik::hoch() { return verlassen(&Ansichtsverlauf::hoch); }

// The common part of going back and going up; `schritt` is the one of Ansichtsverlauf's methods
// that makes the move. The old node is read before the step changes it, and chosen after
// gezeigtGeaendert(), which would otherwise reset the choice to the first row.
bool frmGrafik::verlassen(bool (Ansichtsverlauf::*schritt)()) {
  const Verzeichnisbaum::Index vorher = verlauf_.aktuell();
  if (!(verlauf_.*schritt)()) return false;
  gezeigtGeaendert();
  herkunftWaehlen(vorher);
  return true;
}

void frmGrafik::herkunftWaehlen(Verzeichnisbaum::Index vorher) {
  // Coming up, the directory one came from is the chosen one.
  if (!baum_ || vorher >= baum_->baum.anzahl()) return;
  // Among the tiles a direct child is wanted: depth 1, neither the tile for a directory's own
  // files nor one that stands for several further entries.
  const std::vector<Kachel>& kacheln = kacheln_->kacheln();
  for (std::size_t i = 0; i < kacheln.size(); ++i)
    if (kacheln[i].tiefe == 1 && !kacheln[i].eigeneDateien && kacheln[i].weitere == 0 && kacheln[i].knoten == vorher)
      kacheln_->aktuelleSetzen(static_cast<int>(i));
  // Chart and table are searched by path. When the directory is below the minimum size, or the way
  // back led somewhere that is not its parent, there is no match and the first row stays chosen.
  const std::string p = baum_->baum.pfad(vorher);
  for (std::size_t i = 0; i < ergebnis_.size(); ++i)
    if (ergebnis_[i].pfad == p) {
      grafik_->aktuellenSetzen(static_cast<int>(i));
      liste_->setCurrentIndex(modell_->index(static_cast<int>(i), 0));
      return;
    }
}

// The node chosen in the view now shown. kKein comes back without a tree, in the list of largest
// files, without a chosen row, and for a tile that is no single directory; alleAlsFundliste() then
// takes the shown directory.
Verzeichnisbaum::Index frmGrafik::gewaehlt() const {
  if (!baum_) return Verzeichnisbaum::kKein;
  int zeile = -1;
  if (ansicht_ == kGrafik) zeile = grafik_->aktueller();
  if (ansicht_ == kTabelle && liste_->currentIndex().isValid()) zeile = liste_->currentIndex().row();
  if (ansicht_ == kKacheln) {
    const int i = kacheln_->aktuelle();
    if (i >= 0 && static_cast<std::size_t>(i) < kacheln_->kacheln().size() &&
        !kacheln_->kacheln()[static_cast<std::size_t>(i)].eigeneDateien &&
        kacheln_->kacheln()[static_cast<std::size_t>(i)].weitere == 0)
      return kacheln_->kacheln()[static_cast<std::size_t>(i)].knoten;
  }
  if (zeile < 0 || static_cast<std::size_t>(zeile) >= ergebnis_.size()) return Verzeichnisbaum::kKein;
  return baum_->baum.suchen(ergebnis_[static_cast<std::size_t>(zeile)].pfad).value_or(Verzeichnisbaum::kKein);
}

bool frmGrafik::neuEinlesen() {
  if (!baum_) {
    // Without a tree the first view is all there is: the analysis again.
    return nebenlauf(pfad_, Analyseauftrag::kBaum, QStringLiteral("Analysiere: ") + alsText(pfad_),
                     [this](Analyseauftrag& lauf) {
                       // The same steps as after the first walk, in the window that is already
                       // open. A cancelled run does not get here, so the old list stays.
                       wurzelErgebnis_ = Filtern(lauf.eintraegeNehmen(), pfad_, minimum_);
                       Sortieren(wurzelErgebnis_, sortierung_);
                       gesamt_ = lauf.gesamt();
                       baum_ = lauf.baumNehmen();
                       verlauf_.neuerBaum(baum_ ? &baum_->baum : nullptr, 0);
                       analysiertUm_ = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
                       gezeigtGeaendert();
                     });
  }
  // The shown directory, or the nearest one above it that is still there.
  Verzeichnisbaum::Index k = verlauf_.aktuell();
  while (k != 0 && !verzeichnisDa(baum_->baum.pfad(k))) k = baum_->baum.eltern(k);
  // With /a/b/c shown and both c and b deleted, the loop above ends at /a. It stops at the
  // analysed directory in any case, which is then walked without asking whether it exists.
  const std::string pfad = baum_->baum.pfad(k);
  // The node number is still right when the walk ends, even if the user has moved on: the tree is
  // replaced or changed just by finished runs, and no second one can start in this window
  // meanwhile.
  return nebenlauf(pfad, Analyseauftrag::kBaum, QStringLiteral("Analysiere: ") + alsText(pfad),
                   [this, k](Analyseauftrag& lauf) { neuGelesen(k, lauf.baumNehmen(), lauf); });
}

// Puts a new walk of `knoten` into the window. For the root the tree is exchanged as a whole; for
// a lower directory its part is rebuilt inside the old tree, so nodes elsewhere keep their numbers
// and the way back stays usable. Without a new tree nothing changes.
void frmGrafik::neuGelesen(Verzeichnisbaum::Index knoten, std::unique_ptr<Analysebaum> neu, Analyseauftrag& lauf) {
  if (!baum_ || !neu) return;
  Verzeichnisbaum& baum = baum_->baum;
  if (knoten == 0) {
    // The whole analysis again: a new tree, shown where one was (as far as
    // it is still there).
    const std::string vorher = verlauf_.pfad();
    wurzelErgebnis_ = Filtern(lauf.eintraegeNehmen(), pfad_, minimum_);
    Sortieren(wurzelErgebnis_, sortierung_);
    gesamt_ = lauf.gesamt();
    // This destroys the old tree: `baum` must not be used in this branch from here on, and the
    // shown place survives only as the path in `vorher`.
    baum_ = std::move(neu);
    std::string p = vorher;
    std::optional<Verzeichnisbaum::Index> da = baum_->baum.suchen(p);
    // Cuts the last step off the path until the new tree knows it: /data/x/y becomes /data/x, then
    // /data. "/usr" is cut to "/", not to an empty path. Once the path is no longer than the
    // analysed one the search ends, and the root is shown.
    while (!da && p.size() > pfad_.size()) {
      p.resize(p.rfind('/') > 0 ? p.rfind('/') : 1);
      da = baum_->baum.suchen(p);
    }
    verlauf_.neuerBaum(&baum_->baum, da.value_or(0));
    // Both are kept by node numbers of the old tree, which mean nothing in the new one.
    neuGelesen_.clear();
    dateienSpeicher_.clear();
  } else {
    // The new walk replaces what lies below the directory; everything else
    // keeps its place, and the way back what is still there.
    baum.leeren(knoten);
    const Verzeichnisbaum& n = neu->baum;
    // The new walk's root is this directory, so its own files are entered here by hand; the
    // builder below starts with the children, at depth 1.
    baum.eigeneDateien(knoten, n.eigeneGroesse(0), n.dateien(0));
    Baumaufbau aufbau(baum, knoten);
    struct Stufe {
      Verzeichnisbaum::Index kind;
      int tiefe;
    };
    std::vector<Stufe> stapel;
    // Just the first child is put on the stack; its siblings follow one after another, each pushed
    // when the one before it is handled.
    for (Verzeichnisbaum::Index c = n.erstesKind(0); c != Verzeichnisbaum::kKein; c = n.naechstesGeschwister(c)) {
      stapel.push_back({c, 1});
      break;
    }
    // Depth first, in the new walk's order.
    while (!stapel.empty()) {
      const Stufe s = stapel.back();
      stapel.pop_back();
      const Verzeichnisbaum::Index neuer = aufbau.verzeichnis(s.tiefe, n.name(s.kind), n.merkmale(s.kind));
      if (neuer != Verzeichnisbaum::kKein) {
        baum.eigeneDateien(neuer, n.eigeneGroesse(s.kind), n.dateien(s.kind));
        // The sibling goes on the stack before the child, so the child comes off first and the
        // builder gets its directories depth first. For A with A1 below it and B beside it the
        // order is A, A1, B. No more than one waiting sibling per level is on the stack.
        const Verzeichnisbaum::Index bruder = n.naechstesGeschwister(s.kind);
        if (bruder != Verzeichnisbaum::kKein) stapel.push_back({bruder, s.tiefe});
        const Verzeichnisbaum::Index kind = n.erstesKind(s.kind);
        if (kind != Verzeichnisbaum::kKein) stapel.push_back({kind, s.tiefe + 1});
      } else if (const Verzeichnisbaum::Index bruder = n.naechstesGeschwister(s.kind); bruder != Verzeichnisbaum::kKein) {
        // A directory the builder refused is left out with what lies below it, but its siblings
        // still have their turn.
        stapel.push_back({bruder, s.tiefe});
      }
    }
    // The totals have to be made anew before gesamt(0) is read, and the way through the tree
    // checked before gezeigtGeaendert() asks for the shown directory.
    baum.fertig();
    verlauf_.nachNeuemLauf();
    gesamt_ = baum.gesamt(0);
    // Whose largest files no longer hold: below and above the directory.
    for (auto it = dateienSpeicher_.begin(); it != dateienSpeicher_.end();)
      it = baum.darunter(it->first, knoten) || baum.darunter(knoten, it->first) ? dateienSpeicher_.erase(it) : ++it;
    // From now on the library's first list no longer matches the tree, so gezeigtGeaendert()
    // builds the root's view from the tree too, and dateienZeigen() stops using the first walk's
    // lists above and below this node.
    neuGelesen_.push_back(knoten);
    // The new walk's list for its own root is up to date and goes straight into the store. Its
    // nodes belong to `n`, so the paths must be made with that tree.
    if (auto liste = neu->groesste.unter(0)) dateienSpeicher_[knoten] = AlsFundliste(n, *liste);
  }
  analysiertUm_ = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  gezeigtGeaendert();
}

// Looks in the store alone and reads nothing. The reference holds until the entry is erased, as a
// new reading may do.
const std::vector<Dateisatz>& frmGrafik::groessteDateien() const {
  const auto it = dateienSpeicher_.find(verlauf_.aktuell());
  return it == dateienSpeicher_.end() ? keineDateien_ : it->second;
}

// Fills the list of largest files from the first source that has it: the store, then the lists
// kept by the first walk, then a new walk of the directory. In the last case it returns with an
// empty list and is called again when the walk is over.
void frmGrafik::dateienZeigen() {
  if (!baum_) return;
  const Verzeichnisbaum::Index k = verlauf_.aktuell();
  if (dateienSpeicher_.find(k) == dateienSpeicher_.end()) {
    bool gilt = true;
    for (Verzeichnisbaum::Index r : neuGelesen_)
      if (baum_->baum.darunter(k, r) || baum_->baum.darunter(r, k)) gilt = false;
    std::optional<std::vector<GrosseDatei>> liste;
    // No answer here is different from an empty list: it means that the kept files cannot settle
    // what the largest ones below this directory are.
    if (gilt) liste = baum_->groesste.unter(k);
    if (liste) {
      dateienSpeicher_[k] = AlsFundliste(baum_->baum, *liste);
    } else if (!veraltet_) {
      // Not kept by the first walk: the directory's files are read once more.
      dateienModell_->setzen({});
      const std::string pfad = baum_->baum.pfad(k);
      nebenlauf(pfad, Analyseauftrag::kBaum, QStringLiteral("Größte Dateien: ") + alsText(pfad),
                [this, k](Analyseauftrag& lauf) {
                  std::unique_ptr<Analysebaum> neu = lauf.baumNehmen();
                  if (!neu) return;
                  if (auto l = neu->groesste.unter(0)) dateienSpeicher_[k] = AlsFundliste(neu->baum, *l);
                  // The user may have gone elsewhere during the walk. The list is then just kept
                  // in the store and used when that directory's files are asked for again.
                  if (verlauf_.aktuell() == k && ansicht_ == kDateien) dateienZeigen();
                });
      return;
    }
  }
  // For a vanished directory without a stored list this shows an empty one.
  dateienModell_->setzen(groessteDateien());
  if (dateienModell_->rowCount() > 0) dateienListe_->setCurrentIndex(dateienModell_->index(0, 0));
  statusSchreiben();
}

bool frmGrafik::alsFundliste(std::vector<Dateisatz> saetze, const QString& titel, bool voll) {
  frmTabelle* f = NeueListeMit(3, [&](frmTabelle& liste) {
    liste.setWindowTitle(titel);
    liste.modell().anhaengen(std::move(saetze));
  });
  // The message follows once the list is open, and is left out when no window could be made.
  if (f && voll) Meldung(ListeVollText(), MeldungSymbol::Information);
  return f != nullptr;
}

// Opens the largest files of the shown directory as a result list. When they are not known yet,
// the file view is made to fetch them, and the list opens after the walk; true then means that it
// is on its way.
bool frmGrafik::groessteAlsFundliste() {
  if (!baum_) return false;
  const Verzeichnisbaum::Index k = verlauf_.aktuell();
  const QString titel = QStringLiteral("Suchergebnis: Größte Dateien unter ") + alsText(baum_->baum.pfad(k));
  if (dateienSpeicher_.find(k) == dateienSpeicher_.end()) {
    // Known once the view has them (maybe after a walk): the list comes then.
    const bool warten = ansicht_ != kDateien || job_ == nullptr;
    if (ansicht_ != kDateien) ansichtSetzen(kDateien);
    else dateienZeigen();
    if (dateienSpeicher_.find(k) == dateienSpeicher_.end()) {
      if (!warten || !job_) return false;
      connect(job_, &Auftrag::fertig, this, [this, k, titel] {
        // The run's own finish handler stores the list during the same signal. The zero timer puts
        // the opening after all handlers of that signal; after a cancelled walk the store has no
        // entry and no list opens. Node and title are those from the time of the request.
        QTimer::singleShot(0, this, [this, k, titel] {
          const auto it = dateienSpeicher_.find(k);
          if (it != dateienSpeicher_.end()) alsFundliste(it->second, titel, false);
        });
      });
      return true;
    }
  }
  return alsFundliste(dateienSpeicher_[k], titel, false);
}

// Takes the directory chosen in the view, or the shown one when there is no choice or the chosen
// one was not entered. Unlike neuEinlesen() it does not climb to a parent when the directory is
// gone, since a list of other files would be opened.
bool frmGrafik::alleAlsFundliste() {
  if (!baum_) return false;
  Verzeichnisbaum::Index k = gewaehlt();
  if (k == Verzeichnisbaum::kKein) k = verlauf_.aktuell();
  if (baum_->baum.merkmale(k) & Verzeichnisbaum::kNichtBetreten) k = verlauf_.aktuell();
  const std::string pfad = baum_->baum.pfad(k);
  const QString pfadText = alsText(pfad);
  if (!verzeichnisDa(pfad)) {
    Fehlermeldung(QStringLiteral("Das Verzeichnis %1 gibt es nicht mehr.").arg(pfadText));
    return false;
  }
  // The files as they are now: a walk of that directory alone.
  return nebenlauf(pfad, Analyseauftrag::kAlleDateien, QStringLiteral("Dateien von ") + pfadText,
                   [this, pfadText](Analyseauftrag& lauf) {
                     // Read in a statement of its own, because the order in which a call's
                     // arguments are evaluated is not fixed and dateienNehmen() empties the run.
                     const bool voll = lauf.voll();
                     alsFundliste(lauf.dateienNehmen(), QStringLiteral("Suchergebnis: Alle Dateien unter ") + pfadText,
                                  voll);
                   });
}

void frmGrafik::ansichtWechseln(bool tabelle) { ansichtSetzen(tabelle ? kTabelle : kGrafik); }

void frmGrafik::ansichtSetzen(Ansicht a) {
  // Set first: dateienZeigen() and statusSchreiben() below decide by it.
  ansicht_ = a;
  {
    const QSignalBlocker b1(tbtnListe_), b2(tbtnKacheln_), b3(tbtnDateien_);
    tbtnListe_->setChecked(a == kTabelle);
    tbtnKacheln_->setChecked(a == kKacheln);
    tbtnDateien_->setChecked(a == kDateien);
  }
  // The button shows the view it leads to.
  tbtnListe_->setIcon(QIcon(Programmbild(a == kTabelle ? QStringLiteral("grafik") : QStringLiteral("liste"))));
  if (a == kTabelle) modell_->neuGelesen();
  if (a == kDateien) dateienZeigen();
  QWidget* zeigen = a == kTabelle ? static_cast<QWidget*>(liste_)
                    : a == kKacheln ? static_cast<QWidget*>(kacheln_)
                    : a == kDateien ? static_cast<QWidget*>(dateienListe_)
                                    : static_cast<QWidget*>(grafik_);
  // The others are hidden before the new one is shown, so that two views do not share the column's
  // height for a moment.
  for (QWidget* w : {static_cast<QWidget*>(grafik_), static_cast<QWidget*>(liste_), static_cast<QWidget*>(kacheln_),
                     static_cast<QWidget*>(dateienListe_)})
    if (w != zeigen) w->hide();
  zeigen->show();
  zeigen->setFocus();
  statusSchreiben();
}

void frmGrafik::zwischenablage() {
  Sanduhr sanduhr;
  QClipboard* ablage = QApplication::clipboard();
  if (!ablage) return;
  if (ansicht_ == kGrafik) {
    // The chart is shown: its picture.
    ablage->setPixmap(grafik_->bild());
    return;
  }
  if (ansicht_ == kKacheln) {
    ablage->setPixmap(kacheln_->grab());
    return;
  }
  if (ansicht_ == kDateien) {
    // The largest files: path, size in KB and date, one per line.
    QString text = QStringLiteral("Datei\tGröße in KB\tGeändert");
    // Each record starts with its line break, so the text ends without an empty line.
    for (const Dateisatz& d : groessteDateien())
      text += QStringLiteral("\r\n") + alsText(d.vollerPfad()) + QLatin1Char('\t') +
              QString::number(KilobyteGanz(d.Groesse)) + QLatin1Char('\t') + QString::fromStdString(d.Datum) +
              QLatin1Char(' ') + QString::fromStdString(d.Uhrzeit);
    ablage->clear();
    ablage->setText(text);
    return;
  }
  const std::optional<std::string> text = Zwischenablagetext(ergebnis_, gezeigterPfad());
  if (!text) {
    // The arrow is laid over the hourglass while the message waits for an answer and taken off
    // again before the hourglass itself ends; Qt keeps these cursors as a stack.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    Fehlermeldung(QStringLiteral("Text zu groß zum Export!"));
    QApplication::restoreOverrideCursor();
    return;
  }
  ablage->clear();
  ablage->setText(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
}

bool frmGrafik::eventFilter(QObject* o, QEvent* e) {
  // Enter on a row of the table opens its directory.
  if (o == liste_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && liste_->currentIndex().isValid()) {
      zeileOeffnen(liste_->currentIndex().row());
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

// Inside the MDI area the sub-window has to be closed, since it owns this widget; closing the
// widget alone would leave its frame.
void frmGrafik::schliessen() {
  if (auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sw->close();
  else
    close();
}

void frmGrafik::schliessenAbschliessen() {
  // Closing can be reported more than once; the slot, the column widths and the status pane are
  // handled just the first time. The destructor reads the same flag.
  if (geschlossen_) return;
  geschlossen_ = true;
  SpaltenbreitenSpeichern(liste_, QStringLiteral("Verzeichnisse"));
  if (Analysefenster().fenster(slot_) == this) Analysefenster().freigeben(slot_);
  // The last child window takes its figure with it.
  if (Hauptfenster* haupt = hauptfenster(); haupt && haupt->mdiBereich()) {
    // The pane is emptied only when no other visible child window is left, as it may show that
    // window's figure.
    bool andere = false;
    for (QMdiSubWindow* sw : haupt->mdiBereich()->subWindowList())
      if (sw != parentWidget() && sw->widget() && sw->widget() != this && sw->isVisible()) andere = true;
    if (!andere) haupt->StatusSumme(QString());
  }
}

void frmGrafik::closeEvent(QCloseEvent* e) {
  schliessenAbschliessen();
  e->accept();
  UnterfensterMitschliessen(this);
}

void frmGrafik::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A window is shown again after being hidden, for instance; the activation handler below must be
  // connected just once.
  if (gezeigt_) return;
  gezeigt_ = true;
  auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget());
  Hauptfenster* haupt = hauptfenster();
  if (!sw || !haupt) return;
  // While an analysis window is active there is no list to save.
  QAction* speichern = haupt->menuEintrag(QStringLiteral("MnuSpeichernUnter"));
  if (speichern) speichern->setEnabled(false);
  // The status pane tells this window's figure (of the directory shown),
  // not the last list's.
  haupt->StatusSumme(QString::fromStdString(Verzeichnissumme(ergebnis_)));
  if (QMdiArea* mdi = sw->mdiArea())
    connect(mdi, &QMdiArea::subWindowActivated, this, [this, sw, speichern](QMdiSubWindow* aktiv) {
      // The signal comes for whichever window is activated, and with null when none is.
      if (aktiv != sw) return;
      if (speichern) speichern->setEnabled(false);
      if (Hauptfenster* h = hauptfenster()) h->StatusSumme(QString::fromStdString(Verzeichnissumme(ergebnis_)));
    });
}

void frmGrafik::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The views share the content's place under the path line.
  KindfensterAnordnen(this, leiste_, tbtnBeenden_, background_, {inhalt_});
}

// Returns a window that is still hidden while its walk runs; analyseBeendet() shows it, or closes
// it after a cancel. Null means that no walk was started, and nothing is left for the caller to
// delete.
QWidget* NeuesAnalysefenster(int slot, int art, const Analyseanfrage& anfrage) {
  auto* f = new frmGrafik(slot, art);
  if (!f->analysieren(anfrage)) {
    // An analysis that did not start closes its window as on any close.
    f->close();
    delete f;
    return nullptr;
  }
  return f;
}

}  // namespace dust
