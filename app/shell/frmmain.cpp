// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/frmmain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/analysis/frmsuchanalyse.h"
#include "app/lists/frmsicher.h"
#include "app/lists/doppeltbefehle.h"
#include "app/lists/frmtabelle.h"
#include "app/print/drucker.h"
#include "app/print/frmdruckliste.h"
#include "app/lists/listendatei.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchlauf.h"
#include "app/common/einstellungen.h"
#include "app/shell/frminfo.h"
#include "app/common/hilfsmittel.h"
#include "app/common/kindfenster.h"
#include "app/lists/listenschrift.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "platform/dustlib.h"

namespace dust {

namespace {

frmMain* g_instanz = nullptr;

// Toolbar and status bar geometry in twips.
constexpr int kToolbarHoehe = 420;
constexpr int kKnopfOben = 45;
constexpr int kKnopfBreite = 360;
constexpr int kHilfeBreite = 375;
constexpr int kKnopfHoehe = 330;
constexpr int kStatusbarHoehe = 390;
constexpr int kPaneOben = 45;
constexpr int kPaneHoehe = 300;
constexpr int kOeffnenLinks = 90, kSpeichernLinks = 450, kSuchenLinks = 810;

// `a` moved the part `t` (0 .. 1) of the way to `b`.
QColor gemischt(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// `farbe` as it is where readable on `grund`, else moved towards the text
// colour until it is.
QColor lesbarAuf(const QColor& farbe, const QColor& grund, const QColor& text) {
  for (int i = 0; i <= 20; ++i) {
    const QColor c = gemischt(farbe, text, i / 20.0);
    if (Kontrastverhaeltnis(c, grund) >= kLesbarerKontrast) return c;
  }
  return text;
}

// The colours of the help text, from the palette it is shown under: the
// file's own style sheet carries none, so that a dark desktop gets dark help
// with readable headings. The accents are the light desktop's navy and
// yellow, as far as they stay readable.
QString hilfestil(const QPalette& p) {
  const QColor grund = p.color(QPalette::Active, QPalette::Base);
  const QColor text = p.color(QPalette::Active, QPalette::Text);
  const QColor navy(0x10, 0x30, 0x6a);
  // A tinted background keeps the text's contrast, else it stays plain.
  const auto flaeche = [&](const QColor& ton, double anteil) {
    const QColor c = gemischt(grund, ton, anteil);
    return Kontrastverhaeltnis(text, c) >= kLesbarerKontrast ? c : grund;
  };
  const QColor rahmen = gemischt(grund, text, 0.3);
  return QStringLiteral(
             "h1, h2 { color: %1; }\n"
             "h2 { border-bottom: 1px solid %2; }\n"
             "h3 { color: %3; }\n"
             "a { color: %4; }\n"
             "th, td { border-color: %2; }\n"
             "th { background-color: %5; }\n"
             "code, kbd { background-color: %6; }\n"
             ".hinweis { background-color: %7; border-color: %8; }\n")
      .arg(lesbarAuf(navy, grund, text).name(), rahmen.name(), lesbarAuf(QColor(0x20, 0x3a, 0x70), grund, text).name(),
           lesbarAuf(p.color(QPalette::Active, QPalette::Link), grund, text).name(), flaeche(navy, 0.1).name(),
           flaeche(navy, 0.06).name(), flaeche(QColor(0xff, 0xd0, 0x00), 0.2).name(),
           gemischt(grund, QColor(0xe0, 0xd0, 0x80), 0.8).name());
}

// The help window of the program: the HTML help file beside the program.
class Hilfefenster : public QWidget {
 public:
  Hilfefenster() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("Hilfe"));
    setWindowTitle(kProgrammTitel + QStringLiteral(" – Hilfe"));
    setWindowIcon(QIcon(Programmbild(QStringLiteral("icon"))));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("HilfeText"));
    browser->setOpenExternalLinks(true);
    lay->addWidget(browser);
    resize(twipsZuPixelX(10500), twipsZuPixelY(9000));
    // Closed from the keyboard as any viewer window is.
    auto* schliessen = new QAction(this);
    schliessen->setObjectName(QStringLiteral("HilfeSchliessen"));
    schliessen->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    schliessen->setShortcutContext(Qt::WindowShortcut);
    connect(schliessen, &QAction::triggered, this, &QWidget::close);
    addAction(schliessen);
  }
  void inhalt() {
    browser->document()->setDefaultStyleSheet(hilfestil(palette()));
    const QString datei = hilfedatei();
    if (QFileInfo::exists(datei)) {
      browser->setSource(QUrl());
      browser->setSource(QUrl::fromLocalFile(datei));
    } else {
      browser->setHtml(QStringLiteral("<h2>%1</h2><p>Die Hilfedatei <b>%2</b> wurde nicht gefunden.</p>")
                           .arg(kProgrammTitel, datei.toHtmlEscaped()));
    }
    browser->verticalScrollBar()->setValue(0);
  }
  // Named after the program file; the program's own name when a differently
  // named binary (a test) runs from the same directory. Beside the program
  // first, then where an installation keeps its data (share/dustbane/).
  static QString hilfedatei() {
    const QString eigen = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".html");
    const QString standard = QStringLiteral("dustbane.html");
    const std::string verzeichnis = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + '/';
    const std::vector<std::string> orte = datendateiOrte(verzeichnis);
    for (const std::string& o : orte) {
      const QString ort = QFile::decodeName(o.c_str());
      for (const QString& name : {eigen, standard})
        if (QFileInfo::exists(ort + name)) return ort + name;
    }
    // Missing: the message names the place where this layout keeps it.
    return QFile::decodeName((installierteAnordnung(verzeichnis) ? orte.back() : orte.front()).c_str()) + standard;
  }
  QTextBrowser* browser = nullptr;

 protected:
  // A desktop switched to dark (or back) while the help is open: its colours follow.
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::PaletteChange || !browser) return;
    const int stelle = browser->verticalScrollBar()->value();
    browser->document()->setDefaultStyleSheet(hilfestil(palette()));
    if (browser->source().isEmpty())
      inhalt();
    else
      browser->reload();
    browser->verticalScrollBar()->setValue(stelle);
  }
};

