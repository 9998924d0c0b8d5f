// SPDX-License-Identifier: GPL-3.0-or-later
// The search dialog, the confirmation-mode dialog and the index editor, as a
// user works them; modal dialogs are answered from inside their own loop.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/lists/frmsicher.h"
#include "app/lists/frmtabelle.h"
#include "app/search/frmindizes.h"
#include "app/common/einstellungen.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"
#include "tests/search/suchtest.h"

namespace dust::test {
namespace {

// Runs `schritt` on the modal dialog of type T as soon as it shows.
template <class T>
void imDialog(std::function<void(T&)> schritt, bool* gesehen) {
  // The zero timer only queues the step. It fires once the event loop runs again, which is inside
  // the exec() of the dialog opened next. So imDialog must be called before the click that opens
  // the dialog, and `gesehen` must stay alive until that click returns.
  QTimer::singleShot(0, [schritt, gesehen] {
    // qobject_cast gives null both when no modal widget is open and when the open one is of
    // another type, so one check covers both.
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d) {
      ADD_FAILURE() << "the expected dialog is not open";
      // A dialog of the wrong type is closed so that its nested loop ends; otherwise the opening
      // click would never return and the test run would hang instead of failing.
      if (auto* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    *gesehen = true;
    // The step has to close the dialog itself, since the click that opened it returns only after
    // the modal loop has ended.
    schritt(*d);
  });
}

// Sends one key event per character, so the key handling of the widget sees each of them, unlike
// setText(). toLatin1() turns characters outside Latin-1 into 0, so the text must stay within that
// set.
void tippen(QWidget* w, const QString& text) {
  for (QChar c : text) QTest::keyClick(w, c.toLatin1());
}

class SuchdialogTest : public Suchtest {};

TEST_F(SuchdialogTest, OeffnenMitGemerktemLaufwerkUndModus) {
  Laufwerksbaum a, b;
  // The second drive gets the type kTypWechselbar and still has to appear in the list like the
  // first one.
  setzeLaufwerkstabelle(std::vector<Laufwerk>{a.laufwerk(), b.laufwerk(kTypWechselbar)});
  struct Fall {
    QString drive;
    int index;
    int askDelMode;
    QString askDel;
  };
  // `index` is the position in the drive list. Position 0 is "Alle Laufwerke" and the table
  // follows from 1, so the second drive b is found at 2. An empty or unknown stored drive falls
  // back to 0.
  const Fall faelle[] = {
      {"", 0, 0, "Keine Abfrage"},
      {b.pfad(), 2, 1, "Einmal vor Löschbeginn"},
      {"D:", 0, 2, "Bei jeder Datei nachfragen"},  // no such drive: all drives
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.drive.toStdString());
    // Both values are set before the dialog is constructed, because the checks below expect the
    // constructor alone to have taken them over; show() is not called here.
    zustand().Drive = f.drive;
    zustand().AskDelMode = f.askDelMode;
    frmSuchUnbenutzteDateien dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Unbenutzte Dateien suchen"));
    ASSERT_EQ(dlg.lstDrive()->count(), 3);
    EXPECT_EQ(dlg.lstDrive()->itemText(0), QStringLiteral("Alle Laufwerke"));
    EXPECT_EQ(dlg.lstDrive()->itemText(1), a.pfad());
    EXPECT_EQ(dlg.lstDrive()->itemText(2), b.pfad());
    EXPECT_EQ(dlg.lstDrive()->currentIndex(), f.index);
    EXPECT_EQ(dlg.lblAskDel()->text(), f.askDel);
    EXPECT_EQ(dlg.CBSuchennach()->count(), 7);
    EXPECT_EQ(dlg.CBSuchennach()->currentIndex(), 0);
    EXPECT_EQ(dlg.kriterium(), QStringLiteral("*.SIK; *.BAK; *.OLD"));
    EXPECT_EQ(dlg.kategorie(), QStringLiteral("Sicherungsdateien"));
    // The tag is still empty after opening; it becomes "Ok" only when the dialog is confirmed,
    // which is how callers can tell the two endings apart.
    EXPECT_EQ(dlg.tag(), QString());
  }
}

TEST_F(SuchdialogTest, BeschriftungenUndTipps) {
  frmSuchUnbenutzteDateien dlg;
  const QString laufwerkTipp = QStringLiteral("Wählen Sie die Laufwerke aus, die durchsucht werden sollen");
  EXPECT_EQ(dlg.lstDrive()->toolTip(), laufwerkTipp);
  EXPECT_EQ(dlg.CBSuchennach()->toolTip(), laufwerkTipp);
  EXPECT_EQ(dlg.lblAskDel()->toolTip(), QStringLiteral("Zeigt die aktuelle Einstellung der Sicherheitsabfragen"));
  EXPECT_EQ(dlg.CBSicher()->toolTip(), QStringLiteral("Ändert die gewählten Einstellungen für die Sicherheitsabfragen"));
  EXPECT_EQ(dlg.lblDateimuster()->toolTip(),
            QStringLiteral("Hier werden alle Dateiindizes dargestellt, nach denen gesucht werden"));
  EXPECT_EQ(dlg.CBDateimuster()->toolTip(), QStringLiteral("Stellen Sie ihre eigenen Indizes zusammen"));
  EXPECT_EQ(dlg.BtnOk()->text(), QStringLiteral("&Ok"));
  EXPECT_EQ(dlg.BtnAbbruch()->text(), QStringLiteral("&Abbruch"));
  const std::pair<const char*, const char*> labels[] = {{"Label1", "Wo Suchen: "},
                                                        {"Label2", "Sicherheitsabfragen : "},
                                                        {"Label4", "Suchen nach: "},
                                                        {"Label3", "Dateisuchkriterium : "}};
  // These labels are found by object name, so renaming them in the dialog breaks this lookup even
  // when the visible text stays the same.
  for (const auto& [name, text] : labels) {
    auto* l = dlg.findChild<QLabel*>(QString::fromLatin1(name));
    // ASSERT rather than EXPECT, since the pointer is dereferenced on the next line.
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->text(), QString::fromUtf8(text));
  }
  // The details button only changes its own caption.
  const QString folge[] = {"&Details >>", "Details >> ", "<< Schließen", "Details >> ", "<< Schließen"};
  EXPECT_EQ(dlg.BtnDetails()->text(), folge[0]);
  // The opening caption with the ampersand is shown just once. Click 1 gives "Details >> " with a
  // trailing blank, click 2 "<< Schließen", click 3 "Details >> " again, and so on between these
  // two.
  for (int i = 1; i < 5; ++i) {
    dlg.BtnDetails()->click();
    EXPECT_EQ(dlg.BtnDetails()->text(), folge[i]);
  }
  EXPECT_EQ(dlg.tag(), QString());
  EXPECT_EQ(dlg.kriterium(), QStringLiteral("*.SIK; *.BAK; *.OLD"));
}

TEST_F(SuchdialogTest, KategorieWechselUndEigeneEndungen) {
  zustand().Indexliste = QStringList{"ABC", "DE"};
  frmSuchUnbenutzteDateien dlg;
  dlg.show();
  // The full width is measured after show(), when the layout has been applied, and serves as the
  // reference for the comparisons below.
  const int breit = dlg.lblDateimuster()->width();
  for (int i = 0; i < 5; ++i) {
    // For i = 0 the index is already current, so Qt emits no change signal and the checks see the
    // state from opening. The other four rounds go through the change handler.
    dlg.CBSuchennach()->setCurrentIndex(i);
    EXPECT_EQ(dlg.kriterium(), Kategoriekriterium(i));
    EXPECT_EQ(dlg.lblDateimuster()->width(), breit);
  }
  dlg.CBSuchennach()->setCurrentIndex(5);
  // Own extensions are joined with ";" and no blank, whereas the built-in backup criterion uses ";
  // ". ABC and DE therefore become "*.ABC;*.DE".
  EXPECT_EQ(dlg.kriterium(), QStringLiteral("*.ABC;*.DE"));
  // Narrowed so that it ends before the picture button.
  EXPECT_LT(dlg.lblDateimuster()->width(), breit);
  EXPECT_LE(dlg.lblDateimuster()->geometry().right(), dlg.CBDateimuster()->geometry().left());
  // Going back to entry 1 must restore the full width. It also leaves "*.TMP" in the criterion,
  // which the last check of this test depends on.
  dlg.CBSuchennach()->setCurrentIndex(1);
  EXPECT_EQ(dlg.lblDateimuster()->width(), breit);

  // With no own extensions the criterion keeps what it showed.
  zustand().Indexliste.clear();
  dlg.CBSuchennach()->setCurrentIndex(5);
  // Entry 5 is selected, but the list is empty, so the text of entry 1 remains instead of an empty
  // criterion.
  EXPECT_EQ(dlg.kriterium(), QStringLiteral("*.TMP"));
}

TEST_F(SuchdialogTest, OkSpeichertLaufwerkAbbruchNicht) {
  Laufwerksbaum a, b;
  setzeLaufwerkstabelle(std::vector<Laufwerk>{a.laufwerk(), b.laufwerk()});
  enum class Ende { Ok, Enter, EnterAufListe, Abbruch, Escape, Schliessen };
  struct Fall {
    Ende ende;
    int laufwerk;
    QString drive;
    QString tag;
  };
  // `laufwerk` is the list position chosen before the dialog ends. A confirmed 0 is stored as an
  // empty string and a confirmed 2 as the path of b; the three cancelling ways must keep "vorher"
  // whatever was chosen.
  const Fall faelle[] = {
      {Ende::Ok, 2, b.pfad(), "Ok"},         {Ende::Ok, 0, "", "Ok"},
      {Ende::Enter, 1, a.pfad(), "Ok"},      {Ende::EnterAufListe, 2, b.pfad(), "Ok"},
      {Ende::Abbruch, 2, "vorher", ""},      {Ende::Escape, 0, "vorher", ""},
      {Ende::Schliessen, 1, "vorher", ""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(static_cast<int>(f.ende));
    // "vorher" is no entry of the drive list, so an untouched value can be told apart from every
    // value the dialog could write, including the empty one for all drives.
    zustand().Drive = QStringLiteral("vorher");
    frmSuchUnbenutzteDateien dlg;
    dlg.show();
    dlg.lstDrive()->setCurrentIndex(f.laufwerk);
    switch (f.ende) {
      case Ende::Ok: dlg.BtnOk()->click(); break;
      case Ende::Enter: QTest::keyClick(&dlg, Qt::Key_Return); break;
      // The keypad Enter is a different key code from Return, and here it goes to the combo box,
      // not to the dialog. It must still confirm the dialog.
      case Ende::EnterAufListe: QTest::keyClick(dlg.CBSuchennach(), Qt::Key_Enter, Qt::KeypadModifier); break;
      case Ende::Abbruch: dlg.BtnAbbruch()->click(); break;
      case Ende::Escape: QTest::keyClick(&dlg, Qt::Key_Escape); break;
      case Ende::Schliessen: dlg.close(); break;
    }
    EXPECT_EQ(zustand().Drive, f.drive);
    EXPECT_EQ(dlg.tag(), f.tag);
    EXPECT_FALSE(dlg.isVisible());
    // The override cursor belongs to the whole application, not to the dialog. It is ended in each
    // round so that no hourglass carries over into the next case or test.
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(SuchdialogTest, SicherheitsabfragenAusDemSuchdialog) {
  zustand().AskDelMode = 1;
  frmSuchUnbenutzteDateien dlg;
  dlg.show();
  bool gesehen = false;
  // The step is queued first, because CBSicher opens frmSicher modally and the click below does
  // not return before that dialog has closed.
  imDialog<frmSicher>(
      [](frmSicher& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Sicherheitsabfragen"));
        EXPECT_EQ(s.gewaehlteOption(), 1);
        // The choice is made here by clicking the text beside the lamp; the second pass clicks the
        // lamp itself.
        QTest::mouseClick(s.Optionstext(2), Qt::LeftButton);
        s.BtnOk()->click();
      },
      &gesehen);
  dlg.CBSicher()->click();
  EXPECT_TRUE(gesehen);
  EXPECT_EQ(zustand().AskDelMode, 2);
  // The label in the search dialog must follow the new mode at once, without the dialog being
  // opened again.
  EXPECT_EQ(dlg.lblAskDel()->text(), QStringLiteral("Bei jeder Datei nachfragen"));

  // Without this reset the true from the first pass would hide a second dialog that never opened.
  gesehen = false;
  imDialog<frmSicher>(
      [](frmSicher& s) {
        QTest::mouseClick(s.ChAskDel(0), Qt::LeftButton);
        s.BtnAbbruch()->click();
      },
      &gesehen);
  dlg.CBSicher()->click();
  EXPECT_TRUE(gesehen);
  // The click on option 0 was only a choice inside frmSicher. After the cancel the mode is still
  // the 2 saved in the first pass.
  EXPECT_EQ(zustand().AskDelMode, 2);
  EXPECT_EQ(dlg.lblAskDel()->text(), QStringLiteral("Bei jeder Datei nachfragen"));
}

TEST_F(SuchdialogTest, SicherSpeichertModusNurMitOk) {
  enum class Ende { Ok, Enter, Abbruch, Escape, Schliessen };
  struct Fall {
    int start, klick;
    Ende ende;
    int erwartet;
  };
  // Ok and Enter are expected to store the clicked option, the other endings to keep `start`: {1,
  // 0, Abbruch} stays 1. A `klick` of -1 means no click, so {7, -1, Ok} stores the shown fallback
  // and 7 becomes 0.
  const Fall faelle[] = {
      {1, 0, Ende::Ok, 0},      {1, 2, Ende::Enter, 2},      {0, 1, Ende::Ok, 1},   {2, 2, Ende::Ok, 2},
      {1, 0, Ende::Abbruch, 1}, {0, 2, Ende::Escape, 0},     {2, 0, Ende::Schliessen, 2},
      {7, -1, Ende::Ok, 0},  // a mode outside 0..2 opens on "Keine Abfrage"
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(testing::Message() << f.start << "->" << f.klick << " ende " << static_cast<int>(f.ende));
    zustand().AskDelMode = f.start;
    frmSicher s;
    s.show();
    // Repeats the fallback rule for the check: 0, 1 and 2 are shown as they are, anything else as
    // 0.
    const int gezeigt = f.start >= 0 && f.start <= 2 ? f.start : 0;
    EXPECT_EQ(s.gewaehlteOption(), gezeigt);
    if (f.klick >= 0) QTest::mouseClick(s.Optionstext(f.klick), Qt::LeftButton);
    const int gruen = f.klick >= 0 ? f.klick : gezeigt;
    // Exactly one lamp may be green. Clicking the option that is already set, as in {2, 2}, must
    // leave it on rather than switch it off.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LampeIstGruen(s.ChAskDel(i)), i == gruen) << "lamp " << i;
    switch (f.ende) {
      case Ende::Ok: s.BtnOk()->click(); break;
      case Ende::Enter: QTest::keyClick(&s, Qt::Key_Return); break;
      case Ende::Abbruch: s.BtnAbbruch()->click(); break;
      case Ende::Escape: QTest::keyClick(&s, Qt::Key_Escape); break;
      case Ende::Schliessen: s.close(); break;
    }
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(zustand().AskDelMode, f.erwartet);
  }
  const char* texte[] = {"Keine Abfrage", "Einmal vor Löschbeginn", "Bei jeder Datei nachfragen"};
  frmSicher s;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SicherOptionstext(i), QString::fromUtf8(texte[i]));
    // The ampersand marks the keyboard shortcut in the label and is stripped, so that the text can
    // be compared with the plain wording of SicherOptionstext().
    EXPECT_EQ(s.Optionstext(i)->text().remove(QLatin1Char('&')), QString::fromUtf8(texte[i]));
  }
  EXPECT_EQ(s.ChAskDel(0)->toolTip(), QStringLiteral("Das Löschen von Dateien geschieht ohne Sicherheitsabfrage"));
  EXPECT_EQ(s.ChAskDel(2)->toolTip(),
            QStringLiteral("Beim Löschen von Dateien geschieht mit einer Sicherheitsabfrage bei jeder Datei"));
}

TEST_F(SuchdialogTest, IndexeditorNeuBautKriteriumNeu) {
  zustand().Indexliste = QStringList{"BAK"};
  frmSuchUnbenutzteDateien dlg;
  dlg.show();
  // Own extensions are selected first, because the criterion follows the edited list only while
  // entry 5 is current.
  dlg.CBSuchennach()->setCurrentIndex(5);
  EXPECT_EQ(dlg.kriterium(), QStringLiteral("*.BAK"));

  struct Fall {
    bool ok;
    QStringList danach;
    QString kriterium;
  };
  // The cancelled case must come first. Both rounds type TMP into an editor that opens with just
  // BAK; had the first round saved, the second would show TMP twice.
  const Fall faelle[] = {{false, {"BAK"}, "*.BAK"}, {true, {"BAK", "TMP"}, "*.BAK;*.TMP"}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.ok);
    bool gesehen = false;
    imDialog<frmIndizes>(
        [&f](frmIndizes& e) {
          EXPECT_EQ(e.windowTitle(), QStringLiteral("Frei gewählte Indizes"));
          tippen(e.EDKategorie(), QStringLiteral("TMP"));
          QTest::keyClick(e.EDKategorie(), Qt::Key_Return);  // adds, does not close
          EXPECT_TRUE(e.isVisible());
          EXPECT_EQ(e.eintraege(), (QStringList{"BAK", "TMP"}));
          (f.ok ? e.BtnOk() : e.BtnAbbruch())->click();
        },
        &gesehen);
    dlg.CBDateimuster()->click();
    EXPECT_TRUE(gesehen);
    EXPECT_EQ(zustand().Indexliste, f.danach);
    // The criterion is compared without selecting the category again, so the dialog has to rebuild
    // it by itself when the editor closes.
    EXPECT_EQ(dlg.kriterium(), f.kriterium);
  }

  // Editing while another category is selected leaves that criterion alone.
  dlg.CBSuchennach()->setCurrentIndex(1);
  bool gesehen = false;
  imDialog<frmIndizes>(
      [](frmIndizes& e) {
        tippen(e.EDKategorie(), QStringLiteral("OLD"));
        e.BtnNeu()->click();
        e.BtnOk()->click();
      },
      &gesehen);
  dlg.CBDateimuster()->click();
  EXPECT_TRUE(gesehen);
  EXPECT_EQ(zustand().Indexliste, (QStringList{"BAK", "TMP", "OLD"}));
  // This "*.TMP" is the fixed criterion of entry 1 and not the user's TMP. Otherwise BAK and OLD
  // would be in it too.
  EXPECT_EQ(dlg.kriterium(), QStringLiteral("*.TMP"));
  // Selecting entry 5 again reads the list anew, so the OLD added in the meantime now shows up.
  dlg.CBSuchennach()->setCurrentIndex(5);
  EXPECT_EQ(dlg.kriterium(), QStringLiteral("*.BAK;*.TMP;*.OLD"));
}

class IndexeditorTest : public Suchtest {};

TEST_F(IndexeditorTest, OeffnenAufKopieOhneAuswahl) {
  // "Tanken" has more than three characters. Entries that are already in the list are loaded
  // unchanged, since the limit applies only to typed keys.
  zustand().Indexliste = QStringList{"BAK", "TMP", "Tanken"};
  frmIndizes e;
  ASSERT_EQ(e.LBIndizes()->count(), 3);
  EXPECT_EQ(e.LBIndizes()->item(2)->text(), QStringLiteral("Tanken"));
  // No row is selected on opening, so changing or deleting needs a deliberate choice first.
  EXPECT_TRUE(e.LBIndizes()->selectedItems().isEmpty());
  EXPECT_TRUE(e.EDKategorie()->text().isEmpty());
  const std::pair<QWidget*, const char*> tipps[] = {
      {e.EDKategorie(), "Index, der gerade bearbeitet werden kann"},
      {e.LBIndizes(), "Liste aller frei gewählten Indizes"},
      {e.BtnOk(), "Speichert alle Änderungen"},
      {e.BtnAbbruch(), "Schließt die Dialogbox, ohne vorgenommene Änderungen zu speichern"},
      {e.BtnNeu(), "Fügt den im Eingabefeld eingegebenen Index zur Liste hinzu"},
      {e.BtnAendern(), "Ändert den markierten Index der Liste"},
      {e.BtnLoeschen(), "Löscht den markierten Index in der Liste"}};
  for (const auto& [w, tipp] : tipps) EXPECT_EQ(w->toolTip(), QString::fromUtf8(tipp));
  EXPECT_EQ(e.BtnAendern()->text(), QStringLiteral("&Ändern"));
  EXPECT_EQ(e.BtnLoeschen()->text(), QStringLiteral("&Löschen"));
  EXPECT_EQ(e.BtnNeu()->text(), QStringLiteral("&Neu"));
}

TEST_F(IndexeditorTest, DreiZeichenNurBeimTippen) {
  // The answer is set before any key is sent, so that messages are answered and recorded instead
  // of waiting for a user.
  antworteMeldungen(Antwort::Ok);
  frmIndizes e;
  e.show();
  tippen(e.EDKategorie(), QStringLiteral("BAK"));
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  // The fourth key is swallowed: the text stays "BAK" and the message appears once. Three
  // characters alone must not trigger it.
  QTest::keyClick(e.EDKategorie(), Qt::Key_X);
  EXPECT_EQ(e.EDKategorie()->text(), QStringLiteral("BAK"));
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, QStringLiteral("Max. 3 Zeichen pro Index erlaubt!"));
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Stopp);
  // Backspace has to work on a full field, or the user could not correct a three-character entry.
  // It must not raise the message either.
  QTest::keyClick(e.EDKategorie(), Qt::Key_Backspace);
  EXPECT_EQ(e.EDKategorie()->text(), QStringLiteral("BA"));
  // Pasting is not limited.
  QApplication::clipboard()->setText(QStringLiteral("LANG"));
  QTest::keyClick(e.EDKategorie(), Qt::Key_V, Qt::ControlModifier);
  // The paste lands behind the remaining "BA", giving six characters, and the message count stays
  // at 1.
  EXPECT_EQ(e.EDKategorie()->text(), QStringLiteral("BALANG"));
  EXPECT_EQ(protokollierteMeldungen().size(), 1);
  // Enter adds even a long text; an empty field is refused.
  QTest::keyClick(e.EDKategorie(), Qt::Key_Return);
  EXPECT_EQ(e.eintraege(), QStringList{"BALANG"});
  EXPECT_TRUE(e.EDKategorie()->text().isEmpty());
  QTest::keyClick(e.EDKategorie(), Qt::Key_Return);
  // Two messages in total: the one about the limit and now the one about the empty field. Adding
  // "BALANG" raised none.
  ASSERT_EQ(protokollierteMeldungen().size(), 2);
  EXPECT_EQ(protokollierteMeldungen()[1].text,
            QStringLiteral("Sie müssen zunächst eine Kategorie in das Eingabefeld schreiben!"));
  EXPECT_TRUE(e.isVisible());
}

