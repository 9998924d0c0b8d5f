// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/print/frmdruckliste.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/lists/frmtabelle.h"
#include "app/print/drucker.h"
#include "app/print/frmdrucken.h"
#include "app/common/einstellungen.h"
#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"
#include "app/lists/listenschrift.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"

namespace dust {

namespace {

// Window geometry in twips.
constexpr int kMindestgroesse = 4000;
// A twip is 1/1440 inch. At 96 dpi 15 twips make one pixel, so the toolbar's 480 come to 32
// pixels, the 45 to 3 and the 300 to 20.
constexpr int kToolbarHoehe = 480;
constexpr int kRand = 45;
constexpr int kSeitenrand = 300;

// The QPointer turns null by itself when the list window is destroyed, so ZuDruckendeListe() does
// not hand out a dangling pointer. DruckvorschauZeigen() sets it.
QPointer<frmTabelle>& zuDruckendeListe() {
  static QPointer<frmTabelle> l;
  return l;
}

// The grid is not redrawn while its rows are read for a page.
class Neuzeichnensperre {
 public:
  // A null list is allowed; the lock then does nothing.
  explicit Neuzeichnensperre(frmTabelle* liste) : tabelle_(liste ? liste->Liste() : nullptr) {
    if (tabelle_) {
      // The earlier state is remembered instead of assuming true. When locks are nested, or the
      // table was already frozen, the inner lock does not switch redrawing on too early.
      vorher_ = tabelle_->updatesEnabled();
      tabelle_->setUpdatesEnabled(false);
    }
  }
  ~Neuzeichnensperre() {
    if (tabelle_) tabelle_->setUpdatesEnabled(vorher_);
  }
  // A copy would restore the table's state a second time, possibly while another lock still holds
  // it.
  Neuzeichnensperre(const Neuzeichnensperre&) = delete;
  Neuzeichnensperre& operator=(const Neuzeichnensperre&) = delete;

 private:
  QPointer<QTableView> tabelle_;
  bool vorher_ = true;
};

// A toolbar button with its shortcut, which its tip names. The Tab key
// reaches it; a click leaves the focus where it was, so that a margin being
// typed is not checked by a click on the page buttons.
// A flat toolbar button shows no focus of its own in every style: the focus
// frame is drawn over it.
class Vorschauknopf : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QToolButton::paintEvent(e);
    if (!hasFocus()) return;
    QStylePainter p(this);
    QStyleOptionFocusRect o;
    o.initFrom(this);
    // Drawn 2 pixels inside the edge, so the frame does not run over the button's border.
    o.rect = rect().adjusted(2, 2, -2, -2);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, o);
  }
};

QToolButton* knopf(QWidget* eltern, const char* name, const QIcon& bild, const QString& tipp,
                   const QKeySequence& taste) {
  auto* b = new Vorschauknopf(eltern);
  b->setObjectName(QLatin1String(name));
  // Esc is the window's own key (it closes it like this button): only named here.
  if (taste != QKeySequence(Qt::Key_Escape)) b->setShortcut(taste);
  // Gives a tip such as "Druckt die Liste (Alt+D)", with the key names as the platform writes
  // them.
  b->setToolTip(tipp + QStringLiteral(" (") + taste.toString(QKeySequence::NativeText) + u')');
  b->setIcon(bild);
  b->setIconSize(QSize(twipsZuPixelX(300), twipsZuPixelY(300)));
  b->setFixedSize(twipsZuPixelX(420), twipsZuPixelY(390));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QLineEdit* randfeld(QWidget* eltern, const char* name) {
  auto* f = new QLineEdit(eltern);
  f->setObjectName(QLatin1String(name));
  // Three characters limit a margin to 999 millimetres.
  f->setMaxLength(3);
  f->setAlignment(Qt::AlignRight);
  f->setFixedWidth(twipsZuPixelX(520));
  return f;
}

}  // namespace

frmTabelle* ZuDruckendeListe() { return zuDruckendeListe().data(); }