// The menus highlight disabled entries too, as the classic desktop does, so
// that the status pane can say what such an entry is for (Qt's styles pass
// over them, and no hover is reported). Choosing one still does nothing.
class Menuestil : public QProxyStyle {
 public:
  explicit Menuestil(QObject* besitzer)
      : QProxyStyle(QStyleFactory::create(QApplication::style() ? QApplication::style()->name() : QString())) {
    setParent(besitzer);
  }
  int styleHint(StyleHint hinweis, const QStyleOption* option, const QWidget* w,
                QStyleHintReturn* rueckgabe) const override {
    if (hinweis == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hinweis, option, w, rueckgabe);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                   const QWidget* w) const override {
    // The styles draw no highlight on a disabled entry: a pale one shows where the keyboard stands.
    if (element == CE_MenuItem && (option->state & State_Selected) && !(option->state & State_Enabled)) {
      QColor farbe = option->palette.color(QPalette::Active, QPalette::Highlight);
      farbe.setAlpha(70);
      p->fillRect(option->rect, farbe);
    }
    QProxyStyle::drawControl(element, option, p, w);
  }
};

QFrame* linie(QWidget* eltern, const char* name, bool senkrecht) {
  auto* l = new QFrame(eltern);
  l->setObjectName(QLatin1String(name));
  l->setFrameShape(senkrecht ? QFrame::VLine : QFrame::HLine);
  l->setFrameShadow(QFrame::Sunken);
  return l;
}

}  // namespace

HauptLayout berechneHauptLayout(int W) {
  HauptLayout l;
  l.statusLinksLinks = 50;
  l.statusLinksBreite = W - 3250 > 0 ? W - 3250 : W;
  l.statusRechtsBreite = 3000;
  l.statusRechtsLinks = W - 3000 - 150;
  l.beendenLinks = W - 540;
  l.hilfeLinks = W - 1020;
  l.oeffnenSichtbar = kOeffnenLinks + kKnopfBreite <= l.hilfeLinks;
  l.speichernSichtbar = kSpeichernLinks + kKnopfBreite <= l.hilfeLinks;
  l.suchenSichtbar = kSuchenLinks + kKnopfBreite <= l.hilfeLinks;
  return l;
}

struct frmMain::Impl {
  QMdiArea* mdi = nullptr;
  QHash<QString, QAction*> eintraege;
  QMenu* datei = nullptr;
  QMenu* bearbeiten = nullptr;
  QMenu* fenster = nullptr;
  QList<QAction*> fensterliste;

  QFrame* toolbar = nullptr;
  QLabel* fxBackground = nullptr;
  QFrame* line1 = nullptr;
  QFrame* line2 = nullptr;
  QFrame* line4 = nullptr;
  QToolButton* tbtnOeffnen = nullptr;
  QToolButton* tbtnSpeichern = nullptr;
  QToolButton* tbtnSuchen = nullptr;
  QToolButton* tbtnHilfe = nullptr;
  QToolButton* tbtnBeenden = nullptr;

  QFrame* statusbar = nullptr;
  QLabel* fxStatusbar = nullptr;
  QFrame* line3 = nullptr;
  QLabel* links = nullptr;
  QLabel* rechts = nullptr;

  QPointer<Hilfefenster> hilfe;
  bool listenBefehle = false;

  bool beendenLaeuft = false;   // the exit was confirmed and waits for a run or goes on
  bool beendenErlaubt = false;  // the next close of the window is the real one
  bool imCloseEvent = false;
  bool systemEnde = false;
};