TEST_F(IndexeditorTest, AuswahlAendernLoeschen) {
  zustand().Indexliste = QStringList{"BAK", "TMP", "Tanken"};
  QList<Meldungsanfrage> fragen;
  Antwort loeschAntwort = Antwort::Nein;
  // The handler captures by reference, so changing loeschAntwort later changes the next answer
  // without installing a new handler.
  antworteMeldungen([&](const Meldungsanfrage& a) {
    fragen.append(a);
    // Only Yes/No questions get the variable answer; plain notices are acknowledged with Ok.
    return a.knoepfe == MeldungKnoepfe::JaNein ? loeschAntwort : Antwort::Ok;
  });
  frmIndizes e;
  e.show();

  // "&Ändern" and "&Löschen" with nothing selected.
  tippen(e.EDKategorie(), QStringLiteral("NEU"));
  // The field holds "NEU", so the refusal can only come from the missing selection and not from an
  // empty text.
  e.BtnAendern()->click();
  e.BtnLoeschen()->click();
  ASSERT_EQ(fragen.size(), 2);
  EXPECT_EQ(fragen[0].text, QStringLiteral("Kein Eintrag gewählt!"));
  EXPECT_EQ(fragen[1].text, QStringLiteral("Kein Eintrag gewählt!"));
  EXPECT_EQ(e.eintraege(), (QStringList{"BAK", "TMP", "Tanken"}));

  // Selecting an entry puts it into the field.
  e.LBIndizes()->setCurrentRow(1);
  EXPECT_EQ(e.EDKategorie()->text(), QStringLiteral("TMP"));
  e.EDKategorie()->setText(QStringLiteral("BAK"));
  e.BtnAendern()->click();  // duplicates are accepted here
  EXPECT_EQ(e.eintraege(), (QStringList{"BAK", "BAK", "Tanken"}));
  e.EDKategorie()->clear();
  // Row 1 is still selected while the field is empty, which leads to a different message from the
  // one for a missing selection.
  e.BtnAendern()->click();
  EXPECT_EQ(fragen.last().text, QStringLiteral("Keine Kategorie zum Ändern gewählt!"));

  e.LBIndizes()->setCurrentRow(2);
  e.BtnLoeschen()->click();
  // "Tanken" is refused with a notice and no question is asked, so loeschAntwort plays no part and
  // all three entries remain.
  EXPECT_EQ(fragen.last().text, QStringLiteral("Die Indizes2 Tanken kann nicht gelöscht werden!"));
  EXPECT_EQ(fragen.last().titel, QStringLiteral("Indizes2 löschen"));
  EXPECT_EQ(e.eintraege().size(), 3);

  e.LBIndizes()->setCurrentRow(0);
  // The count is taken before the click to show that exactly one question is asked per deletion
  // attempt.
  const int vorher = fragen.size();
  e.BtnLoeschen()->click();  // answered No
  ASSERT_EQ(fragen.size(), vorher + 1);
  EXPECT_EQ(fragen.last().text, QStringLiteral("Wollen Sie diesen Index wirklich löschen?"));
  EXPECT_EQ(fragen.last().symbol, MeldungSymbol::Stopp);
  EXPECT_EQ(e.eintraege().size(), 3);
  loeschAntwort = Antwort::Ja;
  // Row 0 is still selected after the No. Two entries read "BAK" by now and just one of them may
  // go, so deletion has to work by row and not by text.
  e.BtnLoeschen()->click();
  EXPECT_EQ(e.eintraege(), (QStringList{"BAK", "Tanken"}));
  EXPECT_TRUE(e.EDKategorie()->text().isEmpty());
  EXPECT_TRUE(e.LBIndizes()->selectedItems().isEmpty());

  // Nothing of it reached Indexliste yet.
  EXPECT_EQ(zustand().Indexliste, (QStringList{"BAK", "TMP", "Tanken"}));
}

