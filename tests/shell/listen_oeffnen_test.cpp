// SPDX-License-Identifier: GPL-3.0-or-later
// List files opened without the dialog: named on the command line or dropped
// on the main window. Each opens as "&Öffnen" would, with its refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <QWindow>
#include <vector>

#include "app/lists/frmtabelle.h"
#include "app/lists/listendatei.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"
#include "app/shell/start.h"
#include "app/lists/dateisatz.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

TEST(Befehlszeile, ListsOptionsAndMistakes) {
  const struct {
    QStringList argumente;
    QStringList listen;
    int ende;
    const char* ausgabeEnthaelt;
  } faelle[] = {
      {{"dustbane"}, {}, -1, ""},
      {{"dustbane", "a.dlf", "mit blank.dlf", "/abs/b.DLF"}, {"a.dlf", "mit blank.dlf", "/abs/b.DLF"}, -1, ""},
      // After "--" a name that starts with a dash is a file.
      {{"dustbane", "--", "-seltsam.dlf"}, {"-seltsam.dlf"}, -1, ""},
      {{"dustbane", "--help"}, {}, 0, "liste"},
      {{"dustbane", "-h"}, {}, 0, "Listenfenster"},
      {{"dustbane", "--version"}, {}, 0, "dustbane 1.0\n"},
      {{"dustbane", "--gibt-es-nicht", "a.dlf"}, {}, 1, "gibt-es-nicht"},
  };
  const QString name = QCoreApplication::applicationName();
  const QString version = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationName(QStringLiteral("dustbane"));
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.argumente.join(u' ').toStdString());
    const Befehlszeile b = BefehlszeileLesen(f.argumente);
    EXPECT_EQ(b.listen, f.listen);
    EXPECT_EQ(b.ende, f.ende);
    EXPECT_TRUE(b.ausgabe.contains(QString::fromUtf8(f.ausgabeEnthaelt))) << b.ausgabe.toStdString();
    if (f.ende < 0) {
      EXPECT_TRUE(b.ausgabe.isEmpty());
    }
  }
  QCoreApplication::setApplicationName(name);
  QCoreApplication::setApplicationVersion(version);
}

class ListenOeffnen : public test::MitHauptfenster {
 protected:
  void SetUp() override {
    MitHauptfenster::SetUp();
    vorher_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(verzeichnis()));
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("unter")));
    ASSERT_TRUE(ListendateiSchreiben(eins_, verzeichnis() + "/eins.dlf"));
    ASSERT_TRUE(ListendateiSchreiben(zwei_, verzeichnis() + "/unter/zwei liste.dlf"));
    QFile kaputt(verzeichnis() + "/kaputt.dlf");
    ASSERT_TRUE(kaputt.open(QIODevice::WriteOnly));
    kaputt.write("Keine Liste\n");
    kaputt.close();
    // Each message with the number of list windows open when it came.
    antworteMeldungen([this](const Meldungsanfrage& a) {
      meldungen_.push_back({a.text, Listenfenster().obergrenze()});
      return Antwort::Ok;
    });
  }
  void TearDown() override {
    QDir::setCurrent(vorher_);
    MitHauptfenster::TearDown();
  }
  // The list windows in slot order.
  static std::vector<frmTabelle*> fenster() {
    std::vector<frmTabelle*> f;
    for (int s = 1; s <= Listenfenster().obergrenze(); ++s)
      if (frmTabelle* t = Listenfenster().fenster(s)) f.push_back(t);
    return f;
  }
  // Both lists open in the order given, each as "&Öffnen" opens it.
  void beideOffen() {
    const std::vector<frmTabelle*> f = fenster();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0]->windowTitle(), "Liste:" + verzeichnis() + "/eins.dlf");
    EXPECT_EQ(f[0]->Listenart(), 2);
    EXPECT_EQ(f[0]->Fundliste(), eins_);
    EXPECT_EQ(f[1]->windowTitle(), "Liste:" + verzeichnis() + "/unter/zwei liste.dlf");
    EXPECT_EQ(f[1]->Fundliste(), zwei_);
    EXPECT_EQ(haupt->aktiveListe(), f[1]);
    EXPECT_TRUE(haupt->listenBefehleAn());
    // The next "&Öffnen" starts where the last file lay.
    EXPECT_EQ(gemerktesListenverzeichnis(), verzeichnis() + "/unter");
  }
  struct Gesehen {
    QString text;
    int offeneListen;
    bool operator==(const Gesehen&) const = default;
  };
  const std::vector<Dateisatz> eins_{Dateisatz{"a.bak", "/tmp/", 100, "01.02.03", "04:05"},
                                     Dateisatz{"b.old", "/var/tmp/", 1436, "11.12.13", "14:15"}};
  const std::vector<Dateisatz> zwei_{Dateisatz{"c.sik", "/home/anna/", 7, "24.12.26", "18:00"}};
  std::vector<Gesehen> meldungen_;
  QString vorher_;
};

TEST_F(ListenOeffnen, CommandLineOpensEachFileInItsOwnWindowAndRefusesTheOthers) {
  // Relative names count from the current directory; a missing file, a
  // directory and a FIFO (which must not hold the start) are no list files.
  ASSERT_EQ(mkfifo(QFile::encodeName(verzeichnis() + "/rohr.dlf").constData(), 0600), 0);
  haupt->ListendateienOeffnen({verzeichnis() + "/kaputt.dlf", "eins.dlf", "fehlt.dlf", "unter", "rohr.dlf",
                               "unter/zwei liste.dlf"});
  // Each refusal names its file, as an absolute path, on a line after the text.
  const auto refusal = [this](const char* name) {
    return QString::fromUtf8("Keine gültige Datei !\n") + verzeichnis() + u'/' + QString::fromUtf8(name);
  };
  EXPECT_EQ(meldungen_, (std::vector<Gesehen>{{refusal("kaputt.dlf"), 0},
                                              {refusal("fehlt.dlf"), 1},
                                              {refusal("unter"), 1},
                                              {refusal("rohr.dlf"), 1}}));
  ASSERT_EQ(protokollierteMeldungen().size(), 4);
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Keines);
  EXPECT_EQ(protokollierteMeldungen()[0].titel, "Dustbane!");
  beideOffen();
}

