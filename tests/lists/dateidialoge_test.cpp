// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs of the list windows as the user sees them.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

#include "app/lists/frmtabelle.h"
#include "app/lists/textexport.h"
#include "app/shell/frmmain.h"
#include "platform/dustlib.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using Dateidialoge = test::MitHauptfenster;

// Opens the text export of a list with one row and checks the save dialog it brings up: title,
// filter, save mode, default suffix and an empty name field, with the program directory passed as
// the expected start.
TEST_F(Dateidialoge, TextexportZeigtDenFilterWieDerListendialog) {
  QPointer<frmTabelle> f = NeueListeMit(3, [](frmTabelle& l) {
    l.modell().anhaengen({Dateisatz{"a.bak", "/tmp/", 1, "01.02.03", "04:05"}});
  });
  ASSERT_TRUE(f);
  const QString start = QFile::decodeName(programmverzeichnis().c_str());
  test::echtenDateidialogPruefen(
      start, 0, [&] { TextExport(*f); },
      [&](QFileDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Tabelle in Datei abspeichern");
        EXPECT_EQ(dlg.nameFilters(), QStringList{"Text-Dateien (*.txt)"});
        EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dlg.defaultSuffix(), "txt");
        // The name field is looked up by its object name inside Qt's own dialog. The null check
        // comes before its text is read and leaves this lambda if no such child exists.
        auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "");
      });
  f->schliessen();
}

}  // namespace
}  // namespace dust
