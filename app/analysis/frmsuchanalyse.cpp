// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/frmsuchanalyse.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/analysis/frmgrafik.h"
#include "app/common/laufwerksliste.h"
#include "app/common/einstellungen.h"
#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"

namespace dust {

namespace {

// Runs the dialog that asks which directory to analyse, in which sort order and from which size
// on. AnalyseBefehl() shows it, copies the confirmed request into the factory for the analysis
// window and then closes it. Inside, setzePfad() and a change of drive both go through
// wurzelSetzen(), which resets the tree before anything is selected in it. pfad() works out the
// directory from the tree's current entry and wurzel_, and feeds both the path label and
// anfrage(). imBlick_ names the directory the tree keeps scrolling to while the file system model
// is still loading.
const QString kAbschnitt = QStringLiteral("Analyse");
const QString kSchluesselSortierung = QStringLiteral("Sortierung");
const QString kSchluesselGroesse = QStringLiteral("VerzGrößerAls");

// Whether `pfad` is `wurzel` or lies below it.
bool liegtUnter(const QString& pfad, const QString& wurzel) {
  // The root needs its own case: "/" plus the separator would give "//", which an ordinary
  // absolute path does not start with.
  if (wurzel == QLatin1String("/")) return pfad.startsWith(QLatin1Char('/'));
  // The separator is part of the comparison, so that "/home2/a" does not count as lying below
  // "/home".
  return pfad == wurzel || pfad.startsWith(wurzel + QLatin1Char('/'));
}

// Cuts trailing slashes but leaves the root alone: "/media/usb//" becomes "/media/usb", while "/"
// stays because of the size check. Paths are compared as text here, so both sides have to be in
// this form.
QString ohneSchraegstrich(QString p) {
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

}  // namespace

frmSuchAnalyse::frmSuchAnalyse(QWidget* parent) : Anfragedialog(parent) {
  setObjectName(QStringLiteral("frmSuchAnalyse"));
  setWindowTitle(QStringLiteral("Laufwerk analysieren"));

  const int labelBreite = twipsZuPixelX(1900);
  const int feldBreite = twipsZuPixelX(3600);
  const int knopfBreite = twipsZuPixelX(1320);

  auto beschriftung = [&](const char* name, const QString& text, QWidget* eltern) {
    auto* l = new QLabel(text, eltern);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(labelBreite);
    return l;
  };

  // Analysebereich: drive and directory.
  auto* bereich = new QGroupBox(QStringLiteral("Analysebereich"), this);
  bereich->setObjectName(QStringLiteral("Analysebereich"));
  auto* lblLaufwerk = beschriftung("lblLaufwerk", QStringLiteral("Laufwerk: "), bereich);
  auto* lblVerzeichnis = beschriftung("lblVerzeichnis", QStringLiteral("Verzeichnis : "), bereich);

  drvAnalyse_ = new QComboBox(bereich);
  drvAnalyse_->setObjectName(QStringLiteral("drvAnalyse"));
  drvAnalyse_->setToolTip(QStringLiteral("Wählen Sie das aktuelle Laufwerk für ihre Analyse"));
  drvAnalyse_->setMinimumWidth(feldBreite);
  lblLaufwerk->setBuddy(drvAnalyse_);

  lblPfad_ = new QLabel(bereich);
  lblPfad_->setObjectName(QStringLiteral("lblPfad"));
  // Directory names may contain characters that look like markup; without this the label could
  // render them as rich text.
  lblPfad_->setTextFormat(Qt::PlainText);
  lblPfad_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblPfad_->setMargin(2);
  lblPfad_->setMinimumWidth(feldBreite);
  // The path text must not influence the layout: with the width hint ignored, a long path cannot
  // widen the dialog.
  lblPfad_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  modell_ = new QFileSystemModel(this);
  modell_->setObjectName(QStringLiteral("Verzeichnisse"));
  // Directories only, hidden ones too: they hold space like any other.
  modell_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  // The tree serves for choosing only; the model refuses to rename or delete through the view.
  modell_->setReadOnly(true);
  dlbAnalyse_ = new QTreeView(bereich);
  dlbAnalyse_->setObjectName(QStringLiteral("dlbAnalyse"));
  dlbAnalyse_->setToolTip(QStringLiteral("Wählen Sie das aktuelle Verzeichnis für ihre Analyse"));
  dlbAnalyse_->setModel(modell_);
  for (int spalte = 1; spalte < modell_->columnCount(); ++spalte) dlbAnalyse_->hideColumn(spalte);
  dlbAnalyse_->setHeaderHidden(true);
  dlbAnalyse_->setUniformRowHeights(true);
  dlbAnalyse_->setSortingEnabled(true);
  dlbAnalyse_->sortByColumn(0, Qt::AscendingOrder);
  dlbAnalyse_->setSelectionMode(QAbstractItemView::SingleSelection);
  dlbAnalyse_->setMinimumSize(feldBreite, twipsZuPixelY(3000));
  lblVerzeichnis->setBuddy(dlbAnalyse_);

  auto* rasterBereich = new QGridLayout(bereich);
  rasterBereich->addWidget(lblLaufwerk, 0, 0);
  rasterBereich->addWidget(drvAnalyse_, 0, 1);
  rasterBereich->addWidget(lblVerzeichnis, 1, 0, Qt::AlignTop);
  auto* verzeichnisSpalte = new QVBoxLayout;
  verzeichnisSpalte->setSpacing(2);
  verzeichnisSpalte->addWidget(lblPfad_);
  verzeichnisSpalte->addWidget(dlbAnalyse_, 1);
  rasterBereich->addLayout(verzeichnisSpalte, 1, 1);
  rasterBereich->setColumnStretch(1, 1);
  rasterBereich->setRowStretch(1, 1);

  // Optionen: sort order and minimum size.
  auto* optionen = new QGroupBox(QStringLiteral("Optionen"), this);
  optionen->setObjectName(QStringLiteral("Optionen"));
  auto* lblSortierung = beschriftung("lblSortierung", QStringLiteral("Sortieren nach : "), optionen);
  auto* lblGroesse = beschriftung("lblVerzGroesserAls", QStringLiteral("Verzeichnis größer als : "), optionen);
  cbSortierung_ = new QComboBox(optionen);
  cbSortierung_->setObjectName(QStringLiteral("CBSortierung"));
  cbSortierung_->setToolTip(
      QStringLiteral("Wählen Sie die Sortierung des Analyseergebnisses im Diagramm oder in der Liste"));
  lblSortierung->setBuddy(cbSortierung_);
  edVerzGroesserAls_ = new QLineEdit(optionen);
  edVerzGroesserAls_->setObjectName(QStringLiteral("EDVerzGroesserAls"));
  edVerzGroesserAls_->setToolTip(QStringLiteral(
      "Geben Sie die Größe des kleinsten zu berücksichtigenden Verzeichnisses(inklusive Unterverzeichnisse) in "
      "KB(1 KB= 1024 Zeichen) ein! Diese Option verhindert, daß viele kleine Verzeichnisse angezeigt werden!"));
  edVerzGroesserAls_->setAlignment(Qt::AlignRight);
  // The same limit as in the pattern that checks the stored value below; change both together.
  edVerzGroesserAls_->setMaxLength(15);
  NurZiffernFeld(edVerzGroesserAls_, QStringLiteral("0"));
  lblGroesse->setBuddy(edVerzGroesserAls_);
  auto* lblKB = new QLabel(QStringLiteral("KB"), optionen);
  lblKB->setObjectName(QStringLiteral("lblKB"));

  auto* rasterOptionen = new QGridLayout(optionen);
  rasterOptionen->addWidget(lblSortierung, 0, 0);
  rasterOptionen->addWidget(cbSortierung_, 0, 1, 1, 2);
  rasterOptionen->addWidget(lblGroesse, 1, 0);
  rasterOptionen->addWidget(edVerzGroesserAls_, 1, 1);
  rasterOptionen->addWidget(lblKB, 1, 2);
  rasterOptionen->setColumnStretch(1, 1);

  // Has to come before Knopfspalte(), because both button pointers are null until this call has
  // set them.
  OkAbbruchKnoepfe(this, knopfBreite, btnOk_, btnAbbruch_, [this] { ok(); }, [this] { verwerfen(); });

  auto* links = new QVBoxLayout;
  links->addWidget(bereich, 1);
  links->addWidget(optionen);
  QVBoxLayout* knoepfe = Knopfspalte({btnOk_, btnAbbruch_}, 8);
  auto* gesamt = new QHBoxLayout(this);
  gesamt->addLayout(links, 1);
  gesamt->addLayout(knoepfe);

  // Connected after setModel(), since that call gives the view a new selection model and a
  // connection to the earlier one would be lost.
  connect(dlbAnalyse_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    if (modell_->filePath(i) != imBlick_) imBlick_.clear();  // the user moved on
    pfadZeigen();
  });
  // The model fills and sorts the parents of that directory after the view
  // was placed: it stays in sight until the user scrolls, expands or moves.
  // One pending scroll for a burst of model changes, none once it is let go.
  auto* blick = new QTimer(this);
  blick->setSingleShot(true);
  blick->setInterval(0);
  connect(blick, &QTimer::timeout, this, [this] {
    // Looked up by path each time: the inserts and sorts that start this timer can make a stored
    // QModelIndex invalid.
    const QModelIndex i = imBlick_.isEmpty() ? QModelIndex() : modell_->index(imBlick_);
    if (i.isValid()) dlbAnalyse_->scrollTo(i, QAbstractItemView::PositionAtCenter);
  });
  const auto imBlickHalten = [this, blick] {
    if (!imBlick_.isEmpty()) blick->start();
  };
  connect(modell_, &QFileSystemModel::directoryLoaded, this, imBlickHalten);
  connect(modell_, &QFileSystemModel::layoutChanged, this, imBlickHalten);
  connect(modell_, &QFileSystemModel::rowsInserted, this, imBlickHalten);
  // scrollTo() moves the bar by setting its value, which does not emit actionTriggered. So the
  // dialog's own scrolling keeps imBlick_, and the user's clears it.
  connect(dlbAnalyse_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { imBlick_.clear(); });
  // Opening the held directory itself keeps it in sight; opening a different one lets it go.
  connect(dlbAnalyse_, &QTreeView::expanded, this, [this](const QModelIndex& i) {
    if (modell_->filePath(i) != imBlick_) imBlick_.clear();
  });
  connect(dlbAnalyse_, &QTreeView::collapsed, this, [this] { imBlick_.clear(); });

