// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis window: how the space below one directory divides among its
// immediate subdirectories, as a chart and, switchable, as a table.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QStringList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "app/analysis/analyselogik.h"
#include "app/jobs/auftrag.h"
#include "app/common/kindfenster.h"
#include "platform/dustlib.h"

class QChart;
class QChartView;
class QFrame;
class QLabel;
class QScrollBar;
class QTableView;
class QToolButton;

namespace dust {

class frmStatusSuchen;

class Verzeichnismodell;

// The chart of an analysis: one horizontal bar per directory, as many as fit
// the height at a readable size; a scroll bar (and the wheel and the keys)
// moves through the rest. The scale stays that of the largest directory.
class Balkendiagramm : public QWidget {
  Q_OBJECT
 public:
  explicit Balkendiagramm(QWidget* parent = nullptr);
  // Title, the bar labels and the values (KB), in order.
  void setzen(const QString& titel, const QStringList& namen, const QList<qreal>& werte);

  QChart* chart() const { return chart_; }
  QChartView* ansicht() const { return ansicht_; }
  QScrollBar* leiste() const { return leiste_; }
  // The first bar shown and how many bars fit.
  int erster() const;
  int sichtbar() const { return sichtbar_; }
  // Labels and values of the bars shown now.
  QStringList gezeigteNamen() const;
  QList<qreal> gezeigteWerte() const;
  // The chart as the user sees it.
  QPixmap bild() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void aufteilen();
  void zeigen();

  QChart* chart_ = nullptr;
  QChartView* ansicht_ = nullptr;
  QScrollBar* leiste_ = nullptr;
  QStringList namen_;
  QList<qreal> werte_;
  int sichtbar_ = 1;
};

class frmGrafik : public QWidget {
  Q_OBJECT
 public:
  frmGrafik(int slot, int art, QWidget* parent = nullptr);
  ~frmGrafik() override;

  // Starts the analysis run of `anfrage` as a job. False
  // when it did not start (no library, another run): the window
  // then closes without being shown. Meanwhile laedt() is true; a run that
  // comes to a result shows the window in its sub-window, a cancelled one
  // closes it as on any close.
  bool analysieren(const Analyseanfrage& anfrage);
  bool laedt() const { return job_ != nullptr; }

  int slot() const { return slot_; }
  // The analysed path as file-system bytes.
  const std::string& analysierterPfad() const { return pfad_; }
  // The entries kept by the filter, in display order.
  const std::vector<Verzeichnisgroesse>& ergebnis() const { return ergebnis_; }
  // Everything below the analysed path (its own files too).
  uint64_t gesamt() const { return gesamt_; }

  QToolButton* TBtnListe() const { return tbtnListe_; }
  QToolButton* TBtnClipboard() const { return tbtnClipboard_; }
  QToolButton* TBtnDrucken() const { return tbtnDrucken_; }
  QToolButton* TBtnBeenden() const { return tbtnBeenden_; }
  Balkendiagramm* Grafik() const { return grafik_; }
  QTableView* Liste() const { return liste_; }
  QFrame* Background() const { return background_; }

  // Closes the window's MDI sub-window (frees the slot, saves column widths).
  void schliessen();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void analyseBeendet(int sortierung, uint64_t minimum);
  void ergebnisZeigen();
  void ansichtWechseln(bool tabelle);
  void zwischenablage();
  void schliessenAbschliessen();

  int slot_ = 0;
  std::string pfad_;
  uint64_t gesamt_ = 0;
  std::vector<Verzeichnisgroesse> ergebnis_;
  bool geschlossen_ = false;
  bool gezeigt_ = false;
  // The running analysis: its job, what the job owns, and its progress window.
  struct Lauf;
  std::shared_ptr<Lauf> lauf_;
  QPointer<Auftrag> job_;
  QPointer<frmStatusSuchen> status_;

  Kindfensterleiste leiste_;
  QFrame* background_ = nullptr;
  QToolButton* tbtnListe_ = nullptr;
  QToolButton* tbtnClipboard_ = nullptr;
  QToolButton* tbtnDrucken_ = nullptr;
  QToolButton* tbtnBeenden_ = nullptr;
  Balkendiagramm* grafik_ = nullptr;
  QTableView* liste_ = nullptr;
  Verzeichnismodell* modell_ = nullptr;
};

// The factory the main window's NeueAnalyse calls: a new window for the slot,
// its analysis already run; nullptr when the analysis did not come to a result.
QWidget* NeuesAnalysefenster(int slot, int art, const Analyseanfrage& anfrage);

// --- for tests ---------------------------------------------------------
// Binds the collector through `lader` instead of the library beside the
// program ({} = the normal way).
using DustdirLader = std::function<const DustdirFunktionen*(std::string& fehler)>;
void setzeDustdirLader(DustdirLader lader);

}  // namespace dust
