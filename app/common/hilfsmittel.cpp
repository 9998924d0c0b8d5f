// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/hilfsmittel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/common/einstellungen.h"
#include "app/common/hauptfenster.h"
#include "app/common/meldung.h"
#include "app/common/zahltext.h"
#include "platform/dustlib.h"
#include "platform/testhaken.h"

namespace dust {

// ------------------------------------------------------------------ twips

namespace {

qreal dpiX() {
  const QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         ? QGuiApplication::primaryScreen()
                         : nullptr;
  return s ? s->logicalDotsPerInchX() : 96.0;
}

qreal dpiY() {
  const QScreen* s = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         ? QGuiApplication::primaryScreen()
                         : nullptr;
  return s ? s->logicalDotsPerInchY() : 96.0;
}

int runden(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

int twipsZuPixelX(int twips) { return runden(twips * dpiX() / 1440.0); }
int twipsZuPixelY(int twips) { return runden(twips * dpiY() / 1440.0); }
int pixelZuTwipsX(int px) { return runden(px * 1440.0 / dpiX()); }
int pixelZuTwipsY(int px) { return runden(px * 1440.0 / dpiY()); }

// -------------------------------------------------------- digit-only fields

void NurZiffern(int& taste, const QString& erlaubt) {
  if (taste < 26) return;  // control keys: Backspace, Enter, the clipboard shortcuts
  if (taste >= '0' && taste <= '9') return;
  if (taste <= 0xFFFF && erlaubt.contains(QChar(static_cast<char16_t>(taste)))) return;
  Signalton();
  taste = 0;
  QString text = QStringLiteral("Erlaubte Zeichen : 0,1,2,3,4,5,6,7,8,9");
  // Extra characters besides the digits are named after the digits.
  QString weitere;
  for (QChar c : erlaubt)
    if (!(c >= u'0' && c <= u'9') && !weitere.contains(c)) weitere += c;
  if (!weitere.isEmpty()) text += QStringLiteral(" und ") + weitere;
  Meldung(text, MeldungSymbol::Stopp, MeldungKnoepfe::Ok, QStringLiteral("Eingabe"));
}

namespace {

class Ziffernfilter : public QObject {
 public:
  Ziffernfilter(const QString& erlaubt, QObject* parent) : QObject(parent), erlaubt_(erlaubt) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QObject::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QString text = k->text();
    // Esc and the other keys that type no character (their text is a control
    // code) belong to the dialog: Esc cancels from a digit field too.
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127) return false;
    int taste = text.at(0).unicode();
    NurZiffern(taste, erlaubt_);
    return taste == 0;  // a refused key never reaches the field
  }

 private:
  QString erlaubt_;
};

}  // namespace

void NurZiffernFeld(QWidget* feld, const QString& erlaubt) {
  if (!feld) return;
  feld->installEventFilter(new Ziffernfilter(erlaubt, feld));
}

// ----------------------------------------------------------- column widths

namespace {
// Widths from a damaged file are kept within what a header can show.
constexpr int kGroessteSpalte = 100000;
}

namespace {

// The widths as read, per column (twips, -1 = none): a width the user did not
// change goes back to the file as it came, not through the pixels
// (2000 twips are 133 px at 96 dpi, and 133 px are 1995 twips).
const char* const kGeleseneBreiten = "dustGeleseneSpaltenbreiten";

QList<int> geleseneBreiten(const QTableView* tabelle) {
  QList<int> l;
  for (const QVariant& v : tabelle->horizontalHeader()->property(kGeleseneBreiten).toList()) l.append(v.toInt());
  return l;
}

// Keeps one column over the room the others leave, until the user sizes it.
class Spaltenfueller : public QObject {
 public:
  Spaltenfueller(QTableView* tabelle, int spalte, int mindestens)
      : QObject(tabelle), tabelle_(tabelle), spalte_(spalte), mindestens_(mindestens) {
    setObjectName(QStringLiteral("dustSpaltenfueller%1").arg(spalte));
    tabelle->viewport()->installEventFilter(this);
    connect(tabelle->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int) {
      if (selbst_) return;
      if (i == spalte_)
        aktiv_ = false;  // the user's width stands from now on
      else
        anpassen();
    });
    connect(tabelle->horizontalHeader(), &QHeaderView::sectionCountChanged, this, [this] { anpassen(); });
    anpassen();
  }
  bool aktiv() const { return aktiv_; }
  int spalte() const { return spalte_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize) anpassen();
    return QObject::eventFilter(o, e);
  }