frmMain::frmMain(QWidget* parent) : QMainWindow(parent), d(new Impl) {
  g_instanz = this;
  setzeHauptfenster(this);
  setzeDruckvorschau(&DruckvorschauZeigen);
  setObjectName(QStringLiteral("frmMain"));
  setWindowIcon(QIcon(Programmbild(QStringLiteral("icon"))));

  // 1. Both registries start empty.
  Listenfenster().leeren();
  Analysefenster().leeren();

  // 2. Few display colours: no background picture.
  const QScreen* bildschirm = QGuiApplication::primaryScreen();
  const int tiefe = bildschirm ? bildschirm->depth() : 24;
  // Under a dark desktop the light picture would take the text's contrast: it follows the palette.
  setzeHintergrundvorlage(tiefe > 4 ? Programmbild(QStringLiteral("hintergrund")) : QPixmap());

  // 3. Caption.
  setWindowTitle(kProgrammTitel);
  // List files dropped anywhere on the window open as list windows.
  setAcceptDrops(true);

  auto* mitte = new QWidget(this);
  auto* spalte = new QVBoxLayout(mitte);
  spalte->setContentsMargins(0, 0, 0, 0);
  spalte->setSpacing(0);

  // Toolbar panel.
  d->toolbar = new QFrame(mitte);
  d->toolbar->setObjectName(QStringLiteral("Toolbar"));
  d->toolbar->setFixedHeight(twipsZuPixelY(kToolbarHoehe));
  d->fxBackground = new QLabel(d->toolbar);
  d->fxBackground->setObjectName(QStringLiteral("FXBackground"));
  d->fxBackground->setScaledContents(true);
  HintergrundZeigen(d->fxBackground);
  d->line1 = linie(d->toolbar, "Line1", false);
  d->line2 = linie(d->toolbar, "Line2", false);
  d->line4 = linie(d->toolbar, "Line4", true);
  auto knopf = [this](const char* name, const char* bild, const QString& tipp, int breite) {
    auto* b = new QToolButton(d->toolbar);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tipp);
    b->setIcon(QIcon(Programmbild(QLatin1String(bild))));
    b->setIconSize(QSize(16, 16));
    b->setFocusPolicy(Qt::NoFocus);
    b->resize(twipsZuPixelX(breite), twipsZuPixelY(kKnopfHoehe));
    b->move(0, twipsZuPixelY(kKnopfOben));
    return b;
  };
  d->tbtnOeffnen = knopf("TBtnOeffnen", "oeffnen", QStringLiteral("Lädt eine Suchliste"), kKnopfBreite);
  d->tbtnSpeichern = knopf("TBtnSpeichern", "speichern", QStringLiteral("Speichert eine Suchliste"), kKnopfBreite);
  d->tbtnSuchen = knopf("TBtnSicherungskopien", "suchen", QStringLiteral("Sucht unbenutzte Dateien"), kKnopfBreite);
  d->tbtnHilfe = knopf("TBtnHilfe", "hilfe", QStringLiteral("Zeigt die Hilfedatei"), kHilfeBreite);
  d->tbtnBeenden = knopf("TBtnBeenden", "beenden", QStringLiteral("Beendet das Programm"), kKnopfBreite);
  d->tbtnOeffnen->move(twipsZuPixelX(kOeffnenLinks), d->tbtnOeffnen->y());
  d->tbtnSpeichern->move(twipsZuPixelX(kSpeichernLinks), d->tbtnSpeichern->y());
  d->tbtnSuchen->move(twipsZuPixelX(kSuchenLinks), d->tbtnSuchen->y());
  spalte->addWidget(d->toolbar);

  d->mdi = new QMdiArea(mitte);
  d->mdi->setObjectName(QStringLiteral("MDI"));
  d->mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  d->mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  d->mdi->setBackground(QColor(128, 128, 128));
  spalte->addWidget(d->mdi, 1);

  // Status bar panel with its two panes.
  d->statusbar = new QFrame(mitte);
  d->statusbar->setObjectName(QStringLiteral("StatusBar"));
  d->statusbar->setFixedHeight(twipsZuPixelY(kStatusbarHoehe));
  d->fxStatusbar = new QLabel(d->statusbar);
  d->fxStatusbar->setObjectName(QStringLiteral("FXStatusbar"));
  d->fxStatusbar->setScaledContents(true);
  d->line3 = linie(d->statusbar, "Line3", false);
  auto pane = [this](const char* name, const QString& tipp) {
    auto* l = new QLabel(d->statusbar);
    l->setObjectName(QLatin1String(name));
    l->setToolTip(tipp);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    l->setIndent(4);
    l->setTextFormat(Qt::PlainText);
    l->move(0, twipsZuPixelY(kPaneOben));
    l->resize(10, twipsZuPixelY(kPaneHoehe));
    return l;
  };
  d->links = pane("SBRahmenLinks",
                  QStringLiteral("Dieser Teile der Statusbar zeigt Ihnen Informationen zu einzelnen Menüpunkten"));
  d->rechts = pane("SBRahmenRechts",
                   QStringLiteral("Dieser Teil der Statusbar zeigt die Summe der Größe aller Dateien der aktuellen Liste"));
  spalte->addWidget(d->statusbar);
  setCentralWidget(mitte);

  // The menu tree with the help texts (4.) of its entries.
  QMenuBar* leiste = menuBar();
  auto* menuestil = new Menuestil(this);
  auto menu = [this, leiste, menuestil](const char* name, const QString& titel) {
    QMenu* m = leiste->addMenu(titel);
    m->setStyle(menuestil);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    d->eintraege.insert(QLatin1String(name), m->menuAction());
    connect(m, &QMenu::aboutToHide, this, [this] { d->links->clear(); });
    return m;
  };
  auto eintrag = [this](QMenu* m, const char* name, const QString& titel, const QString& hilfe,
                        const QKeySequence& taste, auto befehl) {
    QAction* a = m->addAction(titel);
    a->setObjectName(QLatin1String(name));
    a->setStatusTip(hilfe);
    connect(a, &QAction::hovered, this, [this, a] { d->links->setText(a->statusTip()); });
    if (!taste.isEmpty()) a->setShortcut(taste);
    connect(a, &QAction::triggered, this, befehl);
    d->eintraege.insert(QLatin1String(name), a);
    return a;
  };
  auto trenner = [this](QMenu* m, const char* name) {
    QAction* a = m->addSeparator();
    a->setObjectName(QLatin1String(name));
    d->eintraege.insert(QLatin1String(name), a);
  };
  // Entries with the top-level menus themselves: the pane is empty for them.
  connect(leiste, &QMenuBar::hovered, this, [this](QAction* a) { d->links->setText(a->statusTip()); });

  auto oeffnen = [this] {
    QString datei;
    if (!DateiDialog(QStringLiteral("Liste aus Datei laden"), QStringLiteral("dlf"), datei, kProgrammTitel, 1)) return;
    ListendateiOeffnen(datei);
  };
  auto speichernUnter = [this] {
    QString datei;
    if (!DateiDialog(QStringLiteral("Liste in Datei speichern"), QStringLiteral("dlf"), datei, kProgrammTitel, 2))
      return;
    Sanduhr sanduhr;
    if (frmTabelle* liste = aktiveListe()) {
      liste->setzeListendateiname(datei);
      liste->BtnDateiSpeichern()->click();
    }
  };
  auto suchen = [this] {
    if (EinLaufAktiv()) return;
    if (const auto anfrage = SuchdialogAusfuehren(this))
      NeueListeMit(3, [a = *anfrage](frmTabelle& f) { Suchlauf(f, a); });
    SuchdialogSchliessen();
  };

  d->datei = menu("MnuDatei", QStringLiteral("&Datei"));
  eintrag(d->datei, "MnuOeffnen", QStringLiteral("&Öffnen"), QStringLiteral("Lädt eine abgespeichert Suchliste"), {},
          oeffnen);
  eintrag(d->datei, "MnuSpeichernUnter", QStringLiteral("Speichern &unter"),
          QStringLiteral("Speichert die aktuelle Suchliste"), {}, speichernUnter);
  trenner(d->datei, "MnuTrenner11");
  // The next print job uses the printer chosen here; a cancel changes nothing.
  eintrag(d->datei, "MnuDruckereinrichtung", QStringLiteral("Drucker&einrichtung"),
          QStringLiteral("Richtet den Drucker ein"), {}, [this] { DruckereinrichtungZeigen(this); });
  trenner(d->datei, "MnuTrenner12");
  eintrag(d->datei, "MnuBeenden", QStringLiteral("&Beenden"), QStringLiteral("Beendet das Programm"),
          QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { ProgrammBeenden(); });

  d->bearbeiten = menu("MnuBearbeiten", QStringLiteral("&Bearbeiten"));
  eintrag(d->bearbeiten, "MnuSpeichernInTextdatei", QStringLiteral("&Speichern in Textdatei"),
          QStringLiteral("Speichert die aktuelle Liste in einer Textdatei"), {}, [this] {
            if (frmTabelle* liste = aktiveListe())
              liste->TBtnSpeichern()->click();
            else
              Fehlermeldung(QStringLiteral("Nur Suchlisten können in eine Textdatei gespeichert werden!"));
          });
  eintrag(d->bearbeiten, "MnuAnzeigen", QStringLiteral("&Anzeigen"), QStringLiteral("Zeigt den Inhalt einer Datei an"),
          {}, [this] {
            if (frmTabelle* liste = aktiveListe()) liste->TBtnAnzeigen()->click();
          });
  eintrag(d->bearbeiten, "MnuDrucken", QStringLiteral("&Drucken"), QStringLiteral("Druckt die aktuelle Liste"), {},
          [this] {
            if (frmTabelle* liste = aktiveListe())
              liste->TBtnDrucken()->click();
            else
              Fehlermeldung(QStringLiteral("Nur Suchlisten können gedruckt werden!"));
          });
  // Sorting by keyboard: the column headers take no focus. Each column entry
  // acts as a click on its title (the same column again turns the
  // direction); the direction entries turn it explicitly.
  {
    QMenu* sortieren = d->bearbeiten->addMenu(QStringLiteral("So&rtieren nach"));
    sortieren->setStyle(d->bearbeiten->style());
    sortieren->setObjectName(QStringLiteral("MnuSortieren"));
    QAction* untermenue = sortieren->menuAction();
    untermenue->setObjectName(QStringLiteral("MnuSortieren"));
    untermenue->setStatusTip(QStringLiteral("Sortiert die aktuelle Liste nach einer Spalte"));
    connect(untermenue, &QAction::hovered, this, [this, untermenue] { d->links->setText(untermenue->statusTip()); });
    d->eintraege.insert(QStringLiteral("MnuSortieren"), untermenue);
    struct Spalteneintrag {
      const char* name;
      QString titel, hilfe;
    };
    const Spalteneintrag spalten[] = {
        {"MnuSortierenNr", QStringLiteral("&Nr. (Reihenfolge der Suche)"),
         QStringLiteral("Stellt die Reihenfolge der Suche wieder her")},
        {"MnuSortierenName", QStringLiteral("Na&me"), QStringLiteral("Sortiert die aktuelle Liste nach dem Namen")},
        {"MnuSortierenGroesse", QStringLiteral("&Größe"), QStringLiteral("Sortiert die aktuelle Liste nach der Größe")},
        {"MnuSortierenDatum", QStringLiteral("&Datum"),
         QStringLiteral("Sortiert die aktuelle Liste nach Datum und Zeit")},
        {"MnuSortierenZeit", QStringLiteral("&Zeit"), QStringLiteral("Sortiert die aktuelle Liste nach Datum und Zeit")},
    };
    auto* spaltengruppe = new QActionGroup(this);
    QList<QAction*> spaltenEintraege;
    for (int i = 0; i < kTabellenSpalten; ++i) {
      QAction* a = eintrag(sortieren, spalten[i].name, spalten[i].titel, spalten[i].hilfe,
                           QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + i))), [this, i] {
                             if (frmTabelle* liste = aktiveListe()) liste->nachSpalteSortieren(i);
                           });
      a->setCheckable(true);
      spaltengruppe->addAction(a);
      spaltenEintraege << a;
    }
    trenner(sortieren, "MnuTrennerSortieren");
    auto* richtungsgruppe = new QActionGroup(this);
    QAction* auf = eintrag(sortieren, "MnuAufsteigend", QStringLiteral("&Aufsteigend"),
                           QStringLiteral("Sortiert die aktuelle Liste aufsteigend"), {}, [this] {
                             if (frmTabelle* liste = aktiveListe()) liste->sortieren(liste->sortierspalte(), false);
                           });
    QAction* ab = eintrag(sortieren, "MnuAbsteigend", QStringLiteral("A&bsteigend"),
                          QStringLiteral("Sortiert die aktuelle Liste absteigend"), {}, [this] {
                            if (frmTabelle* liste = aktiveListe()) liste->sortieren(liste->sortierspalte(), true);
                          });
    for (QAction* a : {auf, ab}) {
      a->setCheckable(true);
      richtungsgruppe->addAction(a);
    }
    // The check marks show the active list's order; the found order has no direction.
    connect(sortieren, &QMenu::aboutToShow, this, [this, spaltenEintraege, auf, ab] {
      frmTabelle* liste = aktiveListe();
      const bool frei = liste && !liste->beschaeftigt() && !liste->lauf();
      const int sortiert = liste ? liste->sortierspalte() : 0;
      for (int i = 0; i < spaltenEintraege.size(); ++i) {
        spaltenEintraege[i]->setEnabled(frei);
        spaltenEintraege[i]->setChecked(liste && i == sortiert);
      }
      auf->setEnabled(frei && sortiert != 0);
      ab->setEnabled(frei && sortiert != 0);
      auf->setChecked(liste && sortiert != 0 && !liste->absteigendSortiert());
      ab->setChecked(liste && sortiert != 0 && liste->absteigendSortiert());
    });
    // Disabled only for the open menu: the keys stay for whichever list becomes active.
    connect(sortieren, &QMenu::aboutToHide, this, [spaltenEintraege] {
      for (QAction* a : spaltenEintraege) a->setEnabled(true);
    });
  }
  trenner(d->bearbeiten, "Mnu21");
  eintrag(d->bearbeiten, "MnuLoeschen", QStringLiteral("&Löschen"), QStringLiteral("Löscht alle Dateien"), {}, [this] {
    if (frmTabelle* liste = aktiveListe())
      liste->TBtnLoeschen()->click();
    else
      Fehlermeldung(QStringLiteral("Nur die Dateien von Suchlisten können gelöscht werden!"));
  });
  // The lists' own entries: putting back what the last run moved to the trash.
  {
    QAction* a = PapierkorbEintraegeAnlegen(d->bearbeiten);
    connect(a, &QAction::hovered, this, [this, a] { d->links->setText(a->statusTip()); });
    d->eintraege.insert(a->objectName(), a);
  }
  // The commands of duplicate lists: marking all but one file of each group, replacing.
  DoppeltEintraegeAnlegen(d->bearbeiten, [this] { return aktiveListe(); });

  QMenu* suchenMenu = menu("MnuSuchen", QStringLiteral("&Suchen"));
  eintrag(suchenMenu, "MnuSicherungskopien", QStringLiteral("&Unbenutzte Dateien"),
          QStringLiteral("Sucht nach unbenutzten Dateien"), {}, suchen);
  trenner(suchenMenu, "Mnu31");
  eintrag(suchenMenu, "MnuAnalyse", QStringLiteral("&Analyse"), QString(), {}, [this] { AnalyseBefehl(this); });

  QMenu* ansicht = menu("MnuAnsicht", QStringLiteral("&Ansicht"));
  eintrag(ansicht, "MnuSicherheitsabfragen", QStringLiteral("&Sicherheitsabfragen"),
          QStringLiteral("Ändert die Sichertsabfragen"), {}, [this] { SicherheitsabfragenZeigen(this); });
  eintrag(ansicht, "MnuSchriftartDerListen", QStringLiteral("&Schriftart der Listen"),
          QStringLiteral("Ändert die Schriftarten der Listen"), {}, [this] { SchriftartDerListenBefehl(this); });
  QAction* mnuPapierkorb = eintrag(ansicht, "MnuPapierkorb", QStringLiteral("In den &Papierkorb löschen"),
                                   QStringLiteral("Verschiebt gelöschte Dateien in den Papierkorb"), {}, [this] {
                                     zustand().Papierkorb = d->eintraege["MnuPapierkorb"]->isChecked();
                                   });
  mnuPapierkorb->setCheckable(true);
  QAction* mnuPaketschutz =
      eintrag(ansicht, "MnuPaketschutz", QStringLiteral("&Dateien installierter Pakete schützen"),
              QStringLiteral("Nimmt Dateien installierter Pakete nicht in Suchlisten auf und löscht sie nicht"), {},
              [this] { zustand().Paketschutz = d->eintraege["MnuPaketschutz"]->isChecked(); });
  mnuPaketschutz->setCheckable(true);
  trenner(ansicht, "MnuTrenner62");
  QAction* mnuToolbar = eintrag(ansicht, "MnuToolbar", QStringLiteral("&Toolbar"),
                                QStringLiteral("Zeigt/Versteckt die Toolbar"), {}, [this] {
                                  zustand().ToolbarSichtbar = d->eintraege["MnuToolbar"]->isChecked();
                                  d->toolbar->setVisible(zustand().ToolbarSichtbar);
                                });
  mnuToolbar->setCheckable(true);
  QAction* mnuStatusbar = eintrag(ansicht, "MnuStatusbar", QStringLiteral("&Statusbar"),
                                  QStringLiteral("Zeigt/Versteckt die Statusbar"), {}, [this] {
                                    zustand().StatusbarSichtbar = d->eintraege["MnuStatusbar"]->isChecked();
                                    d->statusbar->setVisible(zustand().StatusbarSichtbar);
                                  });
  mnuStatusbar->setCheckable(true);

  d->fenster = menu("MnuFenster", QStringLiteral("&Fenster"));
  eintrag(d->fenster, "MnuUeberlappend", QStringLiteral("&Überlappend"),
          QStringLiteral("Stellt die Fenster überlappend dar"), QKeySequence(Qt::SHIFT | Qt::Key_F5),
          [this] { FensterAnordnen(d->mdi, Anordnung::Ueberlappend); });
  eintrag(d->fenster, "MnuUebereinander", QStringLiteral("&Übereinander"),
          QStringLiteral("Stellt die Fenster übereinander dar"), QKeySequence(Qt::SHIFT | Qt::Key_F4),
          [this] { FensterAnordnen(d->mdi, Anordnung::Uebereinander); });
  eintrag(d->fenster, "MnuNebeneinander", QStringLiteral("&Nebeneinander"),
          QStringLiteral("Stellt die Fenster nebeneinander dar"), {},
          [this] { FensterAnordnen(d->mdi, Anordnung::Nebeneinander); });
  eintrag(d->fenster, "MnuSymboleAnordnen", QStringLiteral("&Symbole anordnen"), QStringLiteral("Ordnet die Symbole an"),
          {}, [this] { FensterAnordnen(d->mdi, Anordnung::Symbole); });
  // The open child windows follow the arrangements, numbered, the active one checked.
  connect(d->fenster, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : d->fensterliste) {
      d->fenster->removeAction(a);
      a->deleteLater();
    }
    d->fensterliste.clear();
    const QList<QMdiSubWindow*> kinder = d->mdi->subWindowList(QMdiArea::CreationOrder);
    int nr = 0;
    for (QMdiSubWindow* sw : kinder) {
      if (!sw->isVisible() && !sw->isMinimized()) continue;
      if (nr == 0) d->fensterliste.append(d->fenster->addSeparator());
      ++nr;
      const QString titel = (nr < 10 ? QStringLiteral("&%1 ").arg(nr) : QStringLiteral("%1 ").arg(nr)) +
                            sw->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
      QAction* a = d->fenster->addAction(titel);
      a->setCheckable(true);
      a->setChecked(sw == d->mdi->currentSubWindow());
      QPointer<QMdiSubWindow> ziel(sw);
      connect(a, &QAction::triggered, this, [this, ziel] {
        if (!ziel) return;
        if (ziel->isMinimized()) ziel->showNormal();
        d->mdi->setActiveSubWindow(ziel);
      });
      d->fensterliste.append(a);
    }
  });

  QMenu* hilfe = menu("MnuHilfe", QStringLiteral("&Hilfe"));
  eintrag(hilfe, "MnuUebersicht", QStringLiteral("&Uebersicht"), QStringLiteral("Zeigt die Hilfedatei an"),
          QKeySequence(Qt::Key_F1), [this] { HilfeZeigen(); });
  trenner(hilfe, "Mnu61");
  eintrag(hilfe, "MnuInfo", QStringLiteral("&Info"), QStringLiteral("Zeigt das Copyright"), {}, [this] {
    QPointer<frmInfo> info = new frmInfo(this);
    info->setAttribute(Qt::WA_DeleteOnClose);
    DialogZeigen(info, true);
    // Refused because another dialog is being shown: the box must not linger unseen.
    if (info && !info->isVisible()) delete info.data();
  });

  connect(d->tbtnOeffnen, &QToolButton::clicked, this, oeffnen);
  connect(d->tbtnSpeichern, &QToolButton::clicked, this, speichernUnter);
  connect(d->tbtnSuchen, &QToolButton::clicked, this, suchen);
  connect(d->tbtnHilfe, &QToolButton::clicked, this, [this] { HilfeZeigen(); });
  connect(d->tbtnBeenden, &QToolButton::clicked, this, [this] { ProgrammBeenden(); });

  // 5. The start-up settings: check marks, panels, geometry.
  EinstellungenLaden();
  const Programmzustand& z = zustand();
  mnuToolbar->setChecked(z.ToolbarSichtbar);
  mnuPapierkorb->setChecked(z.Papierkorb);
  mnuPaketschutz->setChecked(z.Paketschutz);
  d->toolbar->setVisible(z.ToolbarSichtbar);
  mnuStatusbar->setChecked(z.StatusbarSichtbar);
  d->statusbar->setVisible(z.StatusbarSichtbar);
  move(twipsZuPixelX(z.HauptLinks), twipsZuPixelY(z.HauptOben));
  resize(std::max(1, twipsZuPixelX(z.HauptBreite)), std::max(1, twipsZuPixelY(z.HauptHoehe)));
  // A position that lies on no screen (another monitor set-up, a damaged file)
  // would hide the window: it then starts at the default place of the primary screen.
  {
    const QRect fenster(pos(), size());
    bool sichtbar = false;
    for (const QScreen* s : QGuiApplication::screens())
      if (s->availableGeometry().intersected(fenster).width() >= 40 &&
          s->availableGeometry().intersected(fenster).height() >= 20)
        sichtbar = true;
    if (!sichtbar && bildschirm)
      move(bildschirm->availableGeometry().topLeft() + QPoint(twipsZuPixelX(1000), twipsZuPixelY(1000)));
  }
  // A size from a larger monitor (or another scale) would put the exit button
  // and the status bar out of reach.
  ImBildschirmHalten(this);

  // 6. No list yet.
  ListenBefehle(false);

  // 7. The status bar wears the toolbar's picture.
  HintergrundZeigen(d->fxStatusbar);
  layoutAnwenden();
}