  // Load: the sort orders, then the stored choices; unusable values give way
  // to the defaults.
  cbSortierung_->addItems({QStringLiteral("Keine Sortierung"), QStringLiteral("Nach Verzeichnisname"),
                           QStringLiteral("Nach Größe")});
  bool zahl = false;
  const int position = IniLesen(kAbschnitt, kSchluesselSortierung, QStringLiteral("0")).trimmed().toInt(&zahl);
  // Needs the entries added above for its upper bound. With three entries "2" selects "Nach
  // Größe", while "7", "-1" and "abc" all end at 0.
  cbSortierung_->setCurrentIndex(zahl && position >= 0 && position < cbSortierung_->count() ? position : 0);
  const QString groesse = IniLesen(kAbschnitt, kSchluesselGroesse, QStringLiteral("0")).trimmed();
  // Digits only, one to fifteen of them: "250" is taken over, "12a", "-5" and an empty value
  // become "0".
  static const QRegularExpression kZiffern(QStringLiteral("^[0-9]{1,15}$"));
  edVerzGroesserAls_->setText(kZiffern.match(groesse).hasMatch() ? groesse : QStringLiteral("0"));

  // The drives of the program's table; the directory list starts at home.
  for (const Laufwerk& l : SuchLaufwerke()) drvAnalyse_->addItem(LaufwerksText(l.einhaengepunkt));
  // The drive list must be filled by now, because setzePfad() searches it for the mount point.
  setzePfad(QFile::encodeName(QDir::homePath()));
  // activated reports the user's choice only, not setCurrentIndex(). setzePfad() and the reset in
  // laufwerkGewechselt() can therefore move the combo box without starting a change of drive.
  connect(drvAnalyse_, &QComboBox::activated, this, [this](int i) { laufwerkGewechselt(i); });