TEST_F(IndexeditorTest, NurOkSchreibtZurueck) {
  enum class Ende { Ok, Enter, Abbruch, Escape, Schliessen };
  struct Fall {
    Ende ende;
    bool geschrieben;
  };
  const Fall faelle[] = {{Ende::Ok, true},
                         {Ende::Enter, true},
                         {Ende::Abbruch, false},
                         {Ende::Escape, false},
                         {Ende::Schliessen, false}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(static_cast<int>(f.ende));
    // Cleared in each round, because the confirmed rounds write XYZ and a later cancelled round
    // could not be told from them.
    zustand().Indexliste.clear();
    frmIndizes e;
    e.show();
    tippen(e.EDKategorie(), QStringLiteral("XYZ"));
    e.BtnNeu()->click();
    switch (f.ende) {
      case Ende::Ok: e.BtnOk()->click(); break;
      // Return is sent to the list here. In the input field the same key would try to add an entry
      // and leave the editor open.
      case Ende::Enter: QTest::keyClick(e.LBIndizes(), Qt::Key_Return); break;
      case Ende::Abbruch: e.BtnAbbruch()->click(); break;
      case Ende::Escape: QTest::keyClick(e.EDKategorie(), Qt::Key_Escape); break;
      case Ende::Schliessen: e.close(); break;
    }
    EXPECT_FALSE(e.isVisible());
    // After a cancel the stored list must still be empty, although XYZ was already visible in the
    // editor.
    EXPECT_EQ(zustand().Indexliste, f.geschrieben ? QStringList{"XYZ"} : QStringList{});
  }
}

