// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/frmtabelle.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <numeric>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "app/lists/fundlistenmodell.h"
#include "app/lists/gruppen.h"
#include "app/lists/listendatei.h"
#include "app/lists/loeschen.h"
#include "app/lists/textexport.h"
#include "app/common/einstellungen.h"
#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"
#include "app/common/kindfenster.h"
#include "app/lists/listenschrift.h"
#include "app/common/profildatei.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"
#include "app/viewer/frmviewer.h"

namespace dust {

namespace {

Druckvorschau& druckvorschau() {
  static Druckvorschau v;
  return v;
}
constexpr int kVorgabeSpaltenbreite = 2000;
}  // namespace

void setzeDruckvorschau(Druckvorschau vorschau) { druckvorschau() = std::move(vorschau); }

struct frmTabelle::Impl {
  int slot = 0, art = 0;
  QString datei;
  bool beschaeftigt = false;
  QPointer<QObject> lauf;
  bool geschlossen = false;
  // The sorted column (-1: the found order). Kept here, not read from the
  // header, which flips its indicator on a click by itself.
  int sortierspalte = -1;
  bool absteigend = false;
  FundlistenModell* modell = nullptr;
  Kindfensterleiste leiste;
  QFrame* background = nullptr;
  QTableView* liste = nullptr;
  QToolButton* tbtnDrucken = nullptr;
  QToolButton* tbtnLoeschen = nullptr;
  QToolButton* tbtnAnzeigen = nullptr;
  QToolButton* tbtnSpeichern = nullptr;
  QToolButton* tbtnBeenden = nullptr;
  QPushButton* btnDateiSpeichern = nullptr;
};

namespace {

bool dateiVorhanden(const std::string& pfad) {
  struct stat st {};
  return !pfad.empty() && ::stat(pfad.c_str(), &st) == 0;
}

}  // namespace

std::array<int, kTabellenSpalten> Spaltenbreiten() {
  // One read of the file for all columns: a remembered width, else "Breite", else 2000.
  const profil::Auszug a = profil::lesen(einstellungsdatei(), {QStringLiteral("Tabelle"), QStringLiteral("Tabellen")});
  std::array<int, kTabellenSpalten> breiten{};
  for (int spalte = 0; spalte < kTabellenSpalten; ++spalte) {
    const QString i = QString::number(spalte);
    const QString breite =
        a.wert(QStringLiteral("Tabelle"), QStringLiteral("Breite") + i).value_or(QString::number(kVorgabeSpaltenbreite));
    breiten[size_t(spalte)] = int(std::clamp<long>(
        IniZahlAusText(a.wert(QStringLiteral("Tabellen"), QStringLiteral("Tabelle") + i).value_or(breite)), -20000000,
        20000000));
  }
  return breiten;
}

QString Statussumme(std::size_t anzahl, uint64_t summe, Listenart art) {
  const QString was = art == Listenart::Verzeichnisse    ? QStringLiteral(" Verzeichnisse mit ")
                      : art == Listenart::Verknuepfungen ? QStringLiteral(" Verknüpfungen mit ")
                      : art == Listenart::Gemischt       ? QStringLiteral(" Einträge mit ")
                                                         : QStringLiteral(" Dateien mit ");
  return mitVorzeichen(qint64(anzahl)) + was + QStringLiteral("Summe: ") +
         QString::number(KilobyteGerundet(summe)) + QStringLiteral(" KB");
}

frmTabelle::frmTabelle(int slot, int art, QWidget* parent) : QWidget(parent), d(new Impl) {
  d->slot = slot;
  d->art = art;
  setObjectName(QStringLiteral("frmTabelle"));
  setAttribute(Qt::WA_DeleteOnClose, false);  // the MDI sub-window owns and deletes it
  // The registry slot as the window's tag text.
  setProperty("Tag", mitVorzeichen(slot));

  // Toolbar strip with the main window's background picture.
  d->leiste = KindfensterleisteAnlegen(this);
  QWidget* toolbar = d->leiste.toolbar;

  d->tbtnDrucken = Leistenknopf(toolbar, "TBtnDrucken", QStringLiteral("drucken"),
                         QStringLiteral("Schaltet in die Druckvorschau um"));
  d->tbtnLoeschen = Leistenknopf(toolbar, "TBtnLoeschen", QStringLiteral("loeschen"),
                          QStringLiteral("Löscht alle Dateien in der Suchliste"));
  d->tbtnAnzeigen = Leistenknopf(toolbar, "TBtnAnzeigen", QStringLiteral("anzeigen"),
                          QStringLiteral("Zeigt die markierte Datei an"));
  d->tbtnSpeichern = Leistenknopf(toolbar, "TBtnSpeichern", QStringLiteral("textdatei"),
                           QStringLiteral("Speichert die Suchliste in einer Text-Datei"));
  d->tbtnBeenden = Leistenknopf(toolbar, "TBtnBeenden", QStringLiteral("schliessen"),
                         QStringLiteral("Schließt das aktuelle Fenster"));
  LeistenknoepfeReihen({d->tbtnDrucken, d->tbtnLoeschen, d->tbtnAnzeigen, d->tbtnSpeichern});
  // The other buttons' commands are in the "&Bearbeiten" menu; closing has its key here.
  Leistentaste(this, d->tbtnBeenden, QKeySequence(Qt::CTRL | Qt::Key_W));

  d->btnDateiSpeichern = new QPushButton(this);
  d->btnDateiSpeichern->setObjectName(QStringLiteral("BtnDateiSpeichern"));
  d->btnDateiSpeichern->setVisible(false);

  // The grid inside its panel.
  d->background = new QFrame(this);
  d->background->setObjectName(QStringLiteral("Background"));
  d->background->setFrameShape(QFrame::StyledPanel);
  d->background->setFrameShadow(QFrame::Raised);
  d->liste = new QTableView(d->background);
  d->liste->setObjectName(QStringLiteral("Liste"));
  d->modell = new FundlistenModell(this);
  d->modell->setzePalette(d->liste->palette());
  d->liste->setModel(d->modell);
  d->liste->setSelectionBehavior(QAbstractItemView::SelectRows);
  d->liste->setSelectionMode(QAbstractItemView::ExtendedSelection);
  d->liste->setEditTriggers(QAbstractItemView::NoEditTriggers);
  d->liste->setWordWrap(false);
  d->liste->setTextElideMode(Qt::ElideMiddle);
  d->liste->setCornerButtonEnabled(false);
  d->liste->verticalHeader()->setVisible(false);
  d->liste->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  d->liste->horizontalHeader()->setHighlightSections(false);
  d->liste->horizontalHeader()->setStretchLastSection(false);
  // A click on a column title sorts; the indicator shows by what.
  d->liste->horizontalHeader()->setSectionsClickable(true);
  d->liste->horizontalHeader()->setSortIndicatorShown(true);
  d->liste->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Records appended to the list come in their found order.
  connect(d->modell, &QAbstractItemModel::rowsInserted, this, [this] {
    d->sortierspalte = -1;
    d->absteigend = false;
    d->liste->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  });
  // A duplicate list's group column: its remembered width, else a narrow one.
  connect(d->modell, &QAbstractItemModel::columnsInserted, this, [this] {
    const profil::Auszug a = profil::lesen(einstellungsdatei(), {QStringLiteral("Tabellen")});
    const QString schluessel = QStringLiteral("Tabelle") + QString::number(kGruppenspalte);
    SpaltenbreiteSetzen(d->liste, kGruppenspalte,
                        int(std::clamp<long>(IniZahlAusText(a.wert(QStringLiteral("Tabellen"), schluessel)
                                                                .value_or(QStringLiteral("900"))),
                                             0, 20000000)));
  });
  connect(d->liste->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int spalte) { nachSpalteSortieren(spalte); });
  // Right clicks are taken by the event filter; the menu key arrives as a context-menu event.
  d->liste->setContextMenuPolicy(Qt::DefaultContextMenu);
  d->liste->viewport()->installEventFilter(this);
  d->liste->installEventFilter(this);

