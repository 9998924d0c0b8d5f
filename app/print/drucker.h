// SPDX-License-Identifier: GPL-3.0-or-later
// The program's printer: the system's default print queue when there is one,
// else a PDF printer writing ~/Dustbane-Liste.pdf; and its setup dialog.
#pragma once

#include <QSizeF>
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace dust {

// The current printer, created on first use.
QPrinter& Drucker();
// The file of the PDF printer when no queue is installed.
QString StandardPdfDatei();
// The drawable area of the printer in millimetres and in twips.
QSizeF DruckflaecheMm(QPrinter& drucker);
QSizeF DruckflaecheTwips(QPrinter& drucker);
// Whether the printer can print at all (a queue, or a PDF file name).
bool DruckerBereit(QPrinter& drucker);

// The printer setup (printer, paper, orientation, output file). Returns
// whether the user accepted; a cancel leaves the printer unchanged.
bool DruckereinrichtungZeigen(QWidget* besitzer);

// --- for tests ---------------------------------------------------------
// With a responder set, no dialog is shown: it may change the printer and
// returns whether the setup was accepted.
using DruckereinrichtungBeantworter = std::function<bool(QPrinter& drucker)>;
void setzeDruckereinrichtungBeantworter(DruckereinrichtungBeantworter beantworter);
// Drops the current printer; the next use creates it anew from the system.
void DruckerZuruecksetzen();
// Makes the current printer a PDF printer writing `datei`.
void DruckerAlsPdf(const QString& datei);

}  // namespace dust
