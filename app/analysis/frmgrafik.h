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
#include <map>
#include <string>
#include <vector>

#include "app/analysis/analyselogik.h"
#include "app/analysis/ansichtsverlauf.h"
#include "app/analysis/baumempfang.h"
#include "app/lists/dateisatz.h"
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

class Analyseauftrag;
class GroessteDateienModell;
class Kachelansicht;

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
  // The bar with the keyboard's focus (index into the values), -1 for none.
  int aktueller() const { return aktuell_; }
  void aktuellenSetzen(int index);

 signals:
  // Enter or a double click on bar `index`.
  void oeffnen(int index);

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
  int aktuell_ = -1;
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
  QToolButton* TBtnKacheln() const { return tbtnKacheln_; }
  QToolButton* TBtnDateien() const { return tbtnDateien_; }
  QToolButton* TBtnZurueck() const { return tbtnZurueck_; }
  QToolButton* TBtnHoch() const { return tbtnHoch_; }
  QToolButton* TBtnNeu() const { return tbtnNeu_; }
  QToolButton* TBtnFundliste() const { return tbtnFundliste_; }
  Balkendiagramm* Grafik() const { return grafik_; }
  QTableView* Liste() const { return liste_; }
  Kachelansicht* Kacheln() const { return kacheln_; }
  QTableView* DateienListe() const { return dateienListe_; }
  QLabel* Pfadzeile() const { return pfadzeile_; }
  QLabel* Hinweis() const { return hinweis_; }
  QFrame* Background() const { return background_; }

  // --- drilling down through the kept tree ------------------------------
  // The tree of the walk (nullptr: none was kept, e.g. without memory).
  const Verzeichnisbaum* baum() const { return baum_ ? &baum_->baum : nullptr; }
  // The directory shown now: its node and its path.
  Verzeichnisbaum::Index gezeigt() const { return verlauf_.aktuell(); }
  std::string gezeigterPfad() const;
  // Shows a directory of the tree (false: not there, not entered, or shown).
  bool oeffnen(Verzeichnisbaum::Index knoten);
  // The directory of result entry `zeile` (display order) opened.
  bool zeileOeffnen(int zeile);
  bool zurueck();
  bool hoch();
  // Walks the shown directory again (or, when it is gone, the nearest one
  // above it that is there). False when no run started.
  bool neuEinlesen();
  // Whether the shown directory was gone when it was last looked at.
  bool veraltet() const { return veraltet_; }
  // The largest files below the shown directory as the view shows them
  // (empty while they are being read).
  const std::vector<Dateisatz>& groessteDateien() const;
  // Opens a result list of the largest files below the shown directory, or
  // of all files below the chosen directory (the current bar, row or tile;
  // the shown one when none is). False when no list came.
  bool groessteAlsFundliste();
  bool alleAlsFundliste();
  // The directory the keyboard has chosen in the view shown now, kKein: none.
  Verzeichnisbaum::Index gewaehlt() const;

  // Closes the window's MDI sub-window (frees the slot, saves column widths).
  void schliessen();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  enum Ansicht { kGrafik, kTabelle, kKacheln, kDateien };
  void analyseBeendet(int sortierung, uint64_t minimum);
  void ergebnisZeigen();
  void ansichtWechseln(bool tabelle);
  void ansichtSetzen(Ansicht a);
  void zwischenablage();
  void schliessenAbschliessen();
  // After every change of the shown directory: entries, views, texts.
  void gezeigtGeaendert();
  void statusSchreiben();
  void dateienZeigen();
  // Back or up (`schritt` of the history), then the directory left is the chosen one.
  bool verlassen(bool (Ansichtsverlauf::*schritt)());
  void herkunftWaehlen(Verzeichnisbaum::Index vorher);
  // Starts a walk of `pfad` besides the first (a new reading, the files of
  // a directory) with its progress window; `fertig` gets the run when it
  // came to an end without cancel.
  bool nebenlauf(const std::string& pfad, int umfang, const QString& titel,
                 std::function<void(Analyseauftrag&)> fertig);
  struct Lauf;
  // The window's side of a run's end: the progress window goes, the job is
  // let go, "Neu" works again; the run is handed back.
  std::shared_ptr<Lauf> nebenlaufBeenden();
  void neuGelesen(Verzeichnisbaum::Index knoten, std::unique_ptr<Analysebaum> neu, Analyseauftrag& lauf);
  bool alsFundliste(std::vector<Dateisatz> saetze, const QString& titel, bool voll);

  int slot_ = 0;
  std::string pfad_;
  uint64_t gesamt_ = 0;
  std::vector<Verzeichnisgroesse> ergebnis_;
  // The library's entries of the analysed directory: its first view.
  std::vector<Verzeichnisgroesse> wurzelErgebnis_;
  int sortierung_ = 0;
  uint64_t minimum_ = 0;
  std::unique_ptr<Analysebaum> baum_;
  Ansichtsverlauf verlauf_;
  Ansicht ansicht_ = kGrafik;
  bool veraltet_ = false;
  QString analysiertUm_;
  // Directories read again: the first walk's largest files no longer hold
  // for them, for what lies below and for what lies above them.
  std::vector<Verzeichnisbaum::Index> neuGelesen_;
  // The largest files of directories asked for, once known.
  std::map<Verzeichnisbaum::Index, std::vector<Dateisatz>> dateienSpeicher_;
  std::vector<Dateisatz> keineDateien_;
  bool geschlossen_ = false;
  bool gezeigt_ = false;
  // The running analysis: its job, what the job owns, and its progress window.
  std::shared_ptr<Lauf> lauf_;
  QPointer<Auftrag> job_;
  QPointer<frmStatusSuchen> status_;

  Kindfensterleiste leiste_;
  QFrame* background_ = nullptr;
  QToolButton* tbtnListe_ = nullptr;
  QToolButton* tbtnClipboard_ = nullptr;
  QToolButton* tbtnDrucken_ = nullptr;
  QToolButton* tbtnBeenden_ = nullptr;
  QToolButton* tbtnKacheln_ = nullptr;
  QToolButton* tbtnDateien_ = nullptr;
  QToolButton* tbtnZurueck_ = nullptr;
  QToolButton* tbtnHoch_ = nullptr;
  QToolButton* tbtnNeu_ = nullptr;
  QToolButton* tbtnFundliste_ = nullptr;
  QWidget* inhalt_ = nullptr;
  QLabel* pfadzeile_ = nullptr;
  QLabel* hinweis_ = nullptr;
  Balkendiagramm* grafik_ = nullptr;
  QTableView* liste_ = nullptr;
  Verzeichnismodell* modell_ = nullptr;
  Kachelansicht* kacheln_ = nullptr;
  QTableView* dateienListe_ = nullptr;
  GroessteDateienModell* dateienModell_ = nullptr;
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