  // Column set-up: the list font, then the widths.
  ListenschriftSetzen(d->liste);
  const std::array<int, kTabellenSpalten> breiten = Spaltenbreiten();
  for (int i = 0; i < kTabellenSpalten; ++i) SpaltenbreiteSetzen(d->liste, i, breiten[size_t(i)]);
  // 2000 twips hold a short DOS path, not a Linux one: unless the user gave
  // "Name" a width of his own, it takes the room the other columns leave.
  if (twipsZuPixelX(breiten[1]) == twipsZuPixelX(kVorgabeSpaltenbreite))
    SpalteFuellen(d->liste, 1, kVorgabeSpaltenbreite);

  connect(d->tbtnDrucken, &QToolButton::clicked, this, [this] {
    if (druckvorschau()) druckvorschau()(this);
  });
  connect(d->tbtnLoeschen, &QToolButton::clicked, this, [this] { Loeschlauf(*this); });
  connect(d->tbtnSpeichern, &QToolButton::clicked, this, [this] { TextExport(*this); });
  connect(d->tbtnBeenden, &QToolButton::clicked, this, [this] { schliessen(); });
  connect(d->btnDateiSpeichern, &QPushButton::clicked, this, [this] {
    if (!d->datei.isEmpty()) ListeSpeichern(*this, d->datei);
  });
  connect(d->tbtnAnzeigen, &QToolButton::clicked, this, [this] {
    const int zeile = aktuelleZeile();
    if (zeile < 0 || size_t(zeile) >= Fundliste().size()) return;
    // The exact bytes of the path: a name is never rebuilt from its shown text.
    const std::string pfad = Fundliste()[size_t(zeile)].vollerPfad();
    if (!dateiVorhanden(pfad)) return;
    if (ViewerVorhanden()) DateiAnzeigen(QByteArray::fromStdString(pfad), hauptfensterWidget());
  });
  connect(d->liste, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) d->tbtnAnzeigen->click();
  });

  resize(twipsZuPixelX(9000), twipsZuPixelY(4000));
}