 private:
  void anpassen() {
    QHeaderView* kopf = tabelle_->horizontalHeader();
    if (!aktiv_ || spalte_ >= kopf->count()) return;
    int andere = 0;
    for (int i = 0; i < kopf->count(); ++i)
      if (i != spalte_ && !kopf->isSectionHidden(i)) andere += kopf->sectionSize(i);
    const int breite = std::max(mindestens_, tabelle_->viewport()->width() - andere);
    if (breite == kopf->sectionSize(spalte_)) return;
    selbst_ = true;
    kopf->resizeSection(spalte_, breite);
    selbst_ = false;
  }

  QTableView* tabelle_;
  int spalte_, mindestens_;
  bool aktiv_ = true, selbst_ = false;
};

const Spaltenfueller* fueller(const QTableView* tabelle, int spalte) {
  return tabelle->findChild<Spaltenfueller*>(QStringLiteral("dustSpaltenfueller%1").arg(spalte),
                                             Qt::FindDirectChildrenOnly);
}

}  // namespace

void SpaltenbreiteSetzen(QTableView* tabelle, int spalte, int twips) {
  if (!tabelle || spalte < 0) return;
  QHeaderView* kopf = tabelle->horizontalHeader();
  QVariantList gelesen = kopf->property(kGeleseneBreiten).toList();
  while (gelesen.size() <= spalte) gelesen.append(-1);
  gelesen[spalte] = twips;
  kopf->setProperty(kGeleseneBreiten, gelesen);
  tabelle->setColumnWidth(spalte, std::clamp(twipsZuPixelX(twips), 0, kGroessteSpalte));
}

void SpalteFuellen(QTableView* tabelle, int spalte, int mindestensTwips) {
  if (!tabelle || spalte < 0 || fueller(tabelle, spalte)) return;
  new Spaltenfueller(tabelle, spalte, std::clamp(twipsZuPixelX(mindestensTwips), 0, kGroessteSpalte));
}

bool SpalteFuellt(const QTableView* tabelle, int spalte) {
  const Spaltenfueller* f = tabelle ? fueller(tabelle, spalte) : nullptr;
  return f && f->aktiv();
}

int SpaltenbreiteInTwips(const QTableView* tabelle, int spalte) {
  if (!tabelle) return 0;
  const QList<int> gelesen = geleseneBreiten(tabelle);
  const int twips = spalte < gelesen.size() ? gelesen[spalte] : -1;
  // Unchanged by the user: the width as it was read.
  if (twips >= 0 && (SpalteFuellt(tabelle, spalte) || twipsZuPixelX(twips) == tabelle->columnWidth(spalte)))
    return twips;
  return pixelZuTwipsX(tabelle->columnWidth(spalte));
}

void SpaltenbreitenLaden(QTableView* tabelle, const QString& name) {
  if (!tabelle) return;
  const profil::Auszug a = profil::lesen(einstellungsdatei(), {QStringLiteral("Tabellen")});
  const int spalten = tabelle->horizontalHeader()->count();
  for (int i = 0; i < spalten; ++i) {
    const std::optional<QString> w = a.wert(QStringLiteral("Tabellen"), name + QString::number(i));
    const long twips = IniZahlAusText(w ? *w : QStringLiteral("2000"));
    SpaltenbreiteSetzen(tabelle, i, static_cast<int>(std::clamp<long>(twips, 0, 20000000)));
  }
}

void SpaltenbreitenSpeichern(QTableView* tabelle, const QString& name) {
  if (!tabelle) return;
  QList<profil::Eintrag> e;
  const int spalten = tabelle->horizontalHeader()->count();
  for (int i = 0; i < spalten; ++i)
    e.append({QStringLiteral("Tabellen"), name + QString::number(i), ohneVorzeichen(SpaltenbreiteInTwips(tabelle, i))});
  IniSchreibenAlle(e);
}

// ------------------------------------------------------- placing dialogs

