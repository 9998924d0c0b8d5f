// SPDX-License-Identifier: GPL-3.0-or-later
// A real print run through a private CUPS server: the test starts its own
// cupsd (configuration, spool and socket in a temporary directory) with a
// PDF queue as its default, prints a list through the preview, waits for the
// job and reads the PDF back with poppler.
//
// cups-pdf runs only as root (the backend is installed for root alone and
// insists on root's rights). As root the queue is a cups-pdf queue, told by
// its PPD to write into the private directory; as an ordinary user the same
// queue with the same PPD and filters writes its PostScript to a file, which
// the test turns into PDF with Ghostscript as cups-pdf itself does.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "app/print/drucker.h"
#include "app/print/frmdrucken.h"
#include "app/print/frmdruckliste.h"
#include "app/shell/frmmain.h"
#include "tests/print/druckhilfen.h"

namespace dust {
namespace {

const QString kWarteschlange = QStringLiteral("DustbanePDF");

QString programm(const QString& name) {
  return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                               QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

bool schreiben(const QString& pfad, const QByteArray& inhalt) {
  QFile f(pfad);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(inhalt) == inhalt.size();
}

// libcups keeps the server it found first: point the library the print
// support loaded at the private one.
void cupsServerSetzen(const QByteArray& socket) {
  qputenv("CUPS_SERVER", socket);
  qunsetenv("LPDEST");
  qunsetenv("PRINTER");
  if (void* cups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL)) {
    using Setzen = void (*)(const char*);
    if (auto setzen = reinterpret_cast<Setzen>(dlsym(cups, "cupsSetServer"))) setzen(socket.constData());
  }
}

class PrivaterCupsd {
 public:
  ~PrivaterCupsd() { stoppen(); }