frmTabelle::~frmTabelle() {
  // A window destroyed without its close (e.g. with the main window) still frees its slot.
  if (!d->geschlossen && Listenfenster().fenster(d->slot) == this) Listenfenster().freigeben(d->slot);
  delete d;
}

int frmTabelle::slot() const { return d->slot; }
int frmTabelle::Listenart() const { return d->art; }

FundlistenModell& frmTabelle::modell() { return *d->modell; }
const FundlistenModell& frmTabelle::modell() const { return *d->modell; }
const std::vector<Dateisatz>& frmTabelle::Fundliste() const { return d->modell->saetze(); }
uint64_t frmTabelle::Fundsumme() const { return d->modell->summe(); }
const std::vector<uint32_t>& frmTabelle::Fundnummern() const { return d->modell->nummern(); }

void frmTabelle::nachSpalteSortieren(int spalte) {
  // The same column again turns the direction round; another starts ascending.
  sortieren(spalte, spalte != 0 && d->sortierspalte == spalte && !d->absteigend);
}

int frmTabelle::sortierspalte() const { return std::max(d->sortierspalte, 0); }
bool frmTabelle::absteigendSortiert() const { return d->absteigend; }

void frmTabelle::sortieren(int spalte, bool absteigend) {
  QHeaderView* kopf = d->liste->horizontalHeader();
  auto anzeigen = [&] {
    kopf->setSortIndicator(d->sortierspalte, d->absteigend ? Qt::DescendingOrder : Qt::AscendingOrder);
  };
  // A run works on positions of the list: it keeps its order until the run is over.
  if (d->beschaeftigt || d->lauf || spalte < 0 || spalte >= d->modell->columnCount()) {
    anzeigen();
    return;
  }
  if (spalte == 0) {
    d->sortierspalte = -1;
    d->absteigend = false;
  } else {
    d->absteigend = absteigend;
    d->sortierspalte = spalte;
  }
  anzeigen();
  Sanduhr sanduhr;
  // Selection and current row follow their records to the new rows.
  // A duplicate list keeps the rows of each group together.
  d->modell->umordnen(d->modell->doppeltliste()
                          ? GruppenSortierfolge(Fundliste(), Fundnummern(), spalte, d->absteigend)
                          : Sortierfolge(Fundliste(), Fundnummern(), spalte, d->absteigend));
  const QModelIndex aktuell = d->liste->currentIndex();
  if (aktuell.isValid()) d->liste->scrollTo(aktuell);
}