frmMain::~frmMain() {
  if (g_instanz == this) {
    g_instanz = nullptr;
    setzeHauptfenster(nullptr);
    setzeHintergrundvorlage(QPixmap());
  }
  if (d->hilfe) delete d->hilfe.data();
  // The children go while the window's state still exists: their signals
  // (menus hiding, windows closing) reach handlers that use it.
  delete takeCentralWidget();
  delete menuBar();
  delete d;
}

frmMain* frmMain::instanz() { return g_instanz; }

void frmMain::ListenBefehle(bool an) {
  d->listenBefehle = an;
  d->eintraege.value(QStringLiteral("MnuSpeichernUnter"))->setEnabled(an);
  d->eintraege.value(QStringLiteral("MnuBearbeiten"))->setEnabled(an);
  d->eintraege.value(QStringLiteral("MnuDrucken"))->setEnabled(an);
}

bool frmMain::listenBefehleAn() const { return d->listenBefehle; }

void frmMain::StatusSumme(const QString& text) {
  d->rechts->setText(text);
  layoutAnwenden();
}
QString frmMain::statusSummeText() const { return d->rechts->text(); }
QString frmMain::statusHilfeText() const { return d->links->text(); }
void frmMain::StatusHilfe(const QString& text) { d->links->setText(text); }

