// The main window: MDI frame with menus, toolbar and status bar.
#pragma once

#include <QMainWindow>

class QMdiArea;
class QMenu;
class QPixmap;

namespace dust {

class frmTabelle;

class frmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit frmMain(QWidget* parent = nullptr);
  ~frmMain() override;

  // The one main window of the program (nullptr before it exists).
  static frmMain* instanz();

  // Enables/disables "Speichern &unter", "&Drucken" and the "&Bearbeiten" menu.
  void ListenBefehle(bool an);
  // Right status pane.
  void StatusSumme(const QString& text);
  QString statusSummeText() const;

  // Opens a new analysis window of the given kind in the first free slot.
  void NeueAnalyse(int art);

  // The exit procedure with its question. Returns false when the user said No.
  bool ProgrammBeenden();

  QMdiArea* mdiBereich() const;
  QMenu* bearbeitenMenu() const;
  // The active child window when it is a result list window, else nullptr.
  frmTabelle* aktiveListe() const;
  // The toolbar background picture (null when dropped for few colours).
  const QPixmap& toolbarHintergrund() const;

 private:
  struct Impl;
  Impl* d;
};

}  // namespace dust