  resize(sizeHint());
  DialogInit(this);
  // Analysedialog() finds the dialog through this entry.
  AnfrageVon<frmSuchAnalyse>() = this;
}

frmSuchAnalyse::~frmSuchAnalyse() = default;

// Shows the tree from a new root with nothing selected, so that pfad() yields the root itself.
// wurzel_ is set first because clearing the current entry can already trigger pfadZeigen(), which
// reads it. The explicit call at the end is needed for the case that nothing was selected before,
// when no currentChanged arrives.
void frmSuchAnalyse::wurzelSetzen(const QString& einhaengepunkt) {
  wurzel_ = einhaengepunkt;
  imBlick_.clear();
  modell_->setRootPath(wurzel_);
  dlbAnalyse_->setRootIndex(modell_->index(wurzel_));
  dlbAnalyse_->setCurrentIndex(QModelIndex());
  pfadZeigen();
}

// Picks the drive, resets the tree to its mount point and then opens the way down to the
// directory. If a later step fails, the tree simply stays at the mount point.
void frmSuchAnalyse::setzePfad(const QByteArray& pfadBytes) {
  const QString pfad = ohneSchraegstrich(QFile::decodeName(pfadBytes));
  // The drive holding the path: the longest mount point it lies below.
  int bester = -1;
  for (int i = 0; i < drvAnalyse_->count(); ++i) {
    const QString m = ohneSchraegstrich(drvAnalyse_->itemText(i));
    // With "/" and "/home" listed, "/home/a/b" lies below both and the longer "/home" wins. Of two
    // equally long matches the first stays.
    if (liegtUnter(pfad, m) && (bester < 0 || m.size() > drvAnalyse_->itemText(bester).size())) bester = i;
  }
  if (bester < 0) {
    // Not on a listed drive: the first drive from its mount point.
    if (drvAnalyse_->count() == 0) {
      // Without any listed drive the wanted directory itself becomes the root of the tree.
      wurzelSetzen(pfad);
      return;
    }
    bester = 0;
  }
  laufwerk_ = bester;
  drvAnalyse_->setCurrentIndex(bester);
  wurzelSetzen(ohneSchraegstrich(drvAnalyse_->itemText(bester)));
  // Nothing to select: either the path is the mount point itself, or it lies outside the drive
  // chosen as a fallback.
  if (!liegtUnter(pfad, wurzel_) || pfad == wurzel_) return;
  const QModelIndex i = modell_->index(pfad);
  if (!i.isValid()) return;
  // A row is visible only when all its ancestors are expanded, so each one up to the root of the
  // view is opened.
  for (QModelIndex p = i.parent(); p.isValid() && p != dlbAnalyse_->rootIndex(); p = p.parent())
    dlbAnalyse_->expand(p);
  dlbAnalyse_->setCurrentIndex(i);
  dlbAnalyse_->expand(i);  // its subdirectories in sight, as a directory list shows them
  // Set only now: wurzelSetzen() clears it, and the expanded signals of the ancestors above would
  // clear it again because their paths differ.
  imBlick_ = modell_->filePath(i);
  dlbAnalyse_->scrollTo(i);
  pfadZeigen();
}

// Falls back to wurzel_ when nothing is selected or the current entry lies outside the root. The
// result is encoded back to the bytes the file system uses.
QByteArray frmSuchAnalyse::pfad() const {
  QString p = wurzel_;
  const QModelIndex i = dlbAnalyse_->currentIndex();
  if (i.isValid()) {
    const QString gewaehlt = modell_->filePath(i);
    if (liegtUnter(gewaehlt, wurzel_)) p = gewaehlt;
  }
  return QFile::encodeName(ohneSchraegstrich(p));
}

void frmSuchAnalyse::pfadZeigen() {
  const QString p = QFile::decodeName(pfad());
  lblPfad_->setToolTip(p);
  // Elided in the middle, so that the start and the end of the path stay readable; the tooltip has
  // it in full. The 6 pixels are the frame of 1 and the margin of 2 on both sides. A label still
  // narrower than 46 pixels is treated as having 40 for its text.
  lblPfad_->setText(lblPfad_->fontMetrics().elidedText(p, Qt::ElideMiddle, std::max(40, lblPfad_->width() - 6)));
}

void frmSuchAnalyse::laufwerkGewechselt(int index) {
  Sanduhr sanduhr;
  const QString m = ohneSchraegstrich(drvAnalyse_->itemText(index));
  const QFileInfo info(m);
  // For a directory, the execute permission is the right to enter it; being readable alone is not
  // enough to walk it.
  if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
    // Unreadable: the list keeps its path, and the drive list its drive.
    drvAnalyse_->setCurrentIndex(laufwerk_);
    return;
  }
  // Changed only after the checks, because the refusal above relies on it still naming the
  // previous drive.
  laufwerk_ = index;
  wurzelSetzen(m);
}