void frmTabelle::statusSchreiben() {
  if (auto* haupt = hauptfenster())
    haupt->StatusSumme(Statussumme(Fundliste().size(), Fundsumme(), d->modell->listenart()) +
                       (d->modell->doppeltliste() ? Gruppenstatus(d->modell->gruppenbilanz()) : QString()));
}

std::vector<int> frmTabelle::markierteZeilen() const {
  // Straight from the selection ranges: selectedRows() grows with the square
  // of the number of ranges, which thousands of single clicks make slow.
  // Rows are selected whole, so a range's rows are selected rows.
  std::vector<int> zeilen;
  auto* auswahl = d->liste->selectionModel();
  if (!auswahl) return zeilen;
  const int n = d->modell->rowCount();
  std::vector<char> markiert(static_cast<size_t>(n), 0);
  for (const QItemSelectionRange& bereich : auswahl->selection()) {
    const int von = std::max(bereich.top(), 0), bis = std::min(bereich.bottom(), n - 1);
    for (int z = von; z <= bis; ++z) markiert[static_cast<size_t>(z)] = 1;
  }
  for (int z = 0; z < n; ++z)
    if (markiert[static_cast<size_t>(z)]) zeilen.push_back(z);
  return zeilen;
}

void frmTabelle::markieren(const std::vector<int>& zeilen) {
  auto* auswahl = d->liste->selectionModel();
  if (!auswahl) return;
  // Whole-row ranges, neighbouring rows joined. The selection model merges
  // each range into the others when it expands them to rows itself, and it
  // compares old and new selections range by range: both cost the square of
  // the number of ranges, minutes for a full list with every other row
  // selected. So the old selection goes first and the new one comes whole.
  const int n = d->modell->rowCount();
  std::vector<char> gewaehlt(static_cast<size_t>(std::max(n, 0)), 0);
  for (const int z : zeilen)
    if (z >= 0 && z < n) gewaehlt[static_cast<size_t>(z)] = 1;
  QItemSelection neu;
  for (int z = 0; z < n;) {
    if (!gewaehlt[static_cast<size_t>(z)]) {
      ++z;
      continue;
    }
    const int von = z;
    while (z < n && gewaehlt[static_cast<size_t>(z)]) ++z;
    neu.append(QItemSelectionRange(d->modell->index(von, 0), d->modell->index(z - 1, d->modell->columnCount() - 1)));
  }
  auswahl->clearSelection();
  if (!neu.isEmpty()) auswahl->select(neu, QItemSelectionModel::Select);
}

int frmTabelle::aktuelleZeile() const {
  const QModelIndex i = d->liste->currentIndex();
  if (!i.isValid() || size_t(i.row()) >= Fundliste().size()) return -1;
  return i.row();
}

void frmTabelle::zeileZeigen(int zeile) {
  if (zeile < 0 || size_t(zeile) >= Fundliste().size()) return;
  const QModelIndex jetzt = d->liste->currentIndex();
  const QModelIndex i = d->liste->model()->index(zeile, jetzt.isValid() ? jetzt.column() : 0);
  if (auto* auswahl = d->liste->selectionModel()) auswahl->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  d->liste->scrollTo(i);
}

QString frmTabelle::zeilenPfad(int zeile) const {
  if (zeile < 0 || size_t(zeile) >= Fundliste().size()) return {};
  return Zellentext(Fundliste()[size_t(zeile)], zeile, 1);  // "Name" needs no number
}

