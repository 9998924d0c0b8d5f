// SPDX-License-Identifier: GPL-3.0-or-later
// A result list window: one list of files in a grid inside the main window.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/lists/fundlistenmodell.h"
#include "app/lists/dateisatz.h"

class QAction;
class QMenu;
class QTableView;
class QToolButton;
class QPushButton;

namespace dust {

class FundlistenModell;

class frmTabelle : public QWidget {
  Q_OBJECT
 public:
  // Created by NeueListe; `slot` is the registry slot, `art` 3 = search, 2 = loaded list.
  frmTabelle(int slot, int art, QWidget* parent = nullptr);
  ~frmTabelle() override;

  // The list's rows: records, found positions and total live in the model;
  // loading, the search, sorting and deleting change them through it.
  FundlistenModell& modell();
  const FundlistenModell& modell() const;
  // The records at positions 0 .. n-1 (the "upper bound" of the list is n),
  // in the order the grid shows them: saving, export and printing take them
  // as they stand.
  const std::vector<Dateisatz>& Fundliste() const;
  uint64_t Fundsumme() const;
  // Each record's position in the found order (0-based, "Nr." shows it + 1).
  const std::vector<uint32_t>& Fundnummern() const;

  int slot() const;
  int Listenart() const;

  // Writes the status summary of this list into the main window.
  void statusSchreiben();

  // Sorts the list as a click on the title of `spalte` does: "Nr." back to
  // the found order, another column ascending, the same again descending.
  // Selection and current row stay with their records. Refused while a run
  // holds the list.
  void nachSpalteSortieren(int spalte);
  // Sorts by `spalte` in the given direction (column 0, the found order, has
  // none), with the same refusal. The entry point of the keyboard's sorting.
  void sortieren(int spalte, bool absteigend);
  // The column the list is sorted by (0: the found order) and its direction.
  int sortierspalte() const;
  bool absteigendSortiert() const;

  // Selected row positions (ascending) and the current row (-1 when none).
  std::vector<int> markierteZeilen() const;
  // Selects exactly these rows (positions beyond the list are ignored).
  void markieren(const std::vector<int>& zeilen);
  int aktuelleZeile() const;
  // Makes row `zeile` the current row (the selection stays) and scrolls it into view.
  void zeileZeigen(int zeile);
  // Full path text of column 1 of a row, as shown.
  QString zeilenPfad(int zeile) const;

  QTableView* Liste() const;
  QToolButton* TBtnDrucken() const;
  QToolButton* TBtnLoeschen() const;
  QToolButton* TBtnAnzeigen() const;
  QToolButton* TBtnBeenden() const;
  QToolButton* TBtnSpeichern() const;
  // Invisible: writes the list to listendateiname() (set by the main window).
  QPushButton* BtnDateiSpeichern() const;
  void setzeListendateiname(const QString& pfad);
  QString listendateiname() const;

  // While a run fills this list, the window cannot be closed.
  void setzeBeschaeftigt(bool b);
  bool beschaeftigt() const;
  // The delete run of this list, owned by the window (nullptr: none). The list
  // keeps its order meanwhile; closing the window ends the run.
  void setzeLauf(QObject* lauf);
  QObject* lauf() const;

  // Closes the window's MDI sub-window (frees the slot, saves column widths).
  void schliessen();

 signals:
  // A load step that went on after it returned (a search, lauf() set
  // meanwhile) has filled the list.
  void geladen();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* objekt, QEvent* ereignis) override;
  void changeEvent(QEvent* e) override;

 private:
  struct Impl;
  Impl* d;
};

// Opens a new list window of the given kind in the first free slot, loads it
// (kind 2 loads listendatei) and returns it. The window comes up once it is
// filled: at once, or after a run that fills it.
frmTabelle* NeueListe(int art, const QString& listendatei = QString());
// The same with the load step given: `laden` fills the new window before it is
// shown (the search passes its run, NeueListe the list-file load); a step that
// leaves a run behind (lauf()) shows it when the run signals geladen().
frmTabelle* NeueListeMit(int art, const std::function<void(frmTabelle&)>& laden);

// "Bearbeiten": the entry "Rückgängig: Papierkorb" (PapierkorbRueckgaengig),
// added to the main window's menu; enabled while there is something to put
// back. Returns the entry, for the main window's status-bar help.
QAction* PapierkorbEintraegeAnlegen(QMenu* bearbeiten);

// The print preview of a list, which the print part sits above the lists to
// give (the toolbar's print button does nothing without it).
using Druckvorschau = std::function<void(frmTabelle*)>;
void setzeDruckvorschau(Druckvorschau vorschau);

// The status summary text of a list: " 42 Dateien mit Summe: 1232 KB"; a
// list of directories or links names them, a mixed one its entries.
QString Statussumme(std::size_t anzahl, uint64_t summe, Listenart art = Listenart::Dateien);

// Column widths in twips of a new list window: "Tabellen"/"Tabelle"i, falling
// back to "Tabelle"/"Breite"i, then 2000.
std::array<int, kTabellenSpalten> Spaltenbreiten();

}  // namespace dust
