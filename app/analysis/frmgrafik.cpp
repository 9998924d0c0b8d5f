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
#include <algorithm>
#include <cmath>

#include "app/analysis/analyseauftrag.h"
#include "app/analysis/frmsuchanalyse.h"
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

Testhaken<DustdirLader>& lader() {
  static Testhaken<DustdirLader> l;
  return l;
}

QString alsText(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

void setzeDustdirLader(DustdirLader l) { lader().setzen(std::move(l)); }

// ------------------------------------------------------------------ table

class Verzeichnismodell : public QAbstractTableModel {
 public:
  Verzeichnismodell(const std::vector<Verzeichnisgroesse>& daten, QObject* parent)
      : QAbstractTableModel(parent), daten_(daten) {}

  // `namen`: the display names of the entries, as the chart shows them.
  void setzen(const QString& analysiert, const QStringList& namen) {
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
  return std::max(18, QFontMetrics(c->font()).height() + 8);
}
}  // namespace

Balkendiagramm::Balkendiagramm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Grafik"));
  setFocusPolicy(Qt::StrongFocus);
  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->legend()->hide();
  chart_->setMargins(QMargins(4, 4, 12, 4));
  QFont titelschrift = chart_->titleFont();
  titelschrift.setBold(true);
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
  serie->attachAxis(namen);
  serie->attachAxis(werte);
  // The exact value of a bar under the mouse.
  connect(satz, &QBarSet::hovered, this, [this](bool ueber, int index) {
    const int k = erster() + (sichtbar_ - 1 - index);  // bars count from the bottom
    if (!ueber || k < 0 || k >= werte_.size()) {
      QToolTip::hideText();
      return;
    }
    QToolTip::showText(QCursor::pos(), namen_[k] + QStringLiteral(": ") + deutsch().toString(werte_[k], 'f', 1) +
                                           QStringLiteral(" KB"));
  });

  ansicht_ = new QChartView(chart_, this);
  ansicht_->setObjectName(QStringLiteral("GrafikAnsicht"));
  ansicht_->setRenderHint(QPainter::Antialiasing);
  ansicht_->setFrameShape(QFrame::NoFrame);
  ansicht_->setFocusPolicy(Qt::NoFocus);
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

void Balkendiagramm::setzen(const QString& titel, const QStringList& namen, const QList<qreal>& werte) {
  chart_->setTitle(titel);
  // Category labels must be unique and short enough to leave room for the
  // bars; the full name stays in namen_ for the tool-tip.
  namen_ = namen;
  werte_ = werte;
  qreal hoechster = 0;
  for (qreal w : werte_) hoechster = std::max(hoechster, w);
  auto* werteAchse = qobject_cast<QValueAxis*>(chart_->axes(Qt::Horizontal).value(0));
  werteAchse->setRange(0, hoechster > 0 ? hoechster * 1.04 : 1);
  if (hoechster > 0) werteAchse->applyNiceNumbers();
  // Below a few KB the ticks are fractions: whole numbers would read "0 0 0 0".
  const double schritt = (werteAchse->max() - werteAchse->min()) / std::max(1, werteAchse->tickCount() - 1);
  const int stellen = schritt > 0 && schritt < 1 ? std::min(6, int(std::ceil(-std::log10(schritt) - 1e-9))) : 0;
  werteAchse->setLabelFormat(QStringLiteral("%.") + QString::number(stellen) + QLatin1Char('f'));
  leiste_->setValue(0);
  aufteilen();
}

int Balkendiagramm::erster() const { return leiste_->isVisible() || leiste_->maximum() > 0 ? leiste_->value() : 0; }

void Balkendiagramm::aufteilen() {
  // Room for the title, the value axis and the margins; the rest in rows.
  const int frei = ansicht_->height() - QFontMetrics(chart_->titleFont()).height() -
                   2 * QFontMetrics(chart_->font()).height() - 48;
  sichtbar_ = std::max(1, frei / zeilenhoehe(chart_));
  const int n = static_cast<int>(werte_.size());
  const QSignalBlocker halt(leiste_);
  leiste_->setRange(0, std::max(0, n - sichtbar_));
  leiste_->setPageStep(sichtbar_);
  leiste_->setSingleStep(1);
  leiste_->setVisible(n > sichtbar_);
  zeigen();
}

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
}

QStringList Balkendiagramm::gezeigteNamen() const {
  const int anfang = erster();
  return namen_.mid(anfang, std::min(sichtbar_, static_cast<int>(namen_.size()) - anfang));
}

QList<qreal> Balkendiagramm::gezeigteWerte() const {
  const int anfang = erster();
  return werte_.mid(anfang, std::min(sichtbar_, static_cast<int>(werte_.size()) - anfang));
}

QPixmap Balkendiagramm::bild() const { return ansicht_->grab(); }

void Balkendiagramm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  aufteilen();
}

