// Placeholder helpers until the shell lands.
#include "app/shell/hilfsmittel.h"

#include <QApplication>
#include <QLabel>

namespace dust {
// Multiplying before dividing keeps the precision: 15 twips make one pixel and the remainder is
// dropped, so 1245 gives 83 and 29 gives 1.
int twipsZuPixelX(int t) { return t * 96 / 1440; }
int twipsZuPixelY(int t) { return t * 96 / 1440; }
// Exact in this direction, 83 pixels giving 1245 twips, so pixels survive a round trip.
int pixelZuTwipsX(int p) { return p * 1440 / 96; }
int pixelZuTwipsY(int p) { return p * 1440 / 96; }
void NurZiffern(int&, const QString&) {}
void SpaltenbreitenLaden(QTableView*, const QString&) {}
void SpaltenbreitenSpeichern(QTableView*, const QString&) {}
void Zentrieren(QWidget*, QWidget*) {}
void DialogZeigen(QWidget*, bool) {}
bool DialogZeigenAktiv() { return false; }
void DialogInit(QWidget*) {}
void DialogEnde(QWidget*) {}
bool DateiDialog(const QString&, const QString&, QString&, const QString&, int) { return false; }
QString gemerktesListenverzeichnis() { return {}; }
QString DateiWaehlen(const QString&, const QString&, const QString&, const QString&, int) { return {}; }
// When b reaches or exceeds a, the result is a itself: (5, 3) gives 2, (3, 5) gives 3.
int PositivDifferenz(int a, int b) { return a - b > 0 ? a - b : a; }
void LampeSetzen(QLabel*, bool) {}
bool LampeIstGruen(const QLabel*) { return false; }
// Qt stacks override cursors, so nested objects each need their own restore in the destructor.
Sanduhr::Sanduhr() { QApplication::setOverrideCursor(Qt::WaitCursor); }
Sanduhr::~Sanduhr() { QApplication::restoreOverrideCursor(); }
void setzeDateiDialogBeantworter(DateiDialogBeantworter) {}
}  // namespace dust