// Takes a snapshot of the titles, widths, row count, font and row height, while the cell texts are
// fetched from the model through zelle whenever they are asked for. Without a list, view or model
// the result is a default Druckliste.
Druckliste DrucklisteVon(frmTabelle* liste) {
  Druckliste d;
  if (!liste) return d;
  QTableView* v = liste->Liste();
  QAbstractItemModel* m = v ? v->model() : nullptr;
  if (!m) return d;
  d.zeilen = m->rowCount();
  const int spalten = m->columnCount();
  for (int c = 0; c < spalten; ++c) {
    // A filling column's screen width is the window's: the width read stands for it.
    const bool fuellt = !v->isColumnHidden(c) && SpalteFuellt(v, c);
    // A hidden column gets width 0 instead of being left out, so that index c means the same
    // column in breitenTwips, in titel and in the model.
    d.breitenTwips.push_back(v->isColumnHidden(c) ? 0
                             : fuellt             ? SpaltenbreiteInTwips(v, c)
                                                  : pixelZuTwipsX(v->columnWidth(c)));
    d.titel.append(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    // The text column (the path, aligned left where the numbers stand right)
    // takes on paper what the narrow ones leave.
    const QVariant a = m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
    // A model may return the alignment as Qt::Alignment or as a plain number, and both are
    // accepted. A header without alignment gives 0, which does not count as left-aligned.
    const Qt::Alignment ausrichtung =
        a.metaType() == QMetaType::fromType<Qt::Alignment>() ? a.value<Qt::Alignment>() : Qt::Alignment(a.toInt());
    // The first visible left-aligned column wins; once restspalte is 0 or more, later ones are
    // passed over.
    if (d.restspalte < 0 && !v->isColumnHidden(c) && (ausrichtung & Qt::AlignHorizontal_Mask) == Qt::AlignLeft)
      d.restspalte = c;
  }
  // One height serves for all rows: the view's default, not the height of a row that was resized
  // singly.
  d.zeilenhoeheTwips = pixelZuTwipsY(v->verticalHeader()->defaultSectionSize());
  d.schrift = v->font();
  d.kuerzung = v->textElideMode();
  // The function object may outlive the model. The QPointer then makes it return empty text.
  QPointer<QAbstractItemModel> modell(m);
  d.zelle = [modell](int zeile, int spalte) {
    return modell ? modell->index(zeile, spalte).data(Qt::DisplayRole).toString() : QString();
  };
  return d;
}

// The page surface: draws through the preview and hands it the mouse.
class Seitenflaeche : public QWidget {
 public:
  // The plain pointer to the preview is enough, since this widget sits below the preview in the
  // parent chain and is destroyed along with it.
  Seitenflaeche(frmDruckListe* vorschau, QWidget* eltern) : QWidget(eltern), vorschau_(vorschau) {
    setObjectName(QStringLiteral("Seite"));
    // Move events are needed without a pressed button too: the pointer shape set while hovering
    // decides what a later press begins.
    setMouseTracking(true);
    // Qt no longer clears the background first, so seiteMalen() must cover the whole surface
    // itself. It does so with its white fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    vorschau_->seiteMalen(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) vorschau_->mausGedrueckt(vorschau_->inTwips(e->position()));
  }
  void mouseMoveEvent(QMouseEvent* e) override { vorschau_->mausBewegt(vorschau_->inTwips(e->position())); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) vorschau_->mausLosgelassen(vorschau_->inTwips(e->position()));
  }

 private:
  frmDruckListe* vorschau_;
};