  // Starts the server and sets up the queue; the reason when it cannot.
  bool starten(QString& grund) {
    const QString cupsd = programm(QStringLiteral("cupsd"));
    lpadmin_ = programm(QStringLiteral("lpadmin"));
    lpstat_ = programm(QStringLiteral("lpstat"));
    if (cupsd.isEmpty() || lpadmin_.isEmpty() || lpstat_.isEmpty()) {
      grund = QStringLiteral("cupsd, lpadmin or lpstat is not installed (packages cups, cups-client)");
      return false;
    }
    root_ = geteuid() == 0;
    const QString ppdQuelle = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
    if (!QFile::exists(ppdQuelle)) {
      grund = QStringLiteral("the cups-pdf driver is not installed (package printer-driver-cups-pdf)");
      return false;
    }
    char muster[] = "/tmp/dustcups-XXXXXX";
    if (!mkdtemp(muster)) {
      grund = QStringLiteral("no temporary directory");
      return false;
    }
    dir_ = QString::fromLocal8Bit(muster);
    // The filters run as the server's user for print jobs ("lp" under root):
    // they must reach the directory and write temporary files.
    chmod(muster, 0755);
    QDir d(dir_);
    for (const char* u : {"etc", "spool", "cache", "state", "tmp", "log", "dustout", "dustspool", "dustlog"})
      d.mkpath(QString::fromLatin1(u));
    chmod(QFile::encodeName(dir_ + "/tmp").constData(), 01777);
    chmod(QFile::encodeName(dir_ + "/dustout").constData(), 01777);
    socket_ = dir_ + QStringLiteral("/cups.sock");
    const QByteArray D = QFile::encodeName(dir_);
    schreiben(dir_ + "/etc/cupsd.conf",
              "LogLevel info\nListen " + D + "/cups.sock\nBrowsing No\nBrowseLocalProtocols none\n"
              "DefaultAuthType None\nWebInterface No\nMaxJobs 0\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    schreiben(dir_ + "/etc/cups-files.conf",
              "ServerRoot " + D + "/etc\nRequestRoot " + D + "/spool\nCacheDir " + D + "/cache\nStateDir " + D +
                  "/state\nTempDir " + D + "/tmp\nErrorLog " + D + "/log/error_log\nAccessLog " + D +
                  "/log/access_log\nPageLog " + D + "/log/page_log\nPrintcap " + D + "/printcap\nFileDevice Yes\n");

    server_.setWorkingDirectory(dir_);  // cups-pdf's relative folders lie here
    server_.setProgram(cupsd);
    server_.setArguments({"-f", "-c", dir_ + "/etc/cupsd.conf", "-s", dir_ + "/etc/cups-files.conf"});
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start();
    if (!server_.waitForStarted(10000)) {
      grund = QStringLiteral("cupsd does not start: ") + server_.errorString();
      return false;
    }
    pid_ = server_.processId();
    QDeadlineTimer frist(15000);
    while (!frist.hasExpired() && !(QFileInfo::exists(socket_) && befehl(lpstat_, {"-r"}))) {
      if (server_.state() != QProcess::Running) break;
      QThread::msleep(50);
    }
    if (!QFileInfo::exists(socket_) || !befehl(lpstat_, {"-r"})) {
      grund = QStringLiteral("the private cupsd did not come up: ") + QString::fromLocal8Bit(server_.readAll()) +
              fehlerprotokoll();
      return false;
    }

    // The filters hand cups-pdf PostScript; rendered through cairo its fonts
    // keep their characters, so that the PDF's text can be read back.
    QStringList queue{"-p", kWarteschlange, "-E", "-o", "pdftops-renderer-default=pdftocairo"};
    if (root_) {
      // cups-pdf reads its folders from the queue's PPD; a PPD choice cannot hold
      // a "/", so they are named relative to the server's working directory.
      QFile quelle(ppdQuelle);
      if (!quelle.open(QIODevice::ReadOnly)) {
        grund = QStringLiteral("cannot read ") + ppdQuelle;
        return false;
      }
      QByteArray ppd = quelle.readAll();
      ppd += "\n*OpenGroup: Dustbane/Dustbane\n";
      for (const char* o : {"Out dustout", "Spool dustspool", "Log dustlog"}) {
        const QList<QByteArray> t = QByteArray(o).split(' ');
        ppd += "*OpenUI *" + t[0] + "/" + t[0] + ": PickOne\n*Default" + t[0] + ": " + t[1] + "\n*" + t[0] + " " +
               t[1] + "/" + t[1] + ": \"\"\n*CloseUI: *" + t[0] + "\n";
      }
      ppd += "*CloseGroup: Dustbane\n";
      schreiben(dir_ + "/dustbane.ppd", ppd);
      queue << "-v" << "cups-pdf:/" << "-P" << dir_ + "/dustbane.ppd";
    } else {
      queue << "-v" << "file:" + dir_ + "/dustout/liste.ps" << "-P" << ppdQuelle;
    }
    if (!befehl(lpadmin_, queue) || !befehl(lpadmin_, {"-d", kWarteschlange})) {
      grund = QStringLiteral("lpadmin could not set up the queue") + fehlerprotokoll();
      return false;
    }
    return true;
  }

  void stoppen() {
    if (pid_ > 0) {
      ::kill(pid_t(pid_), SIGTERM);
      if (!server_.waitForFinished(10000)) ::kill(pid_t(pid_), SIGKILL);
      server_.waitForFinished(5000);
      pid_ = 0;
    }
    if (!dir_.isEmpty()) QDir(dir_).removeRecursively();
    dir_.clear();
  }

  // Waits for the queue to finish its jobs and returns the PDF it made.
  QString warteAufPdf(QString& grund) {
    QDeadlineTimer frist(90000);
    const QString ziel = dir_ + "/dustout";
    for (;;) {
      const QStringList fertig = QDir(ziel).entryList({root_ ? "*.pdf" : "liste.ps"}, QDir::Files);
      QString offen;
      befehl(lpstat_, {"-o", kWarteschlange}, &offen);
      if (!fertig.isEmpty() && offen.trimmed().isEmpty()) {
        const QString datei = ziel + "/" + fertig.first();
        if (root_) return datei;
        // What cups-pdf does with the PostScript of its filters.
        const QString pdf = dir_ + "/liste.pdf";
        if (!befehl(programm(QStringLiteral("gs")), {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                                     "-sOutputFile=" + pdf, datei})) {
          grund = QStringLiteral("Ghostscript could not turn the job into PDF");
          return {};
        }
        return pdf;
      }
      if (frist.hasExpired()) {
        grund = QStringLiteral("the job did not finish: ") + offen + fehlerprotokoll();
        return {};
      }
      test::ereignisseVerarbeiten(100);
    }
  }

