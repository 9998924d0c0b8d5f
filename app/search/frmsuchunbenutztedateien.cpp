// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/frmsuchunbenutztedateien.h"

#include "platform/paketdateien.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/lists/frmsicher.h"
#include "app/search/frmindizes.h"
#include "app/search/suchlogik.h"
#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"

namespace dust {

namespace {

const QString kTippLaufwerk = QStringLiteral("Wählen Sie die Laufwerke aus, die durchsucht werden sollen");

}  // namespace

// The 3D panel of the criterion: breaks the text at blanks and, where a text
// has none (the own extensions), anywhere, so nothing runs off the panel.
class Kriteriumsfeld : public QFrame {
 public:
  explicit Kriteriumsfeld(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
  }
  QString text() const { return text_; }
  // Only schedules a repaint. The panel does not resize to its text; the dialog has fixed the
  // height beforehand.
  void setText(const QString& t) {
    text_ = t;
    update();
  }
  // Space kept free on the right (where the picture button covers the panel).
  void setRechterRand(int px) {
    // Affects painting only. textHoehe() ignores this margin, so its caller passes a width that is
    // already reduced.
    rand_ = px;
    update();
  }
  // Height the text needs at a width.
  int textHoehe(const QString& t, int breite) const {
    // Measures with the same break rules, font and line layout as paintEvent(); a change to one of
    // them must reach both, or text would be cut off.
    QTextLayout l(umbruchText(t), font());
    // Frame and inner margin count at the top and the bottom: with a frame of 1 and a margin of 3
    // that adds 8 pixels.
    return layouten(l, breite) + 2 * (frameWidth() + kInnen);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect r = contentsRect().adjusted(kInnen, kInnen, -kInnen - rand_, -kInnen);
    // Text taller than the panel is cut at the inner edge instead of running over the frame.
    p.setClipRect(r);
    QTextLayout l(umbruchText(text_), font());
    layouten(l, r.width());
    l.draw(&p, r.topLeft());
  }

