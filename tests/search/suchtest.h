// Shared parts of the search tests: temporary trees standing for drives and
// a fixture that resets the search's test hooks.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <string>
#include <vector>

#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchauftrag.h"
#include "app/search/suchlauf.h"
#include "app/search/suchlogik.h"
#include "tests/support/testumgebung.h"

namespace dust::test {

// A directory tree that stands for one drive.
class Baum {
 public:
  Baum() { EXPECT_TRUE(tmp_.isValid()); }
  // Creates the file (and its directories) with `groesse` bytes.
  void datei(const QString& relativ, int groesse = 1) const {
    const QString pfad = tmp_.path() + QLatin1Char('/') + relativ;
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(groesse, 'x'));
  }
  QString pfad() const { return tmp_.path(); }
  std::string bytes() const { return QFile::encodeName(tmp_.path()).toStdString(); }
  Laufwerk laufwerk(int typ = kTypFest) const { return {bytes(), typ}; }

 private:
  QTemporaryDir tmp_;
};

class Suchtest : public Testumgebung {
 protected:
  void TearDown() override {
    SuchdialogSchliessen();
    setzeLaufwerkstabelle(std::nullopt);
    setzeAnzeigeBeobachter({});
    setzeDustfileLader({});
    Testumgebung::TearDown();
  }
  // The names of a list, as a set.
  template <class Liste>
  static std::set<std::string> namen(const Liste& l) {
    std::set<std::string> s;
    for (const auto& satz : l) s.insert(satz.Name);
    return s;
  }
};

}  // namespace dust::test