namespace {

QScreen* bildschirmFuer(QWidget* besitzer, QWidget* dialog) {
  if (besitzer && besitzer->screen()) return besitzer->screen();
  if (dialog && dialog->screen()) return dialog->screen();
  return QGuiApplication::primaryScreen();
}

}  // namespace

void Zentrieren(QWidget* dialog, QWidget* besitzer) {
  if (!dialog) return;
  QScreen* s = bildschirmFuer(besitzer, dialog);
  // The free desktop: a dialog never ends up under a panel.
  const QRect schirm = s ? s->availableGeometry() : QRect(0, 0, 800, 600);
  const QRect b = besitzer ? besitzer->window()->frameGeometry() : schirm;
  const QSize d = dialog->isVisible() ? dialog->frameGeometry().size() : dialog->size();
  const QPoint mitte(b.x() + (b.width() - d.width()) / 2, b.y() + (b.height() - d.height()) / 2);
  // Only moved: the dialog keeps its size, a larger one sits at the top left.
  dialog->move(ImBereich(QRect(mitte, d), QMargins(), schirm).topLeft());
}

QRect ImBereich(const QRect& r, const QMargins& rahmen, const QRect& frei) {
  if (frei.isEmpty()) return r;
  const int minB = rahmen.left() + rahmen.right() + 1, minH = rahmen.top() + rahmen.bottom() + 1;
  const int b = std::max(std::min(r.width(), frei.width()), minB);
  const int h = std::max(std::min(r.height(), frei.height()), minH);
  const int x = std::max(std::min(r.x(), frei.x() + frei.width() - b), frei.x());
  const int y = std::max(std::min(r.y(), frei.y() + frei.height() - h), frei.y());
  return QRect(x, y, b, h);
}

namespace {

void imBildschirmHaltenJetzt(QWidget* fenster) {
  // Before the window manager framed it, its frame is estimated from the style.
  QMargins rahmen;
  if (fenster->isVisible() && fenster->frameGeometry() != fenster->geometry()) {
    const QRect a = fenster->frameGeometry(), i = fenster->geometry();
    rahmen = QMargins(i.left() - a.left(), i.top() - a.top(), a.right() - i.right(), a.bottom() - i.bottom());
  } else if (static const QStringList ohneRahmen{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                               QStringLiteral("eglfs"), QStringLiteral("linuxfb"), QStringLiteral("vnc")};
             !fenster->isVisible() && !ohneRahmen.contains(QGuiApplication::platformName())) {
    const QStyle* stil = fenster->style();
    const int rand = std::max(2, stil->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, fenster));
    rahmen = QMargins(rand, rand + stil->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, fenster), rand, rand);
  }
  const QRect aussen(fenster->isVisible() ? fenster->frameGeometry().topLeft() : fenster->pos(),
                     fenster->size().grownBy(rahmen));
  QScreen* schirm = nullptr;
  qint64 groesste = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect gemeinsam = s->availableGeometry().intersected(aussen);
    if (qint64(gemeinsam.width()) * gemeinsam.height() > groesste) {
      groesste = qint64(gemeinsam.width()) * gemeinsam.height();
      schirm = s;
    }
  }
  if (!schirm) schirm = QGuiApplication::primaryScreen();
  if (!schirm) return;
  const QRect neu = ImBereich(aussen, rahmen, schirm->availableGeometry());
  if (neu == aussen) return;
  fenster->move(neu.topLeft());
  fenster->resize(neu.size().shrunkBy(rahmen));
}

// Checks once more when the window is shown, with the frame it really got.
class Bildschirmwaechter : public QObject {
 public:
  explicit Bildschirmwaechter(QWidget* fenster) : QObject(fenster) { fenster->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      QPointer<QWidget> fenster(static_cast<QWidget*>(o));
      QTimer::singleShot(0, fenster, [fenster] {
        if (fenster && !fenster->isMaximized() && !fenster->isFullScreen() && !fenster->isMinimized())
          imBildschirmHaltenJetzt(fenster);
      });
      deleteLater();
      o->removeEventFilter(this);
    }
    return false;
  }
};

}  // namespace

void ImBildschirmHalten(QWidget* fenster) {
  if (!fenster || !fenster->isWindow()) return;
  imBildschirmHaltenJetzt(fenster);
  if (!fenster->isVisible()) new Bildschirmwaechter(fenster);
}