  QByteArray socket() const { return QFile::encodeName(socket_); }
  bool alsRoot() const { return root_; }

 private:
  bool befehl(const QString& prog, const QStringList& argumente, QString* ausgabe = nullptr) const {
    if (prog.isEmpty()) return false;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socket_);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, argumente);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ausgabe) *ausgabe = QString::fromLocal8Bit(p.readAll());
    return ok;
  }
  QString fehlerprotokoll() const {
    QFile f(dir_ + "/log/error_log");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QStringLiteral("\n") + QString::fromLocal8Bit(f.readAll().right(3000));
  }

  QProcess server_;
  qint64 pid_ = 0;
  QString dir_, socket_, lpadmin_, lpstat_;
  bool root_ = false;
};

using test::imModalen;
using DruckenUeberCups = test::Druckumgebung;

TEST_F(DruckenUeberCups, AListGoesThroughTheDefaultQueueIntoAPdf) {
  PrivaterCupsd server;
  QString grund;
  if (!server.starten(grund)) GTEST_SKIP() << grund.toStdString();
  cupsServerSetzen(server.socket());
  // The program's printer is the server's default queue.
  DruckerZuruecksetzen();
  ASSERT_EQ(Drucker().outputFormat(), QPrinter::NativeFormat);
  ASSERT_EQ(Drucker().printerName(), kWarteschlange);

  frmTabelle* liste = test::probeliste(120);
  QString seiten;
  bool vorschau = false, bereich = false;
  imModalen<frmDruckListe>(
      [&](frmDruckListe& f) {
        seiten = f.SSSeite()->text();
        imModalen<frmDrucken>(
            [](frmDrucken& d) {
              QTest::mouseClick(d.PicAlles(), Qt::LeftButton);
              d.BtnOk()->click();
            },
            &bereich);
        f.TBtnDrucken()->click();
      },
      &vorschau);
  liste->TBtnDrucken()->click();
  ASSERT_TRUE(vorschau);
  ASSERT_TRUE(bereich);
  const int seitenzahl = seiten.mid(seiten.indexOf('/') + 1).toInt();
  ASSERT_GE(seitenzahl, 2) << seiten.toStdString();

  const QString ergebnis = server.warteAufPdf(grund);
  ASSERT_FALSE(ergebnis.isEmpty()) << grund.toStdString();
  EXPECT_EQ(test::pdfSeiten(ergebnis), seitenzahl) << (server.alsRoot() ? "cups-pdf" : "file queue");
  const QString text = test::pdfText(ergebnis);
  for (const char* titel : {"Nr.", "Name", "Größe", "Datum", "Zeit"})
    EXPECT_EQ(text.count(QString::fromUtf8(titel)), seitenzahl) << titel << "\n" << text.toStdString();
  // The first and the last row's size (no path holds them; pdftotext may join a
  // size to the clipped path before it, whose last glyph the clip cuts).
  EXPECT_TRUE(text.contains("1000 ")) << text.toStdString();
  EXPECT_TRUE(text.contains("1119 "));
  EXPECT_TRUE(text.contains("24.12.25"));
  // A long path keeps its start and its file name, shortened in its middle.
  EXPECT_TRUE(text.contains("/home/anna/"));
  EXPECT_TRUE(text.contains("/zeile1.bak")) << text.toStdString();
  EXPECT_TRUE(text.contains("/zeile120.bak"));
  EXPECT_FALSE(text.contains("verschachteltes"));
  server.stoppen();
}

}  // namespace
}  // namespace dust