// Builds the window in four stages, with the first anordnen() last because it needs every widget.
// If the font is missing, it returns before any widget exists. The creator therefore has to ask
// schriftFehlt(), and resizeEvent() and done() test the same flag before they touch widgets or
// layout.
frmDruckListe::frmDruckListe(frmTabelle* liste, QWidget* parent) : QDialog(parent), liste_(liste) {
  setObjectName(QStringLiteral("frmDruckListe"));
  setWindowTitle(QStringLiteral("Druckvorschau"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setModal(true);

  // 1. Lists are printed in their own font: the printer must have it.
  const QString schrift = zustand().Schrift.name;
  if (!Druckerschriften().contains(schrift, Qt::CaseSensitive)) {
    schriftFehlt_ = true;
    Fehlermeldung(QStringLiteral("Die Schriftart ") + schrift +
                  QStringLiteral(" existiert nicht als Druckerschriftart!"));
    return;
  }

  // 2. Toolbar with the main window's background picture and icon.
  Sanduhr sanduhr;
  setWindowIcon(hauptfensterWidget() ? hauptfensterWidget()->windowIcon() : QIcon(Programmbild(QStringLiteral("icon"))));
  toolbar_ = new QFrame(this);
  toolbar_->setObjectName(QStringLiteral("Toolbar"));
  fxBackground_ = new QLabel(toolbar_);
  fxBackground_->setObjectName(QStringLiteral("FXBackground"));
  fxBackground_->setScaledContents(true);
  if (auto* haupt = hauptfenster()) fxBackground_->setPixmap(haupt->toolbarHintergrund());
  // The picture covers the whole toolbar; mouse events pass through it.
  fxBackground_->setAttribute(Qt::WA_TransparentForMouseEvents);

  tbtnDrucken_ = knopf(toolbar_, "TBtnDrucken", QIcon(Programmbild(QStringLiteral("drucken"))),
                       QStringLiteral("Druckt die Liste"), QKeySequence(Qt::ALT | Qt::Key_D));
  btnEinrichtung_ = knopf(toolbar_, "BtnDruckereinrichtung", QIcon(Programmbild(QStringLiteral("druckereinrichtung"))),
                          QStringLiteral("Richtet den Drucker ein"), QKeySequence(Qt::ALT | Qt::Key_E));
  btnVorher_ = knopf(toolbar_, "BtnVorherigeSeite", QIcon(Programmbild(QStringLiteral("vorherige_seite"))),
                     QStringLiteral("Zeigt die vorherige Seite"), QKeySequence(Qt::Key_PageUp));
  btnNaechste_ = knopf(toolbar_, "BtnNaechsteSeite", QIcon(Programmbild(QStringLiteral("naechste_seite"))),
                       QStringLiteral("Zeigt die nächste Seite"), QKeySequence(Qt::Key_PageDown));
  // The page buttons answer to Alt and their initials too ("vorherige", "nächste").
  for (const auto& [b, taste] : {std::pair{btnVorher_, Qt::Key_V}, std::pair{btnNaechste_, Qt::Key_N}}) {
    // A button holds a single shortcut of its own, so the second key needs a separate QShortcut.
    auto* zweite = new QShortcut(QKeySequence(Qt::ALT | taste), this);
    QToolButton* knopf = b;
    connect(zweite, &QShortcut::activated, knopf, [knopf] {
      // The shortcut belongs to the dialog and fires even when the button is disabled, hence the
      // check.
      if (knopf->isEnabled()) knopf->animateClick();
    });
  }
  ssSeite_ = new QLabel(toolbar_);
  ssSeite_->setObjectName(QStringLiteral("SSSeite"));
  ssSeite_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ssSeite_->setAlignment(Qt::AlignCenter);
  ssSeite_->setFixedSize(twipsZuPixelX(1000), twipsZuPixelY(330));
  ssSeite_->setToolTip(QStringLiteral("Seite / Seitenzahl"));
  // A white panel, so black text in any palette.
  QPalette hell = ssSeite_->palette();
  hell.setColor(QPalette::Window, Qt::white);
  hell.setColor(QPalette::WindowText, Qt::black);
  ssSeite_->setPalette(hell);
  ssSeite_->setAutoFillBackground(true);

  edLinks_ = randfeld(toolbar_, "EDLinks");
  edOben_ = randfeld(toolbar_, "EDOben");
  edRechts_ = randfeld(toolbar_, "EDRechts");
  edUnten_ = randfeld(toolbar_, "EDUnten");
  // Made after the fields: Tab goes along the strip as it reads, ending on the
  // close button at its right.
  tbtnAbbruch_ = knopf(toolbar_, "TBtnAbbruch", QIcon(Programmbild(QStringLiteral("schliessen"))),
                       QStringLiteral("Schließt die Druckvorschau"), QKeySequence(Qt::Key_Escape));
  // The buttons and fields keep their sizes: a narrow window cuts the strip
  // off at the right, under the close button, which always stays in view.
  leiste_ = new QWidget(toolbar_);
  leiste_->setObjectName(QStringLiteral("Leiste"));
  auto* zeile = new QHBoxLayout(leiste_);
  zeile->setContentsMargins(twipsZuPixelX(60), 0, twipsZuPixelX(60), 0);
  zeile->setSpacing(twipsZuPixelX(30));
  zeile->addWidget(tbtnDrucken_);
  zeile->addWidget(btnEinrichtung_);
  zeile->addSpacing(twipsZuPixelX(150));
  zeile->addWidget(btnVorher_);
  zeile->addWidget(ssSeite_);
  zeile->addWidget(btnNaechste_);
  zeile->addSpacing(twipsZuPixelX(150));
  const std::pair<const char*, QLineEdit*> felder[] = {
      {"Links : ", edLinks_}, {"Oben : ", edOben_}, {"Rechts : ", edRechts_}, {"Unten : ", edUnten_}};
  for (const auto& [text, feld] : felder) {
    auto* l = new QLabel(QString::fromUtf8(text), toolbar_);
    l->setBuddy(feld);
    zeile->addWidget(l);
    zeile->addWidget(feld);
    // eventFilter() does the work for these fields: it drops other characters than digits and
    // checks a margin when the field is left.
    feld->installEventFilter(this);
    feld->setToolTip(QStringLiteral("Abstand in Millimetern"));
  }
  zeile->addStretch(1);

  // The hidden fields that receive the page range of a print run.
  edVonSeite_ = new QLineEdit(QStringLiteral("0"), this);
  edVonSeite_->setObjectName(QStringLiteral("EDVonSeite"));
  edBisSeite_ = new QLineEdit(QStringLiteral("0"), this);
  edBisSeite_->setObjectName(QStringLiteral("EDBisSeite"));
  edVonSeite_->hide();
  edBisSeite_->hide();

  // The preview: a dark background holding the page and its shadow.
  bildHintergrund_ = new QFrame(this);
  bildHintergrund_->setObjectName(QStringLiteral("BildHintergrund"));
  bildHintergrund_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QPalette grau = bildHintergrund_->palette();
  grau.setColor(QPalette::Window, QColor(128, 128, 128));
  bildHintergrund_->setPalette(grau);
  bildHintergrund_->setAutoFillBackground(true);
  // Created before the page, so that the page lies above its shadow.
  schatten_ = new QWidget(bildHintergrund_);
  schatten_->setObjectName(QStringLiteral("SeiteSchatten"));
  QPalette schwarz = schatten_->palette();
  schwarz.setColor(QPalette::Window, Qt::black);
  schatten_->setPalette(schwarz);
  schatten_->setAutoFillBackground(true);
  seite_w_ = new Seitenflaeche(this, bildHintergrund_);

  connect(tbtnDrucken_, &QToolButton::clicked, this, [this] { drucklauf(); });
  connect(btnEinrichtung_, &QToolButton::clicked, this, [this] { druckereinrichtung(); });
  connect(tbtnAbbruch_, &QToolButton::clicked, this, [this] { reject(); });
  connect(btnVorher_, &QToolButton::clicked, this, [this] { vorherigeSeite(); });
  connect(btnNaechste_, &QToolButton::clicked, this, [this] { naechsteSeite(); });

  // 3. The stored size (default: half the screen's width, two thirds of its height), centred.
  setMinimumSize(twipsZuPixelX(kMindestgroesse), twipsZuPixelY(kMindestgroesse));
  // Uses the main window's screen, else the primary one. Should there be none, 1024 x 768 pixels
  // stand in.
  const QScreen* schirm = hauptfensterWidget() ? hauptfensterWidget()->screen() : QGuiApplication::primaryScreen();
  const QRect frei = schirm ? schirm->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize ganz = schirm ? schirm->geometry().size() : frei.size();
  // Sizes are stored in twips. A screen 1920 pixels wide at 96 dpi has 28800 twips, so the default
  // width is 14400, or 960 pixels. The value read is limited to 0 to 1000000 before it is narrowed
  // to int, and in pixels it is then limited to the minimum size and the free screen area.
  const long breite = IniZahl(QStringLiteral("DruckVorschau"), QStringLiteral("Width"),
                              QString::number(pixelZuTwipsX(ganz.width()) / 2));
  const long hoehe = IniZahl(QStringLiteral("DruckVorschau"), QStringLiteral("Height"),
                             QString::number(pixelZuTwipsY(ganz.height()) * 2 / 3));
  // A size from a damaged file or another screen still fits on this one.
  resize(std::clamp<int>(twipsZuPixelX(int(std::clamp<long>(breite, 0, 1000000))), minimumWidth(),
                         std::max(minimumWidth(), frei.width())),
         std::clamp<int>(twipsZuPixelY(int(std::clamp<long>(hoehe, 0, 1000000))), minimumHeight(),
                         std::max(minimumHeight(), frei.height())));
  Zentrieren(this, hauptfensterWidget());
  // A size stored on a larger screen fits this one with the window's frame.
  ImBildschirmHalten(this);

  // 4. The first layout maps the page; loading ends with it.
  anordnen();
}

frmDruckListe::~frmDruckListe() = default;

// Passes the window's width in both units: 960 pixels at 96 dpi are 14400 twips and 254 mm. A
// reported resolution of 0 counts as 1, which avoids a division by zero.
double frmDruckListe::twipsProMm() const {
  const double dpi = std::max(1, logicalDpiX());
  return TwipsProMillimeter(width() * 1440.0 / dpi, width() * 25.4 / dpi);
}

// Converts page pixels to twips, for each axis by its own resolution: at 96 dpi, 96 pixels become
// 1440. The mouse handlers and abbilden() share it, so points and mapping use the same unit.
QPointF frmDruckListe::inTwips(QPointF pixel) const {
  return {pixel.x() * 1440.0 / std::max(1, seite_w_->logicalDpiX()),
          pixel.y() * 1440.0 / std::max(1, seite_w_->logicalDpiY())};
}

void frmDruckListe::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Without the printer font the widgets were never created, and there is nothing to arrange.
  if (!schriftFehlt_) anordnen();
}

// Places the toolbar and background, then fits the page, maps the layout, fills the margin fields
// and refreshes the page. The order matters: the mapping needs the page's new size, and the
// drawing needs the mapping. A minimized window is left as it is, since its size says nothing
// about the preview.
void frmDruckListe::anordnen() {
  if (isMinimized()) return;
  const int W = pixelZuTwipsX(width()), H = pixelZuTwipsY(height());
  if (W < kMindestgroesse || H < kMindestgroesse) {
    // The correction brings its own resize.
    resize(std::max(width(), twipsZuPixelX(kMindestgroesse)), std::max(height(), twipsZuPixelY(kMindestgroesse)));
    return;
  }
  const int tb = twipsZuPixelY(kToolbarHoehe);
  toolbar_->setGeometry(0, 0, width(), tb);
  const int abbruchLinks = width() - twipsZuPixelX(90) - tbtnAbbruch_->width();
  // The strip is at least as wide as its contents need. In a narrow window it runs on under the
  // close button instead of squeezing the fields.
  leiste_->setGeometry(0, 0, std::max(leiste_->minimumSizeHint().width(), abbruchLinks), tb);
  tbtnAbbruch_->move(abbruchLinks, (tb - tbtnAbbruch_->height()) / 2);
  // Raised above the strip, which may reach under it.
  tbtnAbbruch_->raise();
  fxBackground_->setGeometry(0, 0, width(), tb);
  fxBackground_->lower();
  bildHintergrund_->setGeometry(twipsZuPixelX(kRand), tb + twipsZuPixelY(kRand), twipsZuPixelX(W - 2 * kRand),
                                twipsZuPixelY(H - kToolbarHoehe - 2 * kRand));
  seiteEinpassen();
  abbilden();
  randfelderSetzen();
  seiteZeichnen();
  // From here on, leaving a margin field may check it; eventFilter() skips the check while laden_
  // is set.
  laden_ = false;
}

// Fits the page to the full width first and to the height if that is too tall. For a background of
// 14400 x 14400 twips and a print area of 210 x 297 mm, the width of 13800 would need a height of
// 19517. So the height becomes 13800, the width 9758 and the left edge 2321.
void frmDruckListe::seiteEinpassen() {
  Sanduhr sanduhr;
  const int bw = pixelZuTwipsX(bildHintergrund_->width()), bh = pixelZuTwipsY(bildHintergrund_->height());
  const QSizeF papier = DruckflaecheMm(Drucker());
  // A printer that reports no width gets the ratio 1.414, which avoids a division by zero.
  const double aspekt = papier.width() > 0 ? papier.height() / papier.width() : 1.414;
  int pw = bw - 2 * kSeitenrand;
  int ph = int(std::lround(aspekt * pw));
  int pl = kSeitenrand;
  int pt = (bh - ph) / 2;
  if (ph + 2 * kSeitenrand > bh) {
    ph = bh - 2 * kSeitenrand;
    pw = int(std::lround(ph / aspekt));
    pt = kSeitenrand;
    pl = (bw - pw) / 2;
  }
  // Keeps at least 15 twips, one pixel at 96 dpi, even if the borders use up the whole background.
  pw = std::max(pw, 15);
  ph = std::max(ph, 15);
  const QRect seite(twipsZuPixelX(pl), twipsZuPixelY(pt), twipsZuPixelX(pw), twipsZuPixelY(ph));
  seite_w_->setGeometry(seite);
  // The shadow is shifted by a fiftieth of the page's width: 9758 twips give 195, or 13 pixels.
  const int versatz = pw / 50;
  schatten_->setGeometry(seite.translated(twipsZuPixelX(versatz), twipsZuPixelY(versatz)));
  schatten_->lower();
}

void frmDruckListe::abbilden() {
  // The layout is loaded once, on the first mapping, because it needs the printer's area. Later
  // calls keep the margins changed in the meantime. done() reads the same flag to know whether
  // there is a layout to save.
  if (!layoutGeladen_) {
    const QSizeF papier = DruckflaecheMm(Drucker());
    layout_ = LayoutLaden(float(papier.width()), float(papier.height()));
    layoutGeladen_ = true;
  }
  // abbildung_ depends on both layout_ and the page's size. Whoever changes either has to call
  // abbilden() before drawing or evaluating the mouse.
  const QPointF groesse = inTwips(QPointF(seite_w_->width(), seite_w_->height()));
  abbildung_ = Abbilden(layout_, groesse.x(), groesse.y());
}

// Writes the margins of layout_ back into the fields, so they show what is in force and not what
// was typed.
void frmDruckListe::randfelderSetzen() {
  const Randwerte w = Randfelder(layout_);
  const std::pair<QLineEdit*, int> felder[] = {
      {edLinks_, w.links}, {edOben_, w.oben}, {edRechts_, w.rechts}, {edUnten_, w.unten}};
  for (const auto& [feld, wert] : felder) {
    feld->setText(QString::number(wert));
    // The remembered text follows in the field that has the focus; otherwise leaving it would take
    // the program's own change for the user's input.
    if (feld->hasFocus()) feldtextBeimEintritt_ = feld->text();
  }
}

const Druckliste& frmDruckListe::druckliste() {
  // Read at first use and kept for the life of the preview.
  if (!druckliste_) druckliste_ = DrucklisteVon(liste_);
  return *druckliste_;
}

// Chooses the font for the given device and then measures the columns with it. The need is filled
// in second because it depends on that font.
frmDruckListe::Messung frmDruckListe::messen(const QPaintDevice* drucker) {
  Neuzeichnensperre sperre(liste_);
  Messung m{Druckschrift(druckliste().schrift, drucker), {}};
  m.bedarf = Spaltenbedarf(druckliste(), m.schrift);
  return m;
}

// Keeps the measurement for the program's printer, so that repainting does not measure the list
// each time. druckereinrichtung() discards it.
const frmDruckListe::Messung& frmDruckListe::messung() {
  if (!messung_) {
    Sanduhr sanduhr;
    messung_.emplace(messen(&Drucker()));
  }
  return *messung_;
}

const Druckschrift& frmDruckListe::druckschrift() { return messung().schrift; }

Seitengeometrie frmDruckListe::druckgeometrie() {
  const Messung& m = messung();
  return DruckerGeometrie(layout_, druckliste(), m.bedarf, m.schrift, twipsProMm());
}

// Derived from the printer's geometry instead of being worked out separately, so preview and paper
// start from the same measurement.
Seitengeometrie frmDruckListe::vorschaugeometrie() { return VorschauGeometrie(druckgeometrie(), abbildung_); }

// Does not paint itself: it brings page count, current page and indicator up to date and requests
// a repaint, which arrives in seiteMalen(). Call it after each change to layout_, abbildung_ or
// seite_.
void frmDruckListe::seiteZeichnen() {
  Sanduhr sanduhr;
  const Seitengeometrie g = vorschaugeometrie();
  seitenzahl_ = g.aufteilung.seiten;
  zeilenProSeite_ = g.aufteilung.zeilenProSeite;
  // seite_ counts from 0. If page index 4 was shown and 3 pages are left, it becomes 2; with no
  // pages it stays 0.
  seite_ = std::clamp(seite_, 0, std::max(0, seitenzahl_ - 1));
  // frmDrucken reads the page count from this text, after the slash, so the form "1/5" has to be
  // kept.
  ssSeite_->setText(QString::number(seite_ + 1) + u'/' + QString::number(seitenzahl_));
  // Both buttons stay enabled on the first and last page too; a press there brings the message of
  // the page functions.
  btnVorher_->setEnabled(seitenzahl_ > 1);
  btnNaechste_->setEnabled(seitenzahl_ > 1);
  seite_w_->update();
}

void frmDruckListe::seiteMalen(QPainter& p) {
  p.fillRect(seite_w_->rect(), Qt::white);
  // Without a list the page stays blank.
  if (!liste_) return;
  const Seitengeometrie g = vorschaugeometrie();
  Zeichenflaeche fl;
  fl.vorschau = true;
  // On screen one unit is a twip: at 96 dpi 1440 units make 96 pixels. In seitenDrucken() the unit
  // is a millimetre.
  fl.pixelProEinheitX = seite_w_->logicalDpiX() / 1440.0;
  fl.pixelProEinheitY = seite_w_->logicalDpiY() / 1440.0;
  fl.einheitenProMm = abbildung_.massstabX;
  {
    Neuzeichnensperre sperre(liste_);
    SeiteZeichnen(p, fl, g, druckliste(), druckschrift(), seite_);
  }
  if (ziehen_ != Ziehmodus::Keiner) {
    // The rubber band inverts what lies under it, like an XOR outline.
    const QRectF band = Gummiband(abbildung_, ziehen_, ziehStart_, ziehJetzt_);
    p.save();
    // The difference to white is 255 minus the value below, so the line is black on white paper
    // and light on dark text.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(band.x() * fl.pixelProEinheitX, band.y() * fl.pixelProEinheitY,
                      band.width() * fl.pixelProEinheitX, band.height() * fl.pixelProEinheitY));
    p.restore();
  }
}