void frmMain::ListendateiOeffnen(const QString& datei, bool nennen) {
  if (!ListendateiSignaturOk(datei)) {
    // The refusal of a foreign file carries no icon.
    QString text = QStringLiteral("Keine gültige Datei !");
    if (nennen) text += u'\n' + QDir::toNativeSeparators(datei);
    Meldung(text, MeldungSymbol::Keines, MeldungKnoepfe::Ok);
    return;
  }
  Sanduhr sanduhr;
  NeueListe(2, datei);
  ListenBefehle(true);
}

void frmMain::ListendateienOeffnen(const QStringList& dateien) {
  for (const QString& datei : dateien) {
    if (d->beendenLaeuft) return;
    const QFileInfo info(datei);
    // As the dialog does: the next "&Öffnen" starts in this file's directory.
    setzeGemerktesListenverzeichnis(info.absolutePath());
    // Of several files named at once, the refusal says which one it is.
    ListendateiOeffnen(info.absoluteFilePath(), true);
  }
}

namespace {

// The local files of a drag, in order; empty when it carries none.
QStringList gezogeneDateien(const QMimeData* daten) {
  QStringList dateien;
  if (daten == nullptr || !daten->hasUrls()) return dateien;
  for (const QUrl& url : daten->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) dateien.append(url.toLocalFile());
  return dateien;
}

void ziehenPruefen(QDragMoveEvent* e, bool offen) {
  if (offen && !gezogeneDateien(e->mimeData()).isEmpty())
    e->acceptProposedAction();
  else
    e->ignore();
}

}  // namespace

