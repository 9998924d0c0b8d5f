// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the print tests: a list window of known rows, the
// preview's modal loop answered from inside, and reading a PDF back.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/lists/frmtabelle.h"
#include "app/print/drucker.h"
#include "app/shell/frmmain.h"
#include "app/lists/listenschrift.h"
#include "app/common/programmzustand.h"
#include "tests/support/modalwaechter.h"
#include "tests/support/testumgebung.h"

namespace dust::test {

// The path of row i: long enough to be clipped in its column.
inline std::string probepfad(int i) {
  return "/home/anna/projekte/archiv/2025/sicherungen/ein/sehr/tief/verschachteltes/verzeichnis/nummer" +
         std::to_string(i) + "/";
}

inline frmTabelle* probeliste(int zeilen) {
  return NeueListeMit(3, [zeilen](frmTabelle& f) {
    std::vector<Dateisatz> saetze;
    for (int i = 0; i < zeilen; ++i)
      saetze.push_back(
          Dateisatz{"zeile" + std::to_string(i + 1) + ".bak", probepfad(i + 1), uint64_t(1000 + i), "24.12.25", "18:05"});
    f.modell().anhaengen(std::move(saetze));
  });
}

// The output of a poppler tool, empty when it failed.
inline QString poppler(const QString& programm, const QStringList& argumente) {
  QProcess p;
  p.start(programm, argumente);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfSeiten(const QString& pdf) {
  const QString info = poppler(QStringLiteral("pdfinfo"), {pdf});
  for (const QString& zeile : info.split(u'\n'))
    if (zeile.startsWith(QStringLiteral("Pages:"))) return zeile.mid(6).trimmed().toInt();
  return -1;
}

inline QString pdfText(const QString& pdf) {
  return poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// A word of a PDF page with its box, as parts of the page's width and height.
struct PdfWort {
  QString text;
  double links = 0, oben = 0, rechts = 0, unten = 0;
};

// The words of page `seite` (1-based) line by line from the top, each line from the left.
inline std::vector<PdfWort> pdfWoerter(const QString& pdf, int seite = 1) {
  const QString html = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                             QString::number(seite), QStringLiteral("-l"),
                                                             QString::number(seite), pdf, QStringLiteral("-")});
  std::vector<PdfWort> woerter;
  const QRegularExpression blatt(QString::fromUtf8(R"x(<page width="([\d.]+)" height="([\d.]+)")x"));
  const QRegularExpressionMatch seitenkopf = blatt.match(html);
  if (!seitenkopf.hasMatch()) return woerter;
  const double breite = seitenkopf.captured(1).toDouble(), hoehe = seitenkopf.captured(2).toDouble();
  const QRegularExpression wort(QString::fromUtf8(
      R"x(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)x"));
  for (auto it = wort.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString text = m.captured(5);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    woerter.push_back({text, m.captured(1).toDouble() / breite, m.captured(2).toDouble() / hoehe,
                       m.captured(3).toDouble() / breite, m.captured(4).toDouble() / hoehe});
  }
  // Words whose tops lie within half a percent of the page share a line.
  std::stable_sort(woerter.begin(), woerter.end(), [](const PdfWort& a, const PdfWort& b) { return a.oben < b.oben; });
  std::vector<int> zeile(woerter.size(), 0);
  for (std::size_t i = 1; i < woerter.size(); ++i)
    zeile[i] = zeile[i - 1] + (woerter[i].oben - woerter[i - 1].oben > 0.005 ? 1 : 0);
  std::vector<std::size_t> folge(woerter.size());
  for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
  std::stable_sort(folge.begin(), folge.end(), [&](std::size_t a, std::size_t b) {
    return zeile[a] != zeile[b] ? zeile[a] < zeile[b] : woerter[a].links < woerter[b].links;
  });
  std::vector<PdfWort> geordnet;
  for (std::size_t i : folge) geordnet.push_back(woerter[i]);
  return geordnet;
}

// A shown main window, the list font as a printer font, and the printer a PDF file.
class Druckumgebung : public MitHauptfenster {
 protected:
  void SetUp() override {
    MitHauptfenster::SetUp();
    setzeDruckerschriften(QStringList{zustand().Schrift.name});
    pdf = verzeichnis() + QStringLiteral("/liste.pdf");
    DruckerZuruecksetzen();
    DruckerAlsPdf(pdf);
  }
  void TearDown() override {
    setzeDruckerschriften(std::nullopt);
    setzeDruckereinrichtungBeantworter({});
    DruckerZuruecksetzen();
    MitHauptfenster::TearDown();
  }
  QString pdf;
};

}  // namespace dust::test
