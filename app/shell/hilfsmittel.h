// Small operations every window uses: twips, digit-only fields, column widths,
// dialog placement and set-up, the list-file dialog, lamps, the hourglass.
#pragma once

#include <QString>
#include <functional>

class QWidget;
class QDialog;
class QTableView;
class QLabel;

namespace dust {

// Twips <-> pixels with the screen's logical DPI (px = twips * dpi / 1440).
int twipsZuPixelX(int twips);
int twipsZuPixelY(int twips);
int pixelZuTwipsX(int px);
int pixelZuTwipsY(int px);

// Key filter of digit-only fields: sets `taste` to 0 and complains for any key
// that is not a control key (< 26), a digit or one of `erlaubt`.
void NurZiffern(int& taste, const QString& erlaubt);

void SpaltenbreitenLaden(QTableView* tabelle, const QString& name);
void SpaltenbreitenSpeichern(QTableView* tabelle, const QString& name);

void Zentrieren(QWidget* dialog, QWidget* besitzer);

// Shows `fenster` (modal when asked) unless a previous call is still loading or
// showing a window.
void DialogZeigen(QWidget* fenster, bool modal);
bool DialogZeigenAktiv();

// Common set-up (centred over the main window, background) and tear-down.
void DialogInit(QWidget* dialog);
void DialogEnde(QWidget* dialog);

// The list-file dialog. modus 1 = open, 2 = save. Returns whether a file was accepted.
bool DateiDialog(const QString& titel, const QString& erweiterung, QString& datei,
                 const QString& typname, int modus);
QString gemerktesListenverzeichnis();

// Every file dialog of the program goes through this (so tests can answer
// it): shows an open (modus 1) or save (modus 2, overwrite confirmed) dialog
// and returns the chosen full path, "" when cancelled.
QString DateiWaehlen(const QString& titel, const QString& startverzeichnis, const QString& filter,
                     const QString& erweiterung, int modus);

int PositivDifferenz(int a, int b);

// Signal lamps: the green or red picture of the main window in a label.
void LampeSetzen(QLabel* lampe, bool an);
bool LampeIstGruen(const QLabel* lampe);

// Hourglass pointer for the lifetime of the object.
class Sanduhr {
 public:
  Sanduhr();
  ~Sanduhr();
  Sanduhr(const Sanduhr&) = delete;
  Sanduhr& operator=(const Sanduhr&) = delete;
};

// --- for tests ---------------------------------------------------------
// With a responder set, DateiWaehlen shows no dialog: the responder gets the
// title, the start directory and the mode and returns the chosen file ("" = cancel).
using DateiDialogBeantworter =
    std::function<QString(const QString& titel, const QString& startverzeichnis, int modus)>;
void setzeDateiDialogBeantworter(DateiDialogBeantworter beantworter);

}  // namespace dust