QTableView* frmTabelle::Liste() const { return d->liste; }
QToolButton* frmTabelle::TBtnDrucken() const { return d->tbtnDrucken; }
QToolButton* frmTabelle::TBtnLoeschen() const { return d->tbtnLoeschen; }
QToolButton* frmTabelle::TBtnAnzeigen() const { return d->tbtnAnzeigen; }
QToolButton* frmTabelle::TBtnBeenden() const { return d->tbtnBeenden; }
QToolButton* frmTabelle::TBtnSpeichern() const { return d->tbtnSpeichern; }
QPushButton* frmTabelle::BtnDateiSpeichern() const { return d->btnDateiSpeichern; }
void frmTabelle::setzeListendateiname(const QString& p) { d->datei = p; }
QString frmTabelle::listendateiname() const { return d->datei; }
void frmTabelle::setzeBeschaeftigt(bool b) { d->beschaeftigt = b; }
void frmTabelle::setzeLauf(QObject* lauf) { d->lauf = lauf; }
QObject* frmTabelle::lauf() const { return d->lauf; }
bool frmTabelle::beschaeftigt() const { return d->beschaeftigt; }

void frmTabelle::schliessen() {
  if (auto* sw = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sw->close();
  else
    close();
}

void frmTabelle::closeEvent(QCloseEvent* e) {
  if (d->geschlossen) {
    e->accept();
    return;
  }
  // A run is filling this list: it cannot go away under it.
  if (d->beschaeftigt) {
    e->ignore();
    return;
  }
  // A delete run ends with its window: it stops before its next file.
  delete d->lauf.data();
  d->geschlossen = true;
  e->accept();
  const bool leer = Listenfenster().fenster(d->slot) == this && Listenfenster().freigeben(d->slot);
  SpaltenbreitenSpeichern(d->liste, QStringLiteral("Tabelle"));
  if (leer) {
    if (auto* haupt = hauptfenster()) {
      haupt->ListenBefehle(false);
      // An analysis window that is active keeps its own figure in the pane.
      QMdiSubWindow* aktiv = haupt->mdiBereich() ? haupt->mdiBereich()->activeSubWindow() : nullptr;
      if (!aktiv || aktiv == parentWidget()) haupt->StatusSumme(QString());
    }
  }
  UnterfensterMitschliessen(this);
}

void frmTabelle::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange && d->modell) d->modell->setzePalette(d->liste->palette());
}

void frmTabelle::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  KindfensterAnordnen(this, d->leiste, d->tbtnBeenden, d->background, {d->liste});
}

