// SPDX-License-Identifier: GPL-3.0-or-later
// Shared parts of the search tests: temporary trees standing for drives and
// a fixture that resets the search's test hooks.
#pragma once

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
class Laufwerksbaum {
 public:
  Laufwerksbaum() { EXPECT_TRUE(tmp_.isValid()); }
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

// Holds the collector's worker thread when a display is set to `text` and
// runs `aktion` once on the window thread while it is held; then lets the
// walk go on. The release also happens when the stop goes out of scope, so a
// failing test never leaves the worker waiting.
class Haltestelle {
 public:
  Haltestelle(std::string text, std::function<void()> aktion) : aktion_(std::move(aktion)) {
    setzeAnzeigeBeobachter([this, text = std::move(text)](const Anzeige&, const char* t) {
      if (text != t) return;
      std::unique_lock<std::mutex> l(m_);
      angehalten_ = true;
      cv_.wait_for(l, std::chrono::seconds(60), [this] { return weiter_; });
    });
    abfrage_.setInterval(2);
    QObject::connect(&abfrage_, &QTimer::timeout, [this] {
      {
        std::lock_guard<std::mutex> l(m_);
        if (!angehalten_ || erreicht_) return;
      }
      erreicht_ = true;
      aktion_();
      freigeben();
    });
    abfrage_.start();
  }
  ~Haltestelle() {
    abfrage_.stop();
    freigeben();
    setzeAnzeigeBeobachter({});
  }
  Haltestelle(const Haltestelle&) = delete;
  Haltestelle& operator=(const Haltestelle&) = delete;

  // The walk was held and the action ran.
  bool erreicht() const { return erreicht_; }

 private:
  void freigeben() {
    std::lock_guard<std::mutex> l(m_);
    weiter_ = true;
    cv_.notify_all();
  }
  std::function<void()> aktion_;
  std::mutex m_;
  std::condition_variable cv_;
  bool angehalten_ = false, weiter_ = false, erreicht_ = false;
  QTimer abfrage_;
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
  // The confirmed search dialog with a category and a drive entry.
  // The request of the dialog confirmed last (bestaetigen), for Suchlauf.
  Suchanfrage anfrage;
  void bestaetigen(int kategorie, int laufwerk) {
    auto* dlg = new frmSuchUnbenutzteDateien;
    dlg->CBSuchennach()->setCurrentIndex(kategorie);
    dlg->lstDrive()->setCurrentIndex(laufwerk);
    dlg->BtnOk()->click();
    ASSERT_EQ(dlg->tag(), QStringLiteral("Ok"));
    anfrage = dlg->anfrage();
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