void frmDruckListe::naechsteSeite() {
  // While this is set, eventFilter() skips the margin check. If the message takes the focus from a
  // field, no second message about the margin follows.
  navigieren_ = true;
  // The index of the last page is seitenzahl_ - 1: of 5 pages, 4 is the last.
  if (seite_ < seitenzahl_ - 1)
    ++seite_;
  else
    Fehlermeldung(QStringLiteral("Letzte Seite erreicht!"));
  seiteZeichnen();
  navigieren_ = false;
}

void frmDruckListe::vorherigeSeite() {
  navigieren_ = true;
  // Mirrors naechsteSeite(): at index 0 the page stays and the message appears.
  if (seite_ > 0)
    --seite_;
  else
    Fehlermeldung(QStringLiteral("Erste Seite erreicht!"));
  seiteZeichnen();
  navigieren_ = false;
}

void frmDruckListe::druckereinrichtung() {
  QPrinter& d = Drucker();
  // Must be read before the setup opens, since that may change the same printer object and the old
  // area would be lost for the scaling.
  const QSizeF alt = DruckflaecheTwips(d);
  if (!DruckereinrichtungZeigen(this)) return;
  Sanduhr sanduhr;
  seite_ = 0;
  const QSizeF neu = DruckflaecheTwips(d);
  // Fits the existing layout to the new print area instead of loading it again, which would
  // discard margins changed in this preview.
  LayoutSkalieren(layout_, alt.width(), alt.height(), neu.width(), neu.height());
  // Another printer may set the font at another resolution.
  messung_.reset();
  // LayoutLaden() received the paper size once, at the first mapping, so the new size has to be
  // entered here by hand.
  const QSizeF papier = DruckflaecheMm(d);
  layout_.papierBreite = float(papier.width());
  layout_.papierHoehe = float(papier.height());
  // The new paper may have other proportions, so the page is fitted again before it is mapped.
  seiteEinpassen();
  abbilden();
  randfelderSetzen();
  seiteZeichnen();
}