TEST_F(ListenOeffnen, NothingNamedOpensNothing) {
  haupt->ListendateienOeffnen({});
  EXPECT_TRUE(meldungen_.empty());
  EXPECT_TRUE(fenster().empty());
  EXPECT_FALSE(haupt->listenBefehleAn());
}

// A drag as the window system delivers it: to the main window's native window
// at a point, from where Qt passes it to the widget there that takes drops.
struct Zug {
  QMimeData daten;
  bool angenommen = false;
  bool fallengelassen = false;
  void ueber(QWindow* fenster, QPoint punkt) {
    QDragEnterEvent hinein(punkt, Qt::CopyAction | Qt::MoveAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fenster, &hinein);
    angenommen = hinein.isAccepted();
    if (!angenommen) return;
    QDropEvent los(punkt, Qt::CopyAction | Qt::MoveAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fenster, &los);
    fallengelassen = los.isAccepted();
  }
};

QList<QUrl> dateiUrls(const QStringList& pfade) {
  QList<QUrl> urls;
  for (const QString& p : pfade) urls.append(QUrl::fromLocalFile(p));
  return urls;
}

TEST_F(ListenOeffnen, DroppedFilesOpenLikeTheCommandLine) {
  QWindow* nativ = haupt->windowHandle();
  ASSERT_NE(nativ, nullptr);
  const QPoint mitte = haupt->mdiBereich()->mapTo(haupt.get(), haupt->mdiBereich()->rect().center());
  Zug zug;
  // A web address in the drag is passed over; the local files open in order.
  QList<QUrl> urls = dateiUrls({verzeichnis() + "/eins.dlf", verzeichnis() + "/kaputt.dlf"});
  urls.insert(1, QUrl(QStringLiteral("https://example.org/liste.dlf")));
  urls.append(QUrl::fromLocalFile(verzeichnis() + "/unter/zwei liste.dlf"));
  zug.daten.setUrls(urls);
  zug.ueber(nativ, mitte);
  EXPECT_TRUE(zug.angenommen);
  EXPECT_TRUE(zug.fallengelassen);
  // Opened once the drop has returned to the file manager.
  EXPECT_TRUE(fenster().empty());
  ASSERT_TRUE(test::warteBis([] { return Listenfenster().obergrenze() == 2; }));
  EXPECT_EQ(meldungen_,
            (std::vector<Gesehen>{{QString::fromUtf8("Keine gültige Datei !\n") + verzeichnis() + "/kaputt.dlf", 1}}));
  beideOffen();
}

TEST_F(ListenOeffnen, ADropOnAListWindowReachesTheMainWindow) {
  ASSERT_TRUE(ListendateiSchreiben(eins_, verzeichnis() + "/drei.dlf"));
  haupt->ListendateienOeffnen({"eins.dlf"});
  ASSERT_EQ(fenster().size(), 1u);
  auto* tabelle = fenster()[0]->findChild<QTableView*>();
  ASSERT_NE(tabelle, nullptr);
  test::ereignisseVerarbeiten();
  const QPoint punkt = tabelle->viewport()->mapTo(haupt.get(), tabelle->viewport()->rect().center());
  ASSERT_EQ(haupt->childAt(punkt), tabelle->viewport());
  Zug zug;
  zug.daten.setUrls(dateiUrls({verzeichnis() + "/drei.dlf"}));
  zug.ueber(haupt->windowHandle(), punkt);
  EXPECT_TRUE(zug.fallengelassen);
  ASSERT_TRUE(test::warteBis([] { return Listenfenster().obergrenze() == 2; }));
  EXPECT_EQ(fenster()[1]->windowTitle(), "Liste:" + verzeichnis() + "/drei.dlf");
  EXPECT_TRUE(meldungen_.empty());
}

TEST_F(ListenOeffnen, DragsWithoutLocalFilesOrDuringARunAreRefused) {
  QWindow* nativ = haupt->windowHandle();
  const QPoint mitte = haupt->rect().center();
  {
    Zug text;
    text.daten.setText(verzeichnis() + "/eins.dlf");
    text.ueber(nativ, mitte);
    EXPECT_FALSE(text.angenommen);
  }
  {
    Zug web;
    web.daten.setUrls({QUrl(QStringLiteral("https://example.org/eins.dlf"))});
    web.ueber(nativ, mitte);
    EXPECT_FALSE(web.angenommen);
  }
  {
    // A search or delete run holds the program: nothing opens beside it.
    auto lauf = std::make_unique<test::Lauffesthalter>();
    Zug waehrend;
    waehrend.daten.setUrls(dateiUrls({verzeichnis() + "/eins.dlf"}));
    waehrend.ueber(nativ, mitte);
    lauf.reset();
    EXPECT_FALSE(waehrend.angenommen);
  }
  test::ereignisseVerarbeiten(50);
  EXPECT_TRUE(fenster().empty());
  EXPECT_TRUE(meldungen_.empty());
}

}  // namespace
}  // namespace dust