// Files dragged from a file manager: any local file is taken (the signature
// check refuses the others as "&Öffnen" does), nothing during a run or the exit.
void frmMain::dragEnterEvent(QDragEnterEvent* e) { ziehenPruefen(e, !EinLaufAktiv() && !d->beendenLaeuft); }

void frmMain::dragMoveEvent(QDragMoveEvent* e) { ziehenPruefen(e, !EinLaufAktiv() && !d->beendenLaeuft); }

void frmMain::dropEvent(QDropEvent* e) {
  const QStringList dateien = gezogeneDateien(e->mimeData());
  if (EinLaufAktiv() || d->beendenLaeuft || dateien.isEmpty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  // Opened once the drop has returned: the file manager that started the drag
  // is not held while a message box waits for its answer.
  QTimer::singleShot(0, this, [this, dateien] { ListendateienOeffnen(dateien); });
}

void frmMain::NeueAnalyse(int art) {
  Sanduhr sanduhr;
  const int slot = Analysefenster().belegen(art);
  QWidget* w = analysefensterFabrik() ? analysefensterFabrik()(slot, art) : nullptr;
  if (!w) {
    Analysefenster().freigeben(slot);
    return;
  }
  Analysefenster().setzeFenster(slot, w);
  // However the window goes, its slot does not outlive it.
  connect(w, &QObject::destroyed, this, [slot, w] {
    if (Analysefenster().fenster(slot) == w) Analysefenster().freigeben(slot);
  });
  QMdiSubWindow* sw = KindfensterAufnehmen(w, w->windowIcon());
  if (w->property(kFuelltSichNoch).toBool()) return;  // it comes up when filled
  KindfensterZeigen(sw, w->size());
}

bool frmMain::ProgrammBeenden() {
  if (d->beendenLaeuft) return true;
  // The exit question is always asked: no run-time error text is ever pending.
  if (Meldung(QStringLiteral("Wollen Sie wirklich '") + kProgrammTitel + QStringLiteral("' beenden ?"),
              MeldungSymbol::Frage, MeldungKnoepfe::JaNein, kProgrammTitel) != Antwort::Ja)
    return false;
  d->beendenLaeuft = true;

  auto beschaeftigt = [] {
    if (EinLaufAktiv()) return true;
    for (int s = 1; s <= Listenfenster().obergrenze(); ++s)
      if (frmTabelle* f = Listenfenster().fenster(s); f && f->beschaeftigt()) return true;
    return false;
  };

  // A run is cancelled first; the windows go once it has unwound.
  auto abschluss = [this] {
    Sanduhr sanduhr;
    for (int s = Listenfenster().obergrenze(); s >= 1; --s) {
      s = std::min(s, Listenfenster().obergrenze());
      if (s < 1) break;
      if (frmTabelle* f = Listenfenster().fenster(s)) f->schliessen();
    }
    for (int s = Analysefenster().obergrenze(); s >= 1; --s) {
      s = std::min(s, Analysefenster().obergrenze());
      if (s < 1) break;
      if (QWidget* w = Analysefenster().fenster(s)) {
        if (auto* sw = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
          sw->close();
        else
          w->close();
      }
    }
    geometrieMerken();
    EinstellungenSpeichern();
    if (d->hilfe) d->hilfe->close();
    beendenAbschliessen();
  };

  if (!beschaeftigt()) {
    abschluss();
    return true;
  }
  LaufAbbrechen();
  // Never from inside the run's own stack: the event loop runs the rest, once
  // the run has unwound and any message it still shows (e.g. its final count)
  // has been answered.
  auto* waechter = new QTimer(this);
  waechter->setInterval(20);
  connect(waechter, &QTimer::timeout, this, [waechter, beschaeftigt, abschluss] {
    if (beschaeftigt() || QApplication::activeModalWidget() || DialogZeigenAktiv()) return;
    waechter->stop();
    waechter->deleteLater();
    abschluss();
  });
  QPointer<QTimer> start(waechter);
  nachLauf([start] {
    if (start) start->start();
  });
  return true;
}

void frmMain::beendenAbschliessen() {
  d->beendenErlaubt = true;
  emit beendet();
  if (!d->imCloseEvent) close();
}

void frmMain::systemBeenden() {
  d->systemEnde = true;
  if (d->hilfe) d->hilfe->close();
  close();
}

void frmMain::geometrieMerken() {
  Programmzustand& z = zustand();
  z.HauptNormal = !(isMinimized() || isMaximized() || isFullScreen());
  if (!z.HauptNormal) return;
  // Keep the stored twips when the window still stands where they put it:
  // a round trip through pixels must not let the values drift.
  auto nimm = [](int& twips, int px, int (*zuPx)(int), int (*zuTwips)(int)) {
    if (zuPx(twips) != px) twips = zuTwips(px);
  };
  nimm(z.HauptLinks, pos().x(), twipsZuPixelX, pixelZuTwipsX);
  nimm(z.HauptOben, pos().y(), twipsZuPixelY, pixelZuTwipsY);
  nimm(z.HauptBreite, width(), twipsZuPixelX, pixelZuTwipsX);
  nimm(z.HauptHoehe, height(), twipsZuPixelY, pixelZuTwipsY);
}

void frmMain::HilfeZeigen() {
  Sanduhr sanduhr;
  if (!d->hilfe) {
    d->hilfe = new Hilfefenster;
    // First shown beside the work: centred over the main window, and kept on
    // the screen with its frame, title bar included, as every window is.
    QRect r(QPoint(0, 0), d->hilfe->size());
    r.moveCenter(frameGeometry().center());
    d->hilfe->move(r.topLeft());
    ImBildschirmHalten(d->hilfe);
  }
  d->hilfe->inhalt();
  d->hilfe->show();
  d->hilfe->raise();
  d->hilfe->activateWindow();
}

QWidget* frmMain::hilfefenster() const { return d->hilfe.data(); }

QMdiArea* frmMain::mdiBereich() const { return d->mdi; }
QMenu* frmMain::bearbeitenMenu() const { return d->bearbeiten; }
QAction* frmMain::menuEintrag(const QString& name) const { return d->eintraege.value(name); }

frmTabelle* frmMain::aktiveListe() const {
  QMdiSubWindow* sw = d->mdi->currentSubWindow();
  return sw ? qobject_cast<frmTabelle*>(sw->widget()) : nullptr;
}

// As the toolbar shows it now: it follows a change of the palette.
QPixmap frmMain::toolbarHintergrund() const { return d->fxBackground->pixmap(); }

void frmMain::closeEvent(QCloseEvent* e) {
  if (d->beendenErlaubt || d->systemEnde) {
    e->accept();
    return;
  }
  // The window's own close is the exit procedure.
  d->imCloseEvent = true;
  ProgrammBeenden();
  d->imCloseEvent = false;
  if (d->beendenErlaubt)
    e->accept();
  else
    e->ignore();
}

void frmMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  layoutAnwenden();
}

void frmMain::moveEvent(QMoveEvent* e) { QMainWindow::moveEvent(e); }

void frmMain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) layoutAnwenden();
}