// Prints the pages von to bis, counted from 1 and both included. Returns false without a list or
// if the printer cannot begin or finish, and true for an empty range.
bool frmDruckListe::seitenDrucken(QPrinter& drucker, int von, int bis) {
  if (!liste_) return false;
  if (von > bis) return true;  // no page in the range: nothing goes to the printer
  // The program's printer prints what the preview showed; another one is measured anew.
  std::optional<Messung> eigene;
  if (&drucker != &Drucker()) eigene.emplace(messen(&drucker));
  // m may refer into eigene, which therefore has to live until the end of the function. The stored
  // measurement is not touched by a foreign printer.
  const Messung& m = eigene ? *eigene : messung();
  const Druckschrift& schrift = m.schrift;
  const Seitengeometrie g = DruckerGeometrie(layout_, druckliste(), m.bedarf, schrift, twipsProMm());
  QPainter p;
  if (!p.begin(&drucker)) return false;
  // Whole pixels over whole millimetres, as the printer reports its drawable area.
  const QRectF pixel = drucker.pageRect(QPrinter::DevicePixel);
  const QSizeF mm = DruckflaecheMm(drucker);
  Zeichenflaeche fl;
  fl.vorschau = false;
  // Units are millimetres here: 4800 pixels over 203 mm give about 23.6 pixels per unit. A size
  // below 1 mm counts as 1, which avoids a division by zero.
  fl.pixelProEinheitX = std::round(pixel.width()) / std::max(1.0, std::round(mm.width()));
  fl.pixelProEinheitY = std::round(pixel.height()) / std::max(1.0, std::round(mm.height()));
  {
    Neuzeichnensperre sperre(liste_);
    for (int n = von; n <= bis; ++n) {
      // SeiteZeichnen() counts pages from 0. For 2 to 4 it receives 1, 2 and 3.
      SeiteZeichnen(p, fl, g, druckliste(), schrift, n - 1);
      // A new page is begun between pages and not after the last, which would add a blank sheet.
      if (n != bis) drucker.newPage();
    }
  }
  // Ending the painter closes the print job, so its result counts towards success as well.
  return p.end();
}