// The user's own extension from the editor to the list window.
TEST_F(SuchdialogTest, SelbstGewaehlteEndungenEndeZuEnde) {
  Laufwerksbaum c;
  c.datei("eigen.xyz", 5);
  c.datei("sub/NOCH.XYZ", 6);
  c.datei("andere.bak", 7);
  c.datei("kurz.DE", 8);  // two characters: never selected
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  zustand().Indexliste.clear();

  auto* dlg = new frmSuchUnbenutzteDateien;  // closed by SuchdialogSchliessen
  dlg->show();
  bool gesehen = false;
  imDialog<frmIndizes>(
      [](frmIndizes& e) {
        tippen(e.EDKategorie(), QStringLiteral("XYZ"));
        QTest::keyClick(e.EDKategorie(), Qt::Key_Return);
        tippen(e.EDKategorie(), QStringLiteral("DE"));
        QTest::keyClick(e.EDKategorie(), Qt::Key_Return);
        e.BtnOk()->click();
      },
      &gesehen);
  dlg->CBDateimuster()->click();
  ASSERT_TRUE(gesehen);
  // The category is selected after the editor has closed. Entry 0 was current during the edit, so
  // the criterion is built from the new list only at this point.
  dlg->CBSuchennach()->setCurrentIndex(5);
  EXPECT_EQ(dlg->kriterium(), QStringLiteral("*.XYZ;*.DE"));
  dlg->lstDrive()->setCurrentIndex(1);
  dlg->BtnOk()->click();

  frmTabelle fenster(1, 3);
  Suchlauf(fenster, dlg->anfrage());
  // The results may be read only after the run has ended, so waiting comes before every check on
  // the window.
  laufAbwarten();
  EXPECT_EQ(namen(fenster.Fundliste()), (std::set<std::string>{"eigen.xyz", "NOCH.XYZ"}));
  // 5 + 6 = 11 bytes. The 8 bytes of kurz.DE are missing although "*.DE" is part of the criterion.
  // Upper and lower case make no difference, and subfolders are searched.
  EXPECT_EQ(fenster.Fundsumme(), 11u);
  EXPECT_EQ(fenster.windowTitle(), QStringLiteral("Suchergebnis: Selbst gewählte Dateiendungen auf ") + c.pfad());

  // The settings keep the list at the next exit.
  EinstellungenSpeichern();
  // The count is trimmed, so blanks around the number do not matter. The entries themselves are
  // stored under keys counted from 1, in list order.
  EXPECT_EQ(IniLesen(QStringLiteral("Indizes"), QStringLiteral("AnzahlIndizes"), QString()).trimmed(),
            QStringLiteral("2"));
  EXPECT_EQ(IniLesen(QStringLiteral("Indizes"), QStringLiteral("1"), QString()), QStringLiteral("XYZ"));
  EXPECT_EQ(IniLesen(QStringLiteral("Indizes"), QStringLiteral("2"), QString()), QStringLiteral("DE"));
}

}  // namespace
}  // namespace dust::test
