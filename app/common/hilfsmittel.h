// SPDX-License-Identifier: GPL-3.0-or-later
// Small operations every window uses: twips, digit-only fields, column widths,
// dialog placement and set-up, the list-file dialog, lamps, the hourglass.
#pragma once

#include <QIcon>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <functional>
#include <initializer_list>

class QWidget;
class QDialog;
class QTableView;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QPalette;
class QColor;

namespace dust {

// Twips <-> pixels with the screen's logical DPI (px = twips * dpi / 1440).
int twipsZuPixelX(int twips);
int twipsZuPixelY(int twips);
int pixelZuTwipsX(int px);
int pixelZuTwipsY(int px);

// Key filter of digit-only fields: sets `taste` to 0 and complains for any key
// that is not a control key (< 26), a digit or one of `erlaubt`.
void NurZiffern(int& taste, const QString& erlaubt);
// Applies NurZiffern to every typed character of a field (a QLineEdit, a
// spin box, ...). Keys without text (arrows, Delete) and shortcuts with Ctrl
// pass; pasted text is not checked.
void NurZiffernFeld(QWidget* feld, const QString& erlaubt = QStringLiteral("0"));

// Column widths of a grid from / to "Tabellen", keys name + column number (twips).
// A width the user did not change is written back exactly as it was read.
void SpaltenbreitenLaden(QTableView* tabelle, const QString& name);
void SpaltenbreitenSpeichern(QTableView* tabelle, const QString& name);
// Gives a column the width read from the settings (twips) and remembers it.
void SpaltenbreiteSetzen(QTableView* tabelle, int spalte, int twips);
// The width of a column as it is to be stored: as read while the user left it alone.
int SpaltenbreiteInTwips(const QTableView* tabelle, int spalte);
// The column takes the room the other columns leave in the grid (never less
// than `mindestensTwips`) and follows the grid's size, until the user sizes it
// himself. While it fills, its stored width stays the one read.
void SpalteFuellen(QTableView* tabelle, int spalte, int mindestensTwips);
bool SpalteFuellt(const QTableView* tabelle, int spalte);

// Centres a window over its owner (the screen when there is none), kept on the screen.
void Zentrieren(QWidget* dialog, QWidget* besitzer);
// A window's frame rectangle moved and, where it is larger, cut to lie inside
// `frei`; `rahmen` (the frame around the client area) keeps its size.
QRect ImBereich(const QRect& rahmenrechteck, const QMargins& rahmen, const QRect& frei);
// Keeps a top-level window inside the free desktop of the screen it mostly
// lies on (the primary one when it lies on none), as dialogs are kept.
void ImBildschirmHalten(QWidget* fenster);

// Shows `fenster` (modal when asked) unless a previous call is still loading or
// showing a window. A modal call returns when the window is hidden or gone.
void DialogZeigen(QWidget* fenster, bool modal);
// The same, loading the window inside the call (under the hourglass): `laden`
// creates it. Returns the window, nullptr when a previous call was still busy
// (then `laden` is not called). A window closed with WA_DeleteOnClose is
// deleted later: keep the result in a QPointer.
QWidget* DialogZeigen(const std::function<QWidget*()>& laden, bool modal);
bool DialogZeigenAktiv();

// A dialog's push button in the classic size (at least `breite` pixels by 330
// twips), named for tests and never the automatic default: Enter is the
// dialog's own business.
QPushButton* Dialogknopf(QWidget* dialog, const char* name, const QString& text, int breite);
// A dialog's "&Ok" (its default button) and "&Abbruch", `breite` wide, wired to their actions.
void OkAbbruchKnoepfe(QWidget* dialog, int breite, QPushButton*& ok, QPushButton*& abbruch,
                      std::function<void()> beiOk, std::function<void()> beiAbbruch);
// The column of a dialog's buttons beside its frames, stacked from the top.
QVBoxLayout* Knopfspalte(std::initializer_list<QPushButton*> knoepfe, int abstandOben = 0);

// Common set-up (centred over the main window, background) and tear-down.
void DialogInit(QWidget* dialog);
void DialogEnde(QWidget* dialog);

// The list-file dialog. modus 1 = open, 2 = save. Returns whether a file was accepted.
bool DateiDialog(const QString& titel, const QString& erweiterung, QString& datei,
                 const QString& typname, int modus);
QString gemerktesListenverzeichnis();
void setzeGemerktesListenverzeichnis(const QString& verzeichnis);

// A file-type filter in Qt's form ("Text-Dateien (*.txt)"). The classic form
// "label|pattern|label|pattern..." is converted (a "(pattern)" in front of a
// label dropped); a filter without "|" is taken as it is.
QString Dateifilter(const QString& filter);

// Every file dialog of the program goes through this (so tests can answer
// it): shows an open (modus 1) or save (modus 2, overwrite confirmed) dialog
// and returns the chosen full path, "" when cancelled.
QString DateiWaehlen(const QString& titel, const QString& startverzeichnis, const QString& filter,
                     const QString& erweiterung, int modus);

// Where the file dialogs start before one has remembered a directory: the
// program's directory, or the home directory when the program is installed
// (an installation's bin/ is no place for the user's files).
QString Dateistartverzeichnis();
QString dateistartverzeichnisFuer(const QString& programmverzeichnis, const QString& heimverzeichnis);

int PositivDifferenz(int a, int b);

// Signal lamps: the green or red picture in a label.
void LampeSetzen(QLabel* lampe, bool an);
bool LampeIstGruen(const QLabel* lampe);
// The lamp picture itself, `seite` device-independent pixels square.
QPixmap Lampenbild(bool gruen, int seite, qreal pixelverhaeltnis = 1.0);

// Colours that go with the palette. The contrast ratio of two colours (1 .. 21,
// from their relative luminance); text is readable from kLesbarerKontrast on.
double Kontrastverhaeltnis(const QColor& a, const QColor& b);
inline constexpr double kLesbarerKontrast = 4.5;
// The program's background picture as it is to be painted under `palette`:
// unchanged while the palette's window text is readable on all of it, else
// its shading laid over the palette's window colour (a dark desktop gets a
// dark picture), and the plain window colour where even that is not readable.
QImage HintergrundZurPalette(const QImage& bild, const QPalette& palette);
QPixmap HintergrundZurPalette(const QPixmap& bild, const QPalette& palette);
// The program's background picture as it is drawn (none at few colours),
// set by the main window while it exists.
void setzeHintergrundvorlage(const QPixmap& bild);
const QPixmap& Hintergrundvorlage();
// Shows the background picture in `bild` as it goes with the label's palette,
// now and again whenever the palette changes (a desktop switched to dark).
void HintergrundZeigen(QLabel* bild);
// The face of a "…" picture button: three dots in the palette's button text.
QIcon Punktbild(const QPalette& palette);

// Hourglass pointer for the lifetime of the object.
class Sanduhr {
 public:
  Sanduhr();
  ~Sanduhr();
  Sanduhr(const Sanduhr&) = delete;
  Sanduhr& operator=(const Sanduhr&) = delete;

 private:
  bool aktiv_ = false;
};

// --- for tests ---------------------------------------------------------
// With a responder set, DateiWaehlen shows no dialog: the responder gets the
// title, the start directory and the mode and returns the chosen file ("" = cancel).
using DateiDialogBeantworter =
    std::function<QString(const QString& titel, const QString& startverzeichnis, int modus)>;
void setzeDateiDialogBeantworter(DateiDialogBeantworter beantworter);

}  // namespace dust