void frmDruckListe::drucklauf() {
  int von = 0, bis = 0;
  {
    frmDrucken bereich(ssSeite_->text(), this);
    // The result of exec() is not needed: after a cancel frmDrucken hands back 0 for both pages,
    // and bis == 0 ends the run below.
    bereich.exec();
    von = bereich.von();
    bis = bereich.bis();
  }
  edVonSeite_->setText(QString::number(von));
  edBisSeite_->setText(QString::number(bis));
  if (bis == 0) return;
  bool gedruckt = false;
  {
    // The inner block ends the Sanduhr before the error message can open.
    Sanduhr sanduhr;
    gedruckt = seitenDrucken(Drucker(), von, bis);
    edVonSeite_->setText(QStringLiteral("0"));
    edBisSeite_->setText(QStringLiteral("0"));
  }
  if (!gedruckt) {
    // The preview stays, so that another printer or file can be chosen.
    Fehlermeldung(QStringLiteral("Keine Druckausgabe möglich !"), QStringLiteral("Fehler"));
    return;
  }
  // A successful run closes the preview. That includes an empty range, for which seitenDrucken()
  // returns true.
  accept();
}

void frmDruckListe::zeigerSetzen(Zeigerform form) {
  // Remembered because mausGedrueckt() passes it to ZiehenBeginnen(): the shape shown under the
  // mouse takes part in choosing the kind of drag.
  zeiger_ = form;
  switch (form) {
    case Zeigerform::NordwestSuedost: seite_w_->setCursor(Qt::SizeFDiagCursor); break;
    case Zeigerform::NordostSuedwest: seite_w_->setCursor(Qt::SizeBDiagCursor); break;
    case Zeigerform::Verschieben: seite_w_->setCursor(Qt::SizeAllCursor); break;
    case Zeigerform::Kreuz: seite_w_->setCursor(Qt::CrossCursor); break;
    case Zeigerform::Standard: seite_w_->unsetCursor(); break;
  }
}