bool frmTabelle::eventFilter(QObject* objekt, QEvent* ereignis) {
  if (objekt == d->liste && ereignis->type() == QEvent::FontChange) {
    // The row height follows the list font.
    d->liste->verticalHeader()->setDefaultSectionSize(d->liste->fontMetrics().height() + 6);
  }
  // The menu key (which not every platform turns into a context-menu event)
  // and Shift+F10 open the same menu at the current row.
  const bool menuetaste = [&] {
    if (objekt != d->liste) return false;
    if (ereignis->type() == QEvent::ContextMenu)
      return static_cast<QContextMenuEvent*>(ereignis)->reason() != QContextMenuEvent::Mouse;
    if (ereignis->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<QKeyEvent*>(ereignis);
    const Qt::KeyboardModifiers mod = k->modifiers() & ~Qt::KeypadModifier;
    return (k->key() == Qt::Key_Menu && mod == Qt::NoModifier) ||
           (k->key() == Qt::Key_F10 && mod == Qt::ShiftModifier);
  }();
  if (menuetaste) {
    const QModelIndex i = d->liste->currentIndex();
    QPoint ort = i.isValid() ? d->liste->visualRect(i).bottomLeft() : QPoint(0, 0);
    if (!d->liste->viewport()->rect().contains(ort)) ort = QPoint(0, 0);
    if (auto* haupt = hauptfenster())
      if (QMenu* menu = haupt->bearbeitenMenu()) menu->popup(d->liste->viewport()->mapToGlobal(ort));
    return true;
  }
  if (objekt == d->liste->viewport() && ereignis->type() == QEvent::MouseButtonPress) {
    auto* maus = static_cast<QMouseEvent*>(ereignis);
    if (maus->button() == Qt::RightButton) {
      // The row under the mouse becomes current unless it is part of the selection.
      const QModelIndex i = d->liste->indexAt(maus->position().toPoint());
      if (i.isValid() && !d->liste->selectionModel()->isRowSelected(i.row(), QModelIndex()))
        d->liste->setCurrentIndex(i);
      else if (i.isValid())
        d->liste->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
      if (auto* haupt = hauptfenster())
        if (QMenu* menu = haupt->bearbeitenMenu()) menu->popup(maus->globalPosition().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(objekt, ereignis);
}

QAction* PapierkorbEintraegeAnlegen(QMenu* bearbeiten) {
  auto* a = new QAction(QStringLiteral("Rückgängig: &Papierkorb"), bearbeiten);
  a->setObjectName(QStringLiteral("MnuRueckgaengigPapierkorb"));
  a->setStatusTip(QStringLiteral("Legt die Dateien des letzten Löschens in den Papierkorb an ihren Platz zurück"));
  a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  bearbeiten->addAction(a);
  // The key also while no list is open and the menu is off: a list emptied
  // into the trash has closed itself.
  if (QWidget* haupt = hauptfensterWidget()) haupt->addAction(a);
  QObject::connect(a, &QAction::triggered, a, [] { PapierkorbRueckgaengig(); });
  // Disabled only for the open menu: the key stays, and tells itself.
  QObject::connect(bearbeiten, &QMenu::aboutToShow, a,
                   [a] { a->setEnabled(PapierkorbRueckgaengigMoeglich() && !EinLaufAktiv()); });
  QObject::connect(bearbeiten, &QMenu::aboutToHide, a, [a] { a->setEnabled(true); });
  return a;
}

frmTabelle* NeueListe(int art, const QString& listendatei) {
  return NeueListeMit(art, [art, listendatei](frmTabelle& f) {
    if (art == 2) ListeLaden(f, listendatei);
  });
}

frmTabelle* NeueListeMit(int art, const std::function<void(frmTabelle&)>& laden) {
  Sanduhr sanduhr;
  const int slot = Listenfenster().belegen(art);
  auto* fenster = new frmTabelle(slot, art);
  Listenfenster().setzeFenster(slot, fenster);
  QPointer<frmTabelle> wache(fenster);
  QMdiSubWindow* sw = KindfensterAufnehmen(fenster, QIcon(Programmbild(QStringLiteral("liste"))));
  if (sw) {
    // As large as the free area allows: the paths need the room.
    UnterfensterPlatzieren(sw, QSize());
    QObject::connect(sw->mdiArea(), &QMdiArea::subWindowActivated, fenster, [fenster, sw](QMdiSubWindow* aktiv) {
      if (aktiv != sw || !aktiv) return;
      if (auto* h = hauptfenster()) h->ListenBefehle(true);
      fenster->statusSchreiben();
    });
  }

  // Load: the run fills the list before the window is shown.
  fenster->setzeBeschaeftigt(true);
  if (laden) laden(*fenster);
  if (!wache) return nullptr;
  auto zeigen = [fenster, sw] {
    fenster->setzeBeschaeftigt(false);
    if (sw) {
      // The area may have changed while the run filled the list (the user
      // resized the main window): the window takes its place in it as it is now.
      KindfensterZeigen(sw, QSize());
      // Activation may not be reported (e.g. the frame is inactive): the commands follow the list anyway.
      if (auto* h = hauptfenster()) h->ListenBefehle(true);
    } else {
      fenster->show();
    }
    fenster->statusSchreiben();
  };
  if (fenster->lauf())
    QObject::connect(fenster, &frmTabelle::geladen, fenster, zeigen, Qt::SingleShotConnection);
  else
    zeigen();
  return fenster;
}

}  // namespace dust