 private:
  static constexpr int kInnen = 3;
  // A line may break after each separator, never inside an extension.
  static QString umbruchText(QString t) { return t.replace(QLatin1Char(';'), QStringLiteral(";\u200B")); }
  // Breaks the text into lines of the given width, stacks them and returns the total height.
  // createLine() gives an invalid line once the text is used up, which ends the loop. Each line
  // needs its width first, because its height is known only after it has been filled.
  int layouten(QTextLayout& l, int breite) const {
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.setTextOption(o);
    l.beginLayout();
    qreal y = 0;
    for (QTextLine z = l.createLine(); z.isValid(); z = l.createLine()) {
      z.setLineWidth(breite);
      z.setPosition(QPointF(0, y));
      y += z.height();
    }
    l.endLayout();
    // Rounds up, so a fraction of a pixel does not cost the last line its lower edge: 31.25 gives
    // 32, while 32.0 stays 32.
    return static_cast<int>(y + 0.999);
  }
  // Kept without the invisible break characters, which are added just for layout. The dialog reads
  // its search criterion back through text(), so they must not get in here.
  QString text_;
  int rand_ = 0;
};

frmSuchUnbenutzteDateien::frmSuchUnbenutzteDateien(QWidget* parent) : Anfragedialog(parent) {
  // The search that this dialog starts finds the index read meanwhile.
  if (zustand().Paketschutz) Paketindex::vorlesen();
  setObjectName(QStringLiteral("frmSuchUnbenutzteDateien"));
  setWindowTitle(QStringLiteral("Unbenutzte Dateien suchen"));

  const int labelBreite = twipsZuPixelX(1700);
  const int feldBreite = twipsZuPixelX(3110);
  const int knopfBreite = twipsZuPixelX(1320);
  // musterLayout() computes the button's width by the same formula; the two have to agree, or the
  // height measured below would not fit the space the text really gets.
  const int bildBreite = std::max(twipsZuPixelX(255), 20);

  auto beschriftung = [&](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(labelBreite);
    return l;
  };
  auto* label1 = beschriftung("Label1", QStringLiteral("Wo Suchen: "));
  auto* label2 = beschriftung("Label2", QStringLiteral("Sicherheitsabfragen : "));
  auto* label4 = beschriftung("Label4", QStringLiteral("Suchen nach: "));
  auto* label3 = beschriftung("Label3", QStringLiteral("Dateisuchkriterium : "));

  lstDrive_ = new QComboBox(this);
  lstDrive_->setObjectName(QStringLiteral("lstDrive"));
  lstDrive_->setToolTip(kTippLaufwerk);
  lstDrive_->setMinimumWidth(feldBreite);
  label1->setBuddy(lstDrive_);

  lblAskDel_ = new QLabel(this);
  lblAskDel_->setObjectName(QStringLiteral("lblAskDel"));
  lblAskDel_->setToolTip(QStringLiteral("Zeigt die aktuelle Einstellung der Sicherheitsabfragen"));
  lblAskDel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lblAskDel_->setMargin(2);

  cbSicher_ = new QToolButton(this);
  cbSicher_->setObjectName(QStringLiteral("CBSicher"));
  cbSicher_->setIcon(Punktbild(palette()));
  cbSicher_->setToolTip(QStringLiteral("Ändert die gewählten Einstellungen für die Sicherheitsabfragen"));
  cbSicher_->setFixedWidth(bildBreite);
  cbSicher_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

  cbSuchennach_ = new QComboBox(this);
  cbSuchennach_->setObjectName(QStringLiteral("CBSuchennach"));
  cbSuchennach_->setToolTip(kTippLaufwerk);
  label4->setBuddy(cbSuchennach_);

  // Criterion panel and its picture button share one row: the button stands on
  // the panel's right end; the panel is narrowed to end before it only for the
  // own extensions.
  auto* musterZeile = new QWidget(this);
  lblDateimuster_ = new Kriteriumsfeld(musterZeile);
  lblDateimuster_->setObjectName(QStringLiteral("lblDateimuster"));
  lblDateimuster_->setToolTip(QStringLiteral("Hier werden alle Dateiindizes dargestellt, nach denen gesucht werden"));
  cbDateimuster_ = new QToolButton(musterZeile);
  cbDateimuster_->setObjectName(QStringLiteral("CBDateimuster"));
  cbDateimuster_->setIcon(Punktbild(palette()));
  cbDateimuster_->setToolTip(QStringLiteral("Stellen Sie ihre eigenen Indizes zusammen"));
  // The row is made tall enough for the longest fixed criterion, so choosing another category does
  // not change the size of the dialog.
  int musterHoehe = twipsZuPixelY(645);
  for (int i = 0; i < kAnzahlKategorien; ++i) {
    // Categories after kKategorieEigene get their text from ErweitertesKriterium(), here with
    // default numbers; the others get it from Kategoriekriterium().
    const QString k = i > kKategorieEigene ? ErweitertesKriterium(i, {}) : Kategoriekriterium(i);
    musterHoehe = std::max(musterHoehe, lblDateimuster_->textHoehe(k, feldBreite - bildBreite - 8));
  }
  musterZeile->setFixedHeight(musterHoehe);
  musterZeile->setMinimumWidth(feldBreite);
  // Panel and button overlap and are placed by hand, not by a layout, so the dialog has to learn
  // of each resize of the row.
  musterZeile->installEventFilter(this);

  // The number of the categories that have one, below the criterion.
  lblGrenze_ = beschriftung("lblGrenze", QString());
  edGrenze_ = new QSpinBox(this);
  edGrenze_->setObjectName(QStringLiteral("EDGrenze"));
  // Only the minimum is common to the categories with a number; grenzeZeigen() sets the maximum
  // for each.
  edGrenze_->setMinimum(1);
  edGrenze_->setAccelerated(true);
  lblGrenze_->setBuddy(edGrenze_);
  // A stored number outside the range is brought to the nearest end, so a 0 becomes 1. Both
  // numbers are held in members, as the one spin box serves them in turn and each must survive a
  // change of category.
  grossMB_ = std::clamp(zustand().GrossMB, 1, kGrossHoechstens);
  altTage_ = std::clamp(zustand().AltTage, 1, kAltHoechstens);

  OkAbbruchKnoepfe(this, knopfBreite, btnOk_, btnAbbruch_, [this] { ok(); }, [this] { verwerfen(); });
  btnDetails_ = Dialogknopf(this, "BtnDetails", QStringLiteral("&Details >>"), knopfBreite);

  auto* feld = new QFrame(this);
  feld->setObjectName(QStringLiteral("Frame"));
  feld->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  auto* raster = new QGridLayout(feld);
  raster->setHorizontalSpacing(6);
  raster->addWidget(label1, 0, 0);
  raster->addWidget(lstDrive_, 0, 1, 1, 2);
  raster->addWidget(label2, 1, 0);
  raster->addWidget(lblAskDel_, 1, 1);
  raster->addWidget(cbSicher_, 1, 2);
  raster->addWidget(label4, 2, 0);
  raster->addWidget(cbSuchennach_, 2, 1, 1, 2);
  raster->addWidget(label3, 3, 0, Qt::AlignTop);
  raster->addWidget(musterZeile, 3, 1, 1, 2);
  raster->addWidget(lblGrenze_, 4, 0);
  raster->addWidget(edGrenze_, 4, 1, 1, 2);
  raster->setColumnStretch(1, 1);

  QVBoxLayout* knoepfe = Knopfspalte({btnOk_, btnAbbruch_});
  knoepfe->addWidget(btnDetails_);

  auto* gesamt = new QHBoxLayout(this);
  gesamt->addWidget(feld, 1);
  gesamt->addLayout(knoepfe);
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  // The number field is set up before the criterion is rebuilt, so both already belong to the new
  // category.
  connect(cbSuchennach_, &QComboBox::currentIndexChanged, this, [this](int i) {
    grenzeZeigen();
    kriteriumAktualisieren();
    statusZeigen(i);
  });
  // Shows the help for an entry while the user moves through the open list, before anything is
  // chosen.
  connect(cbSuchennach_, &QComboBox::highlighted, this, [this](int i) { statusZeigen(i); });
  // The value belongs to the category chosen at this moment and goes to that member alone. The
  // criterion is rebuilt each time, because its text contains the number.
  connect(edGrenze_, &QSpinBox::valueChanged, this, [this](int n) {
    if (cbSuchennach_->currentIndex() == kKategorieGross) grossMB_ = n;
    if (cbSuchennach_->currentIndex() == kKategorieAlt) {
      altTage_ = n;
      // Singular for exactly 1, otherwise plural; the suffix does not alter the value, so this
      // handler is not called again.
      edGrenze_->setSuffix(n == 1 ? QStringLiteral(" Tag") : QStringLiteral(" Tage"));
    }
    kriteriumAktualisieren();
  });
  connect(cbSicher_, &QToolButton::clicked, this, [this] {
    SicherheitsabfragenZeigen(this);
    sicherheitsmodusZeigen();
  });
  // The editor stores its list itself on Ok, so the criterion is simply rebuilt from the settings,
  // whether or not something was changed.
  connect(cbDateimuster_, &QToolButton::clicked, this, [this] {
    IndizesBearbeiten(this);
    kriteriumAktualisieren();
  });
  connect(btnDetails_, &QPushButton::clicked, this, [this] {
    btnDetails_->setText(btnDetails_->text() == QStringLiteral("Details >> ") ? QStringLiteral("<< Schließen")
                                                                              : QStringLiteral("Details >> "));
  });

  // Opening: drives with the remembered one, the confirmation mode, category 0.
  const QStringList laufwerke = Laufwerkseintraege(SuchLaufwerke());
  lstDrive_->addItems(laufwerke);
  lstDrive_->setCurrentIndex(Laufwerksindex(laufwerke, zustand().Drive));
  sicherheitsmodusZeigen();
  // Filling the empty box makes row 0 current and thereby already fires the handler connected
  // above, so all the widgets it uses must exist by now.
  cbSuchennach_->addItems(Kategorieneintraege());
  for (int i = 0; i < cbSuchennach_->count(); ++i)
    cbSuchennach_->setItemData(i, KategorieStatustext(i), Qt::StatusTipRole);
  cbSuchennach_->setCurrentIndex(0);
  // Called directly because setCurrentIndex(0) sends no signal when row 0 is current already.
  grenzeZeigen();
  kriteriumAktualisieren();

  adjustSize();  // the final size, so that centring and the background fit it
  DialogInit(this);
  // Registered last, when the dialog is complete; Suchdialog() finds it through this.
  AnfrageVon<frmSuchUnbenutzteDateien>() = this;
}

frmSuchUnbenutzteDateien::~frmSuchUnbenutzteDateien() {
  // Removes the category help that statusZeigen() left in the main window's status line; there may
  // be no main window any more.
  if (auto* haupt = hauptfenster()) haupt->StatusHilfe(QString());
}

QString frmSuchUnbenutzteDateien::kategorie() const { return cbSuchennach_->currentText(); }
QString frmSuchUnbenutzteDateien::kriterium() const { return lblDateimuster_->text(); }
// The drive and the numbers are the ones OK stored (the settings).
Suchanfrage frmSuchUnbenutzteDateien::anfrage() const {
  const int index = cbSuchennach_->currentIndex();
  const Suchgrenzen grenzen{zustand().GrossMB, zustand().AltTage};
  // The pattern is derived from the same criterion text the user sees, together with the
  // category's index and the stored numbers.
  return {kategorie(), kriterium(), zustand().Drive, index, Kategoriemuster(index, kriterium(), grenzen)};
}
QWidget* frmSuchUnbenutzteDateien::lblDateimuster() const { return lblDateimuster_; }

// Only watches: the row has its new size when the event arrives, so the children can be placed
// from it, and the event is still passed on.
bool frmSuchUnbenutzteDateien::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Resize && o == lblDateimuster_->parentWidget()) musterLayout();
  return QDialog::eventFilter(o, e);
}