// ------------------------------------------------------- showing dialogs

namespace {

bool g_dialogZeigenAktiv = false;

struct Sperre {
  Sperre() { g_dialogZeigenAktiv = true; }
  ~Sperre() { g_dialogZeigenAktiv = false; }
};

// Ends a local event loop when the watched window is hidden or destroyed.
class Schliessbeobachter : public QObject {
 public:
  Schliessbeobachter(QWidget* w, QEventLoop& schleife) : schleife_(schleife) {
    w->installEventFilter(this);
    connect(w, &QObject::destroyed, &schleife_, &QEventLoop::quit);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Hide) schleife_.quit();
    return QObject::eventFilter(o, e);
  }

 private:
  QEventLoop& schleife_;
};

void zeigen(QWidget* fenster, bool modal) {
  if (!modal) {
    fenster->show();
    fenster->raise();
    fenster->activateWindow();
    return;
  }
  if (auto* dlg = qobject_cast<QDialog*>(fenster)) {
    dlg->exec();
    return;
  }
  QPointer<QWidget> w = fenster;
  w->setWindowModality(Qt::ApplicationModal);
  QEventLoop schleife;
  Schliessbeobachter beobachter(w, schleife);
  w->show();
  if (w && w->isVisible()) schleife.exec();
  if (w) w->removeEventFilter(&beobachter);
}

}  // namespace

bool DialogZeigenAktiv() { return g_dialogZeigenAktiv; }

void DialogZeigen(QWidget* fenster, bool modal) {
  if (g_dialogZeigenAktiv || !fenster) return;
  Sperre sperre;
  {
    // The window exists already; what is left of loading it is creating the native window.
    Sanduhr sanduhr;
    fenster->ensurePolished();
  }
  zeigen(fenster, modal);
}

QWidget* DialogZeigen(const std::function<QWidget*()>& laden, bool modal) {
  if (g_dialogZeigenAktiv || !laden) return nullptr;
  Sperre sperre;
  QPointer<QWidget> fenster;
  {
    Sanduhr sanduhr;
    fenster = laden();
  }
  if (!fenster) return nullptr;
  zeigen(fenster, modal);
  return fenster.data();
}

// --------------------------------------------------- dialog set-up and end

namespace {

// Keeps the background picture stretched over the whole dialog.
class Hintergrundhalter : public QObject {
 public:
  Hintergrundhalter(QWidget* dialog, QLabel* bild) : QObject(dialog), bild_(bild) {
    setObjectName(QStringLiteral("dustHintergrundhalter"));
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Resize && bild_) bild_->setGeometry(static_cast<QWidget*>(o)->rect());
    return QObject::eventFilter(o, e);
  }

 private:
  QPointer<QLabel> bild_;
};

}  // namespace

QPushButton* Dialogknopf(QWidget* dialog, const char* name, const QString& text, int breite) {
  auto* b = new QPushButton(text, dialog);
  b->setObjectName(QString::fromUtf8(name));
  b->setAutoDefault(false);
  b->setMinimumSize(breite, twipsZuPixelY(330));
  return b;
}

void OkAbbruchKnoepfe(QWidget* dialog, int breite, QPushButton*& ok, QPushButton*& abbruch,
                      std::function<void()> beiOk, std::function<void()> beiAbbruch) {
  ok = Dialogknopf(dialog, "BtnOk", QStringLiteral("&Ok"), breite);
  abbruch = Dialogknopf(dialog, "BtnAbbruch", QStringLiteral("&Abbruch"), breite);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, std::move(beiOk));
  QObject::connect(abbruch, &QPushButton::clicked, dialog, std::move(beiAbbruch));
}

QVBoxLayout* Knopfspalte(std::initializer_list<QPushButton*> knoepfe, int abstandOben) {
  auto* spalte = new QVBoxLayout;
  if (abstandOben > 0) spalte->addSpacing(abstandOben);
  for (QPushButton* b : knoepfe) spalte->addWidget(b);
  spalte->addStretch(1);
  return spalte;
}