// Without a drag the move chooses the pointer shape; during one it moves the end of the rubber
// band and has the page repainted.
void frmDruckListe::mausBewegt(QPointF punkt) {
  if (ziehen_ == Ziehmodus::Keiner) {
    zeigerSetzen(ZeigerFuer(abbildung_, punkt));
    return;
  }
  ziehJetzt_ = punkt;
  seite_w_->update();
}

void frmDruckListe::mausGedrueckt(QPointF punkt) {
  if (ziehen_ != Ziehmodus::Keiner) return;
  const Ziehmodus modus = ZiehenBeginnen(abbildung_, zeiger_, punkt);
  // A press that begins no drag leaves pointer and state alone.
  if (modus == Ziehmodus::Keiner) return;
  ziehen_ = modus;
  // Both ends start at the same point, so the first repaint does not use the end of an earlier
  // drag.
  ziehStart_ = ziehJetzt_ = punkt;
  zeigerSetzen(modus == Ziehmodus::Verschieben ? Zeigerform::Verschieben : Zeigerform::Kreuz);
  seite_w_->update();
}

void frmDruckListe::mausLosgelassen(QPointF punkt) {
  if (ziehen_ == Ziehmodus::Keiner) return;
  const Ziehmodus modus = ziehen_;
  const std::optional<QRectF> flaeche = ZiehenBeenden(abbildung_, modus, ziehStart_, punkt);
  // Without a resulting area the layout stays as it was, and the page is merely redrawn without
  // the band.
  if (flaeche) {
    LayoutAusVorschau(layout_, abbildung_, *flaeche);
    // Moving the area keeps the current page. Other drags go back to the first, as a changed area
    // can alter the page count.
    if (modus != Ziehmodus::Verschieben) seite_ = 0;
    abbilden();
    randfelderSetzen();
  }
  // Reset before the redraw, since seiteMalen() draws the band as long as a drag is set. From here
  // on margin fields are checked again too.
  ziehen_ = Ziehmodus::Keiner;
  seiteZeichnen();
  zeigerSetzen(Zeigerform::Standard);
}

void frmDruckListe::randPruefen(QLineEdit* feld) {
  // All four values go along, together with the field that was left, so RandUebernehmen() has the
  // opposite margins at hand. An empty text in return means that the margin was accepted.
  const Randwerte werte{int(IniZahlAusText(edLinks_->text())), int(IniZahlAusText(edOben_->text())),
                        int(IniZahlAusText(edRechts_->text())), int(IniZahlAusText(edUnten_->text()))};
  const Randfeld welches = feld == edLinks_   ? Randfeld::Links
                           : feld == edOben_  ? Randfeld::Oben
                           : feld == edRechts_ ? Randfeld::Rechts
                                              : Randfeld::Unten;
  const QString fehler = RandUebernehmen(layout_, welches, werte);
  if (!fehler.isEmpty()) {
    // The text stays for correcting; leaving the field again checks it again.
    fehlerfeld_ = feld;
    Fehlermeldung(fehler);
    // The focus is still changing hands while this runs, so it is put back once the event loop is
    // reached. The QPointer covers a preview closed before then.
    QPointer<QLineEdit> zurueck(feld);
    QTimer::singleShot(0, this, [zurueck] {
      if (zurueck) zurueck->setFocus();
    });
    return;
  }
  // The layout has changed: map it anew first, then refresh fields and page from it.
  abbilden();
  randfelderSetzen();
  seiteZeichnen();
}

