// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixture: a temporary directory with its own settings file, and the
// message and file dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/meldung.h"
#include "tests/support/umgebung.h"

class QFileDialog;

namespace dust::test {

class Testumgebung : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings file used by this test (inside verzeichnis()).
  QString iniPfad() const;
  QString verzeichnis() const { return tmp_.path(); }
  // Writes the settings file with the given text (UTF-8).
  void schreibeIni(const QByteArray& inhalt) const;
  QByteArray leseIni() const;

  // Answers every message box with `a` (default Ok / Ja as fits).
  void antworteMeldungen(Antwort a);
  void antworteMeldungen(Meldungsbeantworter b);
  // Answers every file dialog with `pfad` ("" = cancel).
  void antworteDateiDialog(const QString& pfad);

 private:
  QTemporaryDir tmp_;
  std::optional<Umgebungsvariable> cache_;
};

}  // namespace dust::test

namespace dust {
class frmMain;
class Auftrag;
}

namespace dust::test {

// The fixture plus a shown main window, for tests of its child windows.
class MitHauptfenster : public Testumgebung {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<frmMain> haupt;
};

// Shows the program's own file dialog (no responder): `oeffnen` opens it;
// once it lists at least `zeilen` entries of `verzeichnis` with all details, `pruefen` looks at it and the
// dialog is cancelled. Qt's dialog keeps its state in the user's Qt settings:
// meanwhile these are the test's own, empty ones.
void echtenDateidialogPruefen(const QString& verzeichnis, int zeilen, const std::function<void()>& oeffnen,
                              const std::function<void(QFileDialog&)>& pruefen);

// Lets pending events run for `ms` milliseconds.
void ereignisseVerarbeiten(int ms = 0);
// Runs events until `bedingung` holds or `ms` ran out; returns the condition.
bool warteBis(const std::function<bool()>& bedingung, int ms = 10000);
// Serves the event loop until no job of the program runs any more (a delete
// run, ...): what it reported has then been handled. Fails the test after `ms`.
void laufAbwarten(int ms = 60000);

// A job that holds the program's one run until beenden() (or its end of
// scope): no other run may start meanwhile. `beimAbbruch` runs when it is
// cancelled; a cancel alone does not end it.
class Lauffesthalter {
 public:
  explicit Lauffesthalter(std::function<void()> beimAbbruch = {});
  ~Lauffesthalter();
  Lauffesthalter(const Lauffesthalter&) = delete;
  Lauffesthalter& operator=(const Lauffesthalter&) = delete;
  bool gestartet() const { return gestartet_; }
  // Lets the job end and serves the event loop until it has.
  void beenden();

 private:
  std::unique_ptr<Auftrag> job_;
  bool gestartet_ = false, gefragt_ = false;
};

}  // namespace dust::test