// Places panel and button within the row. With a row 207 wide and a button of 20, the panel for
// the own extensions is 185 wide with no extra margin; for the other categories it is 207 wide
// with 22 kept free. The text ends before the button either way.
void frmSuchUnbenutzteDateien::musterLayout() {
  QWidget* zeile = lblDateimuster_->parentWidget();
  const int b = std::max(twipsZuPixelX(255), 20);
  const bool eigene = cbSuchennach_->currentIndex() == kKategorieEigene;
  const int w = zeile->width(), h = zeile->height();
  cbDateimuster_->setGeometry(w - b, 0, b, h);
  // 3110 twips (under the button) for the fixed categories, 2870 (before it)
  // for the own extensions; the text never runs under the button.
  lblDateimuster_->setGeometry(0, 0, eigene ? w - b - 2 : w, h);
  lblDateimuster_->setRechterRand(eigene ? 0 : b + 2);
  // The two are siblings and overlap for the fixed categories, so the button has to lie on top to
  // be seen and clicked.
  cbDateimuster_->raise();
}

// The layout comes first, since the panel's width depends on whether the own extensions are
// chosen.
void frmSuchUnbenutzteDateien::kriteriumAktualisieren() {
  musterLayout();
  const int index = cbSuchennach_->currentIndex();
  if (index > kKategorieEigene) {
    // Uses the numbers held in the dialog, not the stored settings, so the text follows the spin
    // box before Ok.
    lblDateimuster_->setText(ErweitertesKriterium(index, {grossMB_, altTage_}));
    return;
  }
  lblDateimuster_->setText(KriteriumAktualisieren(index, zustand().Indexliste, lblDateimuster_->text()));
}