void frmMain::layoutAnwenden() {
  if (isMinimized()) return;
  const int W = pixelZuTwipsX(width());
  const HauptLayout l = berechneHauptLayout(W);
  const int tbH = twipsZuPixelY(kToolbarHoehe);
  const int sbH = twipsZuPixelY(kStatusbarHoehe);

  // The right pane keeps its design width unless the summary of a large list
  // needs more with this desktop's font; the left pane then yields.
  int rechtsBreite = twipsZuPixelX(l.statusRechtsBreite);
  int rechtsLinks = twipsZuPixelX(l.statusRechtsLinks);
  const int noetig = d->rechts->fontMetrics().horizontalAdvance(d->rechts->text()) + 2 * d->rechts->indent() +
                     2 * d->rechts->frameWidth() + 6;
  if (noetig > rechtsBreite) {
    rechtsLinks -= noetig - rechtsBreite;
    rechtsBreite = noetig;
  }
  const int linksLinks = twipsZuPixelX(l.statusLinksLinks);
  int linksBreite = twipsZuPixelX(l.statusLinksBreite);
  if (rechtsLinks > linksLinks + 40) linksBreite = std::min(linksBreite, rechtsLinks - linksLinks - 4);
  d->links->setGeometry(linksLinks, twipsZuPixelY(kPaneOben), linksBreite, twipsZuPixelY(kPaneHoehe));
  d->rechts->setGeometry(rechtsLinks, twipsZuPixelY(kPaneOben), rechtsBreite, twipsZuPixelY(kPaneHoehe));
  d->fxBackground->setGeometry(0, 0, width(), tbH);
  d->fxStatusbar->setGeometry(0, 0, width(), sbH);
  d->line1->setGeometry(0, 0, width(), 2);
  d->line2->setGeometry(0, tbH - 2, width(), 2);
  d->line3->setGeometry(0, 0, width(), 2);

  d->tbtnBeenden->move(twipsZuPixelX(l.beendenLinks), d->tbtnBeenden->y());
  d->tbtnHilfe->move(twipsZuPixelX(l.hilfeLinks), d->tbtnHilfe->y());
  d->tbtnOeffnen->setVisible(l.oeffnenSichtbar);
  d->tbtnSpeichern->setVisible(l.speichernSichtbar);
  d->tbtnSuchen->setVisible(l.suchenSichtbar);
  d->tbtnHilfe->setVisible(true);
  d->tbtnBeenden->setVisible(true);
  const int trennX = twipsZuPixelX(kSuchenLinks + kKnopfBreite + 60);
  d->line4->setGeometry(trennX, twipsZuPixelY(kKnopfOben), 2, twipsZuPixelY(kKnopfHoehe));
  d->line4->setVisible(l.suchenSichtbar);
}

}  // namespace dust