void Balkendiagramm::wheelEvent(QWheelEvent* e) {
  const int stufen = e->angleDelta().y() / 120;
  if (stufen != 0) leiste_->setValue(leiste_->value() - 3 * stufen);
  e->accept();
}

bool Balkendiagramm::eventFilter(QObject* o, QEvent* e) {
  if (o == ansicht_->viewport() && e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void Balkendiagramm::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Down: leiste_->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Up: leiste_->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_PageDown: leiste_->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_PageUp: leiste_->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_Home: leiste_->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: leiste_->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}

// ----------------------------------------------------------------- window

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
  tbtnClipboard_ = Leistenknopf(toolbar, "TBtnClipboard", QStringLiteral("zwischenablage"),
                         QStringLiteral("Kopiert die Analyse in die Zwischenablage"));
  tbtnDrucken_ = Leistenknopf(toolbar, "TBtnDrucken", QStringLiteral("drucken"), QStringLiteral("Drucken"));
  // The analysis is not printed: the button is there but not offered.
  tbtnDrucken_->setEnabled(false);
  tbtnBeenden_ = Leistenknopf(toolbar, "TBtnBeenden", QStringLiteral("schliessen"),
                       QStringLiteral("Schließt das aktuelle Fenster"));
  LeistenknoepfeReihen({tbtnListe_, tbtnClipboard_, tbtnDrucken_});
  Leistentaste(this, tbtnListe_, QKeySequence(Qt::CTRL | Qt::Key_T));
  Leistentaste(this, tbtnClipboard_, QKeySequence(Qt::CTRL | Qt::Key_C));
  Leistentaste(this, tbtnBeenden_, QKeySequence(Qt::CTRL | Qt::Key_W));

  background_ = new QFrame(this);
  background_->setObjectName(QStringLiteral("Background"));
  background_->setFrameShape(QFrame::StyledPanel);
  background_->setFrameShadow(QFrame::Raised);
  grafik_ = new Balkendiagramm(background_);

  liste_ = new QTableView(background_);
  liste_->setObjectName(QStringLiteral("Liste"));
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
  liste_->verticalHeader()->setDefaultSectionSize(liste_->fontMetrics().height() + 6);
  SpaltenbreitenLaden(liste_, QStringLiteral("Verzeichnisse"));
  // As in the result list: without a width of the user's, the directory
  // column takes the room the size column leaves (its title holds the path).
  if (liste_->columnWidth(0) == twipsZuPixelX(2000)) SpalteFuellen(liste_, 0, 2000);
  liste_->hide();  // the chart is shown first

  connect(tbtnListe_, &QToolButton::toggled, this, [this](bool an) { ansichtWechseln(an); });
  connect(tbtnClipboard_, &QToolButton::clicked, this, [this] { zwischenablage(); });
  connect(tbtnBeenden_, &QToolButton::clicked, this, [this] { schliessen(); });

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

struct frmGrafik::Lauf {
  std::unique_ptr<Analyseauftrag> auftrag;
  std::shared_ptr<Anzeige> pfad, zahl;
};

bool frmGrafik::analysieren(const Analyseanfrage& anfrage) {
  pfad_ = anfrage.pfad;
  const int sortierung = anfrage.sortierung;
  const uint64_t minimum = anfrage.minimum;
  const QString pfadText = alsText(pfad_);
  setWindowTitle(QStringLiteral("Analysiert: ") + pfadText);

  std::string fehler;
  const DustdirFunktionen* fn = lader() ? (*lader())(fehler) : dustdirLaden(fehler);
  if (!fn || !fn->GetDirs) {
    // The hourglass of the dialog's "&Ok" ends before the message.
    Anfragedialog::sanduhrBeenden();
    if (fehler.empty()) fehler = "Die Bibliothek 'libdustdir.so' konnte nicht geladen werden.";
    Fehlermeldung(QString::fromStdString(fehler));
    return false;
  }
  if (EinLaufAktiv()) return false;

  auto* status = new frmStatusSuchen(hauptfensterWidget());
  status_ = status;
  lauf_ = std::make_shared<Lauf>();
  lauf_->pfad = status->EDPfadTeilen();
  lauf_->zahl = status->EDCountTeilen();
  lauf_->auftrag = std::make_unique<Analyseauftrag>(*fn, pfad_, *lauf_->pfad, *lauf_->zahl);
  status->SSText()->setText(QStringLiteral("Verzeichnis Nr.:"));
  status->setWindowTitle(QStringLiteral("Analysiere: ") + pfadText);

  // The collector walks on the job's thread (and its own pool); the window
  // thread serves the windows meanwhile. Not a child: it may outlive this.
  auto* job = new Auftrag();
  job_ = job;
  connect(job, &Auftrag::fertig, this, [this, sortierung, minimum] { analyseBeendet(sortierung, minimum); });
  job->beimAbbruch([lauf = lauf_] { lauf->auftrag->abbrechen(); });
  if (!job->starten([lauf = lauf_](Auftrag&) { lauf->auftrag->ausfuehren(); })) {
    delete job;
    status->schliessenDurchProgramm();
    delete status;
    return false;
  }
  setProperty(kFuelltSichNoch, true);
  status->show();
  status->raise();
  // The run is going: the hourglass of the dialog's "&Ok" ends (the dialog
  // itself goes when the command returns).
  Anfragedialog::sanduhrBeenden();
  return true;
}

void frmGrafik::analyseBeendet(int sortierung, uint64_t minimum) {
  if (status_) {
    status_->spiegeln();
    status_->schliessenDurchProgramm();
    delete status_.data();
  }
  job_->deleteLater();
  job_ = nullptr;
  setProperty(kFuelltSichNoch, false);
  std::shared_ptr<Lauf> lauf = std::move(lauf_);
  // Cancelled: no window without a result.
  if (lauf->auftrag->abgebrochen()) {
    schliessen();
    return;
  }
  ergebnis_ = Filtern(lauf->auftrag->eintraegeNehmen(), pfad_, minimum);
  Sortieren(ergebnis_, sortierung);
  gesamt_ = lauf->auftrag->gesamt();
  ergebnisZeigen();
  // The window comes up filled, in the place the area has now.
  if (auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    KindfensterZeigen(sw, size());
  } else {
    show();
  }
}

void frmGrafik::ergebnisZeigen() {
  const int tiefe = Beschriftungstiefe(pfad_);
  const QString pfadText = alsText(pfad_);
  QStringList namen;
  QList<qreal> werte;
  namen.reserve(static_cast<qsizetype>(ergebnis_.size()));
  werte.reserve(static_cast<qsizetype>(ergebnis_.size()));
  for (const Verzeichnisgroesse& e : ergebnis_) {
    namen << alsText(Anzeigename(e.pfad, tiefe));
    werte << static_cast<qreal>(e.groesse) / 1024.0;
  }
  grafik_->setzen(pfadText + QStringLiteral(" (in KB)"), namen, werte);
  modell_->setzen(pfadText, namen);
}

void frmGrafik::ansichtWechseln(bool tabelle) {
  // The button shows the view it leads to.
  tbtnListe_->setIcon(QIcon(Programmbild(tabelle ? QStringLiteral("grafik") : QStringLiteral("liste"))));
  if (tabelle) {
    modell_->neuGelesen();
    liste_->show();
    grafik_->hide();
    liste_->setFocus();
  } else {
    grafik_->show();
    liste_->hide();
    grafik_->setFocus();
  }
}

void frmGrafik::zwischenablage() {
  Sanduhr sanduhr;
  QClipboard* ablage = QApplication::clipboard();
  if (!ablage) return;
  if (!tbtnListe_->isChecked()) {
    // The chart is shown: its picture.
    ablage->setPixmap(grafik_->bild());
    return;
  }
  const std::optional<std::string> text = Zwischenablagetext(ergebnis_, pfad_);
  if (!text) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    Fehlermeldung(QStringLiteral("Text zu groß zum Export!"));
    QApplication::restoreOverrideCursor();
    return;
  }
  ablage->clear();
  ablage->setText(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
}

void frmGrafik::schliessen() {
  if (auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sw->close();
  else
    close();
}

void frmGrafik::schliessenAbschliessen() {
  if (geschlossen_) return;
  geschlossen_ = true;
  SpaltenbreitenSpeichern(liste_, QStringLiteral("Verzeichnisse"));
  if (Analysefenster().fenster(slot_) == this) Analysefenster().freigeben(slot_);
  // The last child window takes its figure with it.
  if (Hauptfenster* haupt = hauptfenster(); haupt && haupt->mdiBereich()) {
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
  if (gezeigt_) return;
  gezeigt_ = true;
  auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget());
  Hauptfenster* haupt = hauptfenster();
  if (!sw || !haupt) return;
  // While an analysis window is active there is no list to save.
  QAction* speichern = haupt->menuEintrag(QStringLiteral("MnuSpeichernUnter"));
  if (speichern) speichern->setEnabled(false);
  // The status pane tells this window's figure, not the last list's.
  const QString summe = QString::fromStdString(Verzeichnissumme(ergebnis_));
  haupt->StatusSumme(summe);
  if (QMdiArea* mdi = sw->mdiArea())
    connect(mdi, &QMdiArea::subWindowActivated, this, [sw, speichern, summe](QMdiSubWindow* aktiv) {
      if (aktiv != sw) return;
      if (speichern) speichern->setEnabled(false);
      if (Hauptfenster* h = hauptfenster()) h->StatusSumme(summe);
    });
}

void frmGrafik::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The table takes the chart's size.
  KindfensterAnordnen(this, leiste_, tbtnBeenden_, background_, {grafik_, liste_});
}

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