void DialogInit(QWidget* dialog) {
  if (!dialog) return;
  QWidget* haupt = hauptfensterWidget();
  Zentrieren(dialog, haupt && haupt != dialog ? haupt : nullptr);

  // The dialog's background takes the main window's toolbar picture (none when it was dropped).
  auto* bild = dialog->findChild<QLabel*>(QStringLiteral("FXBackground"), Qt::FindDirectChildrenOnly);
  if (!bild) {
    bild = new QLabel(dialog);
    bild->setObjectName(QStringLiteral("FXBackground"));
  }
  if (bild->pixmap().isNull()) {
    if (haupt)
      HintergrundZeigen(bild);
    else
      bild->setPixmap(QPixmap());
  }
  bild->setScaledContents(true);
  bild->setAttribute(Qt::WA_TransparentForMouseEvents);
  bild->setGeometry(dialog->rect());
  bild->setVisible(!bild->pixmap().isNull());
  bild->lower();
  if (!dialog->findChild<QObject*>(QStringLiteral("dustHintergrundhalter"), Qt::FindDirectChildrenOnly))
    new Hintergrundhalter(dialog, bild);
}

void DialogEnde(QWidget* dialog) {
  // Qt's style draws the 3D look by itself, so there is no registration to take back;
  // only the helper that kept the background stretched goes.
  if (!dialog) return;
  delete dialog->findChild<QObject*>(QStringLiteral("dustHintergrundhalter"), Qt::FindDirectChildrenOnly);
}

// --------------------------------------------------------- the file dialog

namespace {

QString& gemerktesVerzeichnis() {
  static QString v;
  return v;
}

Testhaken<DateiDialogBeantworter>& dateiBeantworter() {
  static Testhaken<DateiDialogBeantworter> h;
  return h;
}

}  // namespace

QString gemerktesListenverzeichnis() { return gemerktesVerzeichnis(); }
void setzeGemerktesListenverzeichnis(const QString& verzeichnis) { gemerktesVerzeichnis() = verzeichnis; }
void setzeDateiDialogBeantworter(DateiDialogBeantworter b) { dateiBeantworter().setzen(std::move(b)); }

QString Dateifilter(const QString& filter) {
  if (!filter.contains(u'|')) return filter;
  // The classic form: "label|pattern", pairs joined by "|"; the label often
  // carries the pattern in front ("(*.txt) Text-Dateien "), which Qt shows itself.
  const QStringList teile = filter.split(u'|');
  QStringList eintraege;
  for (qsizetype i = 0; i + 1 < teile.size(); i += 2) {
    QString bezeichnung = teile[i].trimmed();
    const QString muster = teile[i + 1].trimmed().replace(u';', u' ');
    const QString klammer = u'(' + muster + u')';
    if (bezeichnung.startsWith(klammer)) bezeichnung = bezeichnung.mid(klammer.size()).trimmed();
    if (bezeichnung.endsWith(klammer)) bezeichnung.chop(klammer.size());
    bezeichnung = bezeichnung.trimmed();
    eintraege.append(bezeichnung.isEmpty() ? muster : bezeichnung + QStringLiteral(" (") + muster + u')');
  }
  return eintraege.join(QStringLiteral(";;"));
}