namespace dust {

QList<QRect> Kachelrechtecke(const QRect& bereich, int n, bool uebereinander) {
  QList<QRect> r;
  if (n <= 0 || bereich.isEmpty()) return r;
  const int gesamt = uebereinander ? bereich.height() : bereich.width();
  int anfang = 0;
  for (int i = 0; i < n; ++i) {
    // The remainder of the division goes to the first windows, one pixel each.
    const int laenge = gesamt / n + (i < gesamt % n ? 1 : 0);
    if (uebereinander)
      r.append(QRect(bereich.left(), bereich.top() + anfang, bereich.width(), laenge));
    else
      r.append(QRect(bereich.left() + anfang, bereich.top(), laenge, bereich.height()));
    anfang += laenge;
  }
  return r;
}

void FensterAnordnen(QMdiArea* mdi, Anordnung art) {
  if (!mdi) return;
  // A cascade keeps the windows' stacking, the other arrangements their creation order.
  QList<QMdiSubWindow*> offen, symbole;
  for (QMdiSubWindow* sw :
       mdi->subWindowList(art == Anordnung::Ueberlappend ? QMdiArea::StackingOrder : QMdiArea::CreationOrder)) {
    if (sw->isMinimized())
      symbole.append(sw);
    else if (sw->isVisible())
      offen.append(sw);
  }
  if (art == Anordnung::Ueberlappend) {
    // Qt's own cascade shrinks every window to its size hint (a title-bar
    // stub for a list): here they keep the room of the area, the active one in front.
    if (offen.isEmpty()) return;
    QRect bereich = mdi->viewport()->rect();
    int symbolhoehe = 0;
    for (QMdiSubWindow* sw : symbole) symbolhoehe = std::max(symbolhoehe, sw->height());
    if (symbolhoehe > 0 && symbolhoehe < bereich.height() / 2) bereich.setBottom(bereich.bottom() - symbolhoehe);
    QMdiSubWindow* aktiv = mdi->activeSubWindow();
    if (aktiv && offen.contains(aktiv)) {
      offen.removeOne(aktiv);
      offen.append(aktiv);
    }
    const QList<QRect> r = Kaskadenrechtecke(bereich, int(offen.size()), Kaskadenschritt(offen.first()));
    for (int i = 0; i < r.size(); ++i) {
      if (offen[i]->isMaximized()) offen[i]->showNormal();
      offen[i]->setGeometry(r[i]);
      offen[i]->raise();
    }
    if (aktiv && offen.contains(aktiv)) mdi->setActiveSubWindow(aktiv);
    return;
  }
  const QRect flaeche = mdi->viewport()->rect();
  // Minimised windows keep a row at the bottom; the others share the rest.
  auto symbolzeile = [&](bool setzen) {
    int x = 0, y = flaeche.bottom() + 1, zeilenhoehe = 0, hoehe = 0;
    for (QMdiSubWindow* sw : symbole) {
      const QSize g = sw->size();
      if (x > 0 && x + g.width() > flaeche.width()) {
        x = 0;
        y -= zeilenhoehe;
        zeilenhoehe = 0;
      }
      if (zeilenhoehe == 0) hoehe += g.height();
      zeilenhoehe = std::max(zeilenhoehe, g.height());
      if (setzen) sw->move(x, y - g.height());
      x += g.width();
    }
    return hoehe;
  };
  if (art == Anordnung::Symbole) {
    symbolzeile(true);
    return;
  }
  QRect bereich = flaeche;
  if (!symbole.isEmpty()) bereich.setBottom(flaeche.bottom() - symbolzeile(false));
  const QList<QRect> r = Kachelrechtecke(bereich, int(offen.size()), art == Anordnung::Uebereinander);
  for (int i = 0; i < r.size(); ++i) {
    if (offen[i]->isMaximized()) offen[i]->showNormal();
    offen[i]->setGeometry(r[i]);
  }
}

}  // namespace dust