void frmSuchAnalyse::ok() {
  bestaetigen([this] {
    // The sort order is stored as its position in the combo box, so rearranging the entries would
    // change the meaning of values already saved. The directory is not stored.
    IniSchreibenAlle({{kAbschnitt, kSchluesselSortierung, QString::number(cbSortierung_->currentIndex())},
                      {kAbschnitt, kSchluesselGroesse, edVerzGroesserAls_->text()}});
  });
}

frmSuchAnalyse* Analysedialog() { return AnfrageVon<frmSuchAnalyse>().data(); }

std::optional<Analyseanfrage> AnalysedialogAusfuehren(QWidget* besitzer) {
  if (!AnfrageAusfuehren<frmSuchAnalyse>(besitzer)) return std::nullopt;
  const frmSuchAnalyse* dialog = Analysedialog();
  // The dialog is looked up again after its modal run, and the lookup may yield nullptr.
  if (!dialog) return std::nullopt;
  return dialog->anfrage();
}

Analyseanfrage frmSuchAnalyse::anfrage() const {
  const QByteArray p = pfad();
  // Built from pointer and length, so the path stays in file-system bytes and is not converted to
  // displayed text. The sort order again travels as the combo box position.
  return {std::string(p.constData(), static_cast<std::size_t>(p.size())), cbSortierung_->currentIndex(),
          Mindestgroesse(edVerzGroesserAls_->text().toStdString())};
}

void AnalysedialogSchliessen() { AnfrageSchliessen<frmSuchAnalyse>(); }

void AnalyseBefehl(QWidget* besitzer) {
  if (EinLaufAktiv()) return;
  if (const auto anfrage = AnalysedialogAusfuehren(besitzer)) {
    // The new window takes the request with it, not the dialog.
    setzeAnalysefensterFabrik(
        [a = *anfrage](int slot, int art) { return NeuesAnalysefenster(slot, art, a); });
    if (auto* haupt = hauptfenster()) haupt->NeueAnalyse(3);
  }
  // Reached after cancelling too. A confirmed dialog is only hidden until this call, so it must
  // not be skipped once the dialog has run.
  AnalysedialogSchliessen();
}

}  // namespace dust