namespace {

// Qt sizes the detail columns of its file dialog for English texts
// ("mp3Folder", "10/29/81 02:02PM"): the German type names and dates would be
// cut. Size, type and date take the room their texts need once a directory is
// read; the name column keeps the rest.
void dateidialogSpaltenEinrichten(QFileDialog& dlg) {
  auto* ansicht = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* modell = qobject_cast<QFileSystemModel*>(ansicht ? ansicht->model() : nullptr);
  if (!ansicht || !modell) return;
  QHeaderView* kopf = ansicht->header();
  const QFontMetrics fm(ansicht->font());
  const int zugabe = 3 * ansicht->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, kopf) + 8;
  // Before anything is read: room for typical German texts.
  kopf->resizeSection(1, fm.horizontalAdvance(QStringLiteral("1.023,99 KiB")) + zugabe);
  kopf->resizeSection(2, fm.horizontalAdvance(QStringLiteral("Verzeichnis")) + zugabe);
  kopf->resizeSection(3, fm.horizontalAdvance(QLocale::system().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)),
                                                                         QLocale::ShortFormat)) +
                             zugabe);
  QPointer<QTreeView> wache(ansicht);
  auto anpassen = [wache, kopf] {
    if (!wache) return;
    // Public as an item view's, protected as a tree view's.
    const QAbstractItemView* sicht = wache.data();
    int andere = 0;
    for (int spalte = 1; spalte < kopf->count(); ++spalte) {
      if (kopf->isSectionHidden(spalte)) continue;
      kopf->resizeSection(spalte, std::max(sicht->sizeHintForColumn(spalte), kopf->sectionSizeHint(spalte)));
      andere += kopf->sectionSize(spalte);
    }
    // The names take the rest, without pushing the others out of sight.
    const int rest = wache->viewport()->width() - andere;
    kopf->resizeSection(0, std::max(rest, kopf->fontMetrics().horizontalAdvance(QStringLiteral("wwwwwwwwww"))));
  };
  // The details arrive after the names, from the model's own thread.
  auto* takt = new QTimer(&dlg);
  takt->setSingleShot(true);
  takt->setInterval(50);
  QObject::connect(takt, &QTimer::timeout, ansicht, anpassen);
  QObject::connect(modell, &QFileSystemModel::directoryLoaded, takt, qOverload<>(&QTimer::start));
  QObject::connect(modell, &QAbstractItemModel::dataChanged, takt, qOverload<>(&QTimer::start));
  QObject::connect(modell, &QAbstractItemModel::rowsInserted, takt, qOverload<>(&QTimer::start));
}

}  // namespace