bool frmDruckListe::eventFilter(QObject* o, QEvent* e) {
  auto* feld = qobject_cast<QLineEdit*>(o);
  const bool randfeld = feld && (feld == edLinks_ || feld == edOben_ || feld == edRechts_ || feld == edUnten_);
  if (!randfeld) return QDialog::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::KeyPress: {
      // Digits and Backspace; any other character is dropped with a beep.
      auto* k = static_cast<QKeyEvent*>(e);
      // Combinations with Ctrl pass unchecked, so copying and the like keep working.
      if (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) break;
      const QString t = k->text();
      // Keys without text, such as the arrows, and control characters, such as Backspace with code
      // 8, pass as well.
      if (t.isEmpty() || t.at(0).unicode() < 32 || t.at(0).isDigit()) break;
      Signalton();
      return true;
    }
    case QEvent::FocusIn:
      // After a refused entry the old text is kept. If "20" became "999" and was refused, the
      // comparison is still with "20", so leaving the field with "999" checks it again. On a
      // normal entry the current text is remembered.
      if (fehlerfeld_ != feld) feldtextBeimEintritt_ = feld->text();
      fehlerfeld_ = nullptr;
      break;
    case QEvent::FocusOut:
      // No check while the window is being built, pages are turned, the preview closes or a drag
      // is under way: the focus may move then without the user having finished the entry.
      if (laden_ || navigieren_ || beendet_ || ziehen_ != Ziehmodus::Keiner) break;
      // Merely passing through with Tab changes nothing and causes no new layout.
      if (feld->text() != feldtextBeimEintritt_) randPruefen(feld);
      break;
    default:
      break;
  }
  return QDialog::eventFilter(o, e);
}

void frmDruckListe::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter on a button presses it; anywhere else it moves on like Tab.
    auto* knopf = qobject_cast<QToolButton*>(focusWidget());
    if (knopf && knopf->window() == this)
      knopf->animateClick();
    else
      focusNextChild();
    // The key ends here; QDialog would otherwise use Enter to press a default button.
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);  // Escape closes
}

// Accepting, cancelling and closing the window all come through here. Size and layout are saved
// once, and not for a window that stopped at the missing font.
void frmDruckListe::done(int r) {
  if (!beendet_ && !schriftFehlt_) {
    // Set first, so that a margin field losing the focus during the closing is no longer checked.
    beendet_ = true;
    // The size of a maximized, minimized or full-screen window is not stored; the last normal size
    // in the settings remains. Values are in twips, as the constructor reads them.
    if (!isMinimized() && !isMaximized() && !isFullScreen())
      IniSchreibenAlle({{QStringLiteral("DruckVorschau"), QStringLiteral("Width"), ohneVorzeichen(pixelZuTwipsX(width()))},
                        {QStringLiteral("DruckVorschau"), QStringLiteral("Height"),
                         ohneVorzeichen(pixelZuTwipsY(height()))}});
    // If no layout was loaded, saving would overwrite the stored margins with unset ones.
    if (layoutGeladen_) LayoutSpeichern(layout_);
    layoutGeladen_ = false;
    DialogEnde(this);
  }
  QDialog::done(r);
}

// Opens the preview for a list after checking that it is idle and that the printer has a usable
// area. The checks come before the window is built, because fitting and mapping the page depend on
// that area.
void DruckvorschauZeigen(frmTabelle* liste) {
  // A list that a run is filling or emptying is not printed meanwhile.
  if (!liste || liste->beschaeftigt() || EinLaufAktiv()) return;
  zuDruckendeListe() = liste;
  QPrinter& drucker = Drucker();
  const QSizeF papier = DruckflaecheMm(drucker);
  if (!DruckerBereit(drucker) || papier.width() <= 0 || papier.height() <= 0) {
    Fehlermeldung(QStringLiteral("Keine Druckausgabe möglich !"), QStringLiteral("Fehler"));
    return;
  }
  QWidget* besitzer = hauptfensterWidget() ? hauptfensterWidget() : liste->window();
  // The window is created inside the function passed on. With a missing font the constructor has
  // already shown its message; the window is deleted and nullptr tells the caller that there is
  // nothing to show.
  DialogZeigen(
      [liste, besitzer]() -> QWidget* {
        auto* vorschau = new frmDruckListe(liste, besitzer);
        if (vorschau->schriftFehlt()) {
          delete vorschau;
          return nullptr;
        }
        // From here on the preview deletes itself when it is closed, so nobody else may delete it.
        vorschau->setAttribute(Qt::WA_DeleteOnClose);
        return vorschau;
      },
      true);
}

}  // namespace dust
