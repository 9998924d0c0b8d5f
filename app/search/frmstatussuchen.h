// The progress window of a search (and of the drive analysis): the directory
// being read, the number found, an animation and the cancel button.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <memory>

#include "app/search/suchauftrag.h"

class QLabel;
class QPushButton;
class QTimer;

namespace dust {

class frmStatusSuchen : public QDialog {
  Q_OBJECT
 public:
  explicit frmStatusSuchen(QWidget* parent = nullptr);
  ~frmStatusSuchen() override;

  // The hidden displays handed to the collector as PathDisplay and
  // CountDisplay; the window mirrors them at a bounded rate.
  Anzeige& EDPfad();
  Anzeige& EDCount();
  // The same displays, shared: a run keeps them alive even if the window goes first.
  std::shared_ptr<Anzeige> EDPfadTeilen() const { return edPfad_; }
  std::shared_ptr<Anzeige> EDCountTeilen() const { return edCount_; }

  QLabel* SSPfad() const;
  QLabel* SSText() const;
  QLabel* SSCount() const;
  QPushButton* BtnAbbruch() const;
  QLabel* PicIcon() const;

  // The full text of the path display (SSPfad shows it shortened to fit).
  QString pfadText() const;
  // The animation frame shown in PicIcon (0..3).
  int bildnummer() const;

  // Takes the displays' latest texts at once.
  void spiegeln();
  // The program closes the window: nothing is asked.
  void schliessenDurchProgramm();

  // The open progress window, nullptr when none is open.
  static frmStatusSuchen* offen();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Escape acts as the cancel button
  void showEvent(QShowEvent* e) override;

 private:
  bool abbruchBestaetigt();
  void pfadZeigen(const QString& text);
  void naechstesBild();

  std::shared_ptr<Anzeige> edPfad_ = std::make_shared<Anzeige>();
  std::shared_ptr<Anzeige> edCount_ = std::make_shared<Anzeige>();
  QLabel* ssPfad_ = nullptr;
  QLabel* ssText_ = nullptr;
  QLabel* ssCount_ = nullptr;
  QLabel* picIcon_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  QTimer* wecker_ = nullptr;
  QTimer* spiegel_ = nullptr;
  std::array<QPixmap, 4> picAni_;
  int bild_ = 0;
  QString pfad_;
  bool durchProgramm_ = false;
  bool abgebrochen_ = false;
};

}  // namespace dust