QString DateiWaehlen(const QString& titel, const QString& startverzeichnis, const QString& filter,
                     const QString& erweiterung, int modus) {
  if (dateiBeantworter()) return (*dateiBeantworter())(titel, startverzeichnis, modus);
  // Qt's own dialog: it speaks German and shows German dates whatever the
  // desktop (a native one follows the desktop's language).
  QFileDialog dlg(Dialogeltern(), titel, startverzeichnis, Dateifilter(filter));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setViewMode(QFileDialog::Detail);
  dlg.setAcceptMode(modus == 2 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Open: the file must exist. Save: an existing file is confirmed (QFileDialog's default).
  dlg.setFileMode(modus == 2 ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dlg.setOption(QFileDialog::ReadOnly, false);
  if (!erweiterung.isEmpty()) dlg.setDefaultSuffix(erweiterung);
  // Room for the name, size, type and date columns without cutting them.
  dlg.resize(dlg.sizeHint().expandedTo(QSize(twipsZuPixelX(11500), twipsZuPixelY(6900))));
  dateidialogSpaltenEinrichten(dlg);
  Zentrieren(&dlg, dlg.parentWidget() ? dlg.parentWidget() : hauptfensterWidget());
  if (dlg.exec() != QDialog::Accepted) return {};
  const QStringList gewaehlt = dlg.selectedFiles();
  return gewaehlt.isEmpty() ? QString() : gewaehlt.first();
}

QString dateistartverzeichnisFuer(const QString& programmverzeichnis, const QString& heimverzeichnis) {
  return installierteAnordnung(QFile::encodeName(programmverzeichnis).toStdString() + '/') ? heimverzeichnis
                                                                                          : programmverzeichnis;
}

QString Dateistartverzeichnis() {
  return dateistartverzeichnisFuer(QCoreApplication::applicationDirPath(), QDir::homePath());
}

bool DateiDialog(const QString& titel, const QString& erweiterung, QString& datei, const QString& typname,
                 int modus) {
  try {
    const QString start = gemerktesVerzeichnis().isEmpty() ? Dateistartverzeichnis() : gemerktesVerzeichnis();
    // The name field starts empty: "*.dlf" typed into a Linux dialog would be taken as a file name.
    const QString muster = QStringLiteral("*.") + erweiterung;
    // Already in Qt's form: Dateifilter passes it on unchanged.
    const QString filter = typname + QStringLiteral("-Dateien (") + muster + u')';
    QString gewaehlt = DateiWaehlen(titel, start, filter, erweiterung, modus);
    if (gewaehlt.isEmpty()) return false;
    QFileInfo info(gewaehlt);
    // Saving without an extension takes the default one, as the dialog itself does.
    if (modus == 2 && info.suffix().isEmpty() && !erweiterung.isEmpty()) {
      gewaehlt += u'.' + erweiterung;
      info.setFile(gewaehlt);
    }
    datei = info.absoluteFilePath();
    gemerktesVerzeichnis() = info.absolutePath();
    return true;
  } catch (...) {
    return false;
  }
}

// ------------------------------------------------------------------ misc

int PositivDifferenz(int a, int b) { return a - b > 0 ? a - b : a; }

// ----------------------------------------------------------------- lamps

QPixmap Lampenbild(bool gruen, int seite, qreal verhaeltnis) {
  seite = std::max(seite, 4);
  verhaeltnis = std::max<qreal>(verhaeltnis, 1.0);
  QPixmap bild(QSize(seite, seite) * verhaeltnis);
  bild.setDevicePixelRatio(verhaeltnis);
  bild.fill(Qt::transparent);
  QPainter p(&bild);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor hell = gruen ? QColor(120, 240, 110) : QColor(255, 110, 90);
  const QColor mitte = gruen ? QColor(30, 170, 40) : QColor(215, 30, 20);
  const QColor dunkel = gruen ? QColor(10, 85, 20) : QColor(110, 10, 5);
  const QRectF aussen(0.5, 0.5, seite - 1.0, seite - 1.0);
  // Bezel: a grey ring lit from the top left.
  QLinearGradient ring(aussen.topLeft(), aussen.bottomRight());
  ring.setColorAt(0, QColor(250, 250, 250));
  ring.setColorAt(1, QColor(110, 110, 110));
  p.setPen(QPen(QColor(80, 80, 80), 0.8));
  p.setBrush(ring);
  p.drawEllipse(aussen);
  // The glass: a radial gradient with its light spot towards the top left.
  const qreal rand = std::max<qreal>(1.5, seite * 0.14);
  const QRectF glas = aussen.adjusted(rand, rand, -rand, -rand);
  QRadialGradient licht(glas.center(), glas.width() / 2, glas.topLeft() + QPointF(glas.width() * 0.35, glas.height() * 0.3));
  licht.setColorAt(0, hell);
  licht.setColorAt(0.55, mitte);
  licht.setColorAt(1, dunkel);
  p.setPen(QPen(dunkel.darker(130), 0.6));
  p.setBrush(licht);
  p.drawEllipse(glas);
  // A small reflection.
  const QRectF glanz(glas.x() + glas.width() * 0.22, glas.y() + glas.height() * 0.14, glas.width() * 0.32,
                     glas.height() * 0.24);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 150));
  p.drawEllipse(glanz);
  return bild;
}

namespace {
const char* const kLampenzustand = "dustLampeGruen";
}

void LampeSetzen(QLabel* lampe, bool an) {
  if (!lampe) return;
  QSize groesse = lampe->contentsRect().size();
  if (lampe->minimumSize() == lampe->maximumSize()) groesse = lampe->minimumSize();
  const int seite = groesse.isValid() && groesse.width() >= 8 && groesse.height() >= 8 &&
                            lampe->testAttribute(Qt::WA_Resized)
                        ? std::min(groesse.width(), groesse.height())
                        : twipsZuPixelX(240);
  lampe->setPixmap(Lampenbild(an, seite, lampe->devicePixelRatioF()));
  lampe->setAlignment(Qt::AlignCenter);
  lampe->setProperty(kLampenzustand, an);
}

bool LampeIstGruen(const QLabel* lampe) { return lampe && lampe->property(kLampenzustand).toBool(); }

// --------------------------------------------------- colours of the palette

namespace {

double luminanz(const QColor& c) {
  auto kanal = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const QColor r = c.toRgb();
  return 0.2126 * kanal(r.redF()) + 0.7152 * kanal(r.greenF()) + 0.0722 * kanal(r.blueF());
}

// The least contrast of `text` with any pixel of the picture.
double kleinsterKontrast(const QImage& bild, const QColor& text) {
  double kleinster = 21.0;
  const QImage b = bild.convertToFormat(QImage::Format_ARGB32);
  // The picture is a smooth gradient: every fourth pixel each way sees all of it.
  for (int y = 0; y < b.height(); y += std::max(1, std::min(4, b.height() / 8)))
    for (int x = 0; x < b.width(); x += std::max(1, std::min(4, b.width() / 8)))
      kleinster = std::min(kleinster, Kontrastverhaeltnis(text, QColor::fromRgb(b.pixel(x, y))));
  return kleinster;
}

}  // namespace

double Kontrastverhaeltnis(const QColor& a, const QColor& b) {
  double la = luminanz(a), lb = luminanz(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

QImage HintergrundZurPalette(const QImage& bild, const QPalette& palette) {
  if (bild.isNull()) return bild;
  const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
  if (kleinsterKontrast(bild, text) >= kLesbarerKontrast) return bild;
  const QColor fenster = palette.color(QPalette::Active, QPalette::Window).toRgb();
  QImage b = bild.convertToFormat(QImage::Format_ARGB32);
  // The mean colour of the picture stands where the window colour stands;
  // its light and shade keep their distance from it.
  double summe[3] = {0, 0, 0};
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const QRgb p = b.pixel(x, y);
      summe[0] += qRed(p);
      summe[1] += qGreen(p);
      summe[2] += qBlue(p);
    }
  const double n = double(b.width()) * b.height();
  const int mittel[3] = {int(summe[0] / n), int(summe[1] / n), int(summe[2] / n)};
  const int ziel[3] = {fenster.red(), fenster.green(), fenster.blue()};
  QImage neu(b.size(), QImage::Format_ARGB32);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const QRgb p = b.pixel(x, y);
      const int k[3] = {qRed(p), qGreen(p), qBlue(p)};
      int c[3];
      for (int i = 0; i < 3; ++i) c[i] = std::clamp(ziel[i] + (k[i] - mittel[i]) / 2, 0, 255);
      neu.setPixel(x, y, qRgba(c[0], c[1], c[2], qAlpha(p)));
    }
  if (kleinsterKontrast(neu, text) >= kLesbarerKontrast) return neu;
  neu.fill(fenster);
  return neu;
}

QPixmap HintergrundZurPalette(const QPixmap& bild, const QPalette& palette) {
  if (bild.isNull()) return bild;
  const QImage b = bild.toImage();
  const QImage neu = HintergrundZurPalette(b, palette);
  if (neu.constBits() == b.constBits()) return bild;
  QPixmap p = QPixmap::fromImage(neu);
  p.setDevicePixelRatio(bild.devicePixelRatio());
  return p;
}

namespace {

QPixmap& vorlage() {
  static QPixmap b;
  return b;
}

// Draws the picture anew for the label's palette whenever that changes.
class Hintergrundfolger : public QObject {
 public:
  explicit Hintergrundfolger(QLabel* bild) : QObject(bild) {
    setObjectName(QStringLiteral("dustHintergrundfolger"));
    bild->installEventFilter(this);
  }
  static void malen(QLabel* bild) { bild->setPixmap(HintergrundZurPalette(Hintergrundvorlage(), bild->palette())); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::PaletteChange) malen(static_cast<QLabel*>(o));
    return false;
  }
};

}  // namespace

void setzeHintergrundvorlage(const QPixmap& bild) { vorlage() = bild; }
const QPixmap& Hintergrundvorlage() { return vorlage(); }

void HintergrundZeigen(QLabel* bild) {
  if (!bild) return;
  Hintergrundfolger::malen(bild);
  if (!bild->findChild<QObject*>(QStringLiteral("dustHintergrundfolger"), Qt::FindDirectChildrenOnly))
    new Hintergrundfolger(bild);
}

QIcon Punktbild(const QPalette& palette) {
  QIcon icon;
  for (const QPalette::ColorGroup gruppe : {QPalette::Active, QPalette::Disabled}) {
    QPixmap b(12, 12);
    b.fill(Qt::transparent);
    QPainter p(&b);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(gruppe, QPalette::ButtonText));
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(2 + i * 4, 8.5), 1.3, 1.3);
    p.end();
    icon.addPixmap(b, gruppe == QPalette::Active ? QIcon::Normal : QIcon::Disabled);
  }
  return icon;
}

// -------------------------------------------------------------- hourglass

Sanduhr::Sanduhr() : aktiv_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
  if (aktiv_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

Sanduhr::~Sanduhr() {
  if (aktiv_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace dust