// The field of the number shows only for the categories that have one, with
// that category's number and unit.
void frmSuchUnbenutzteDateien::grenzeZeigen() {
  const int index = cbSuchennach_->currentIndex();
  const bool gross = index == kKategorieGross;
  const bool sichtbar = KategorieMitZahl(index);
  if (sichtbar) {
    // Without this, lowering the maximum could clamp the other category's value and send
    // valueChanged. The handler, seeing the new category, would then overwrite its member before
    // it is shown below.
    const QSignalBlocker still(edGrenze_);
    // The maximum has to precede the value, or the value would be cut to the range of the category
    // shown before.
    edGrenze_->setMaximum(gross ? kGrossHoechstens : kAltHoechstens);
    edGrenze_->setValue(gross ? grossMB_ : altTage_);
    // The handler that normally picks singular or plural is silenced here, so the suffix is chosen
    // again.
    edGrenze_->setSuffix(gross ? QStringLiteral(" MB") : altTage_ == 1 ? QStringLiteral(" Tag") : QStringLiteral(" Tage"));
    edGrenze_->setToolTip(gross ? QStringLiteral("Die kleinste Größe der gesuchten Dateien in MB")
                                : QStringLiteral("Wie viele Tage die gesuchten Dateien mindestens nicht geändert wurden"));
    lblGrenze_->setText(gross ? QStringLiteral("Mindestgröße: ") : QStringLiteral("Mindestalter: "));
  }
  lblGrenze_->setVisible(sichtbar);
  edGrenze_->setVisible(sichtbar);
}

void frmSuchUnbenutzteDateien::statusZeigen(int index) {
  if (auto* haupt = hauptfenster()) haupt->StatusHilfe(KategorieStatustext(index));
}

void frmSuchUnbenutzteDateien::sicherheitsmodusZeigen() { lblAskDel_->setText(SicherOptionstext(zustand().AskDelMode)); }

// The settings are written only inside the function handed to bestaetigen(); until then the
// choices live in the widgets and the two members.
void frmSuchUnbenutzteDateien::ok() {
  bestaetigen([this] {
    // Row 0, or no row at all (-1), is stored as an empty string rather than as the entry's text;
    // only the rows from 1 on store their text.
    zustand().Drive = lstDrive_->currentIndex() <= 0 ? QString() : lstDrive_->currentText();
    zustand().GrossMB = grossMB_;
    zustand().AltTage = altTage_;
  });
}

frmSuchUnbenutzteDateien* Suchdialog() { return AnfrageVon<frmSuchUnbenutzteDateien>().data(); }

// Returns nothing when the dialog was not confirmed or no longer exists. The request is read from
// the dialog after it has run, so the dialog must outlive AnfrageAusfuehren();
// SuchdialogSchliessen() is the separate step that closes it.
std::optional<Suchanfrage> SuchdialogAusfuehren(QWidget* besitzer) {
  if (!AnfrageAusfuehren<frmSuchUnbenutzteDateien>(besitzer)) return std::nullopt;
  const frmSuchUnbenutzteDateien* dialog = Suchdialog();
  if (!dialog) return std::nullopt;
  return dialog->anfrage();
}

void SuchdialogSchliessen() { AnfrageSchliessen<frmSuchUnbenutzteDateien>(); }

}  // namespace dust
