// The progress window of a delete run: the file being processed, its
// position, an animation and the cancel button.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>

class QLabel;
class QPushButton;
class QTimer;

namespace dust {

class frmStatusLoeschen : public QDialog {
  Q_OBJECT
 public:
  explicit frmStatusLoeschen(QWidget* parent = nullptr);
  ~frmStatusLoeschen() override;

  // The file being processed: its name and its position in the list.
  void zeigeDatei(const QString& name, std::size_t position);
  // Closes without the question (the run ends or the list goes away).
  void schliessenDurchProgramm();

  QLabel* SSDateiname() const { return ssDateiname_; }
  QLabel* Panel3D1() const { return panel3D1_; }
  QLabel* SSNr() const { return ssNr_; }
  QPushButton* BtnAbbruch() const { return btnAbbruch_; }
  QLabel* PicIcon() const { return picIcon_; }
  QTimer* Wecker() const { return wecker_; }
  int bildnummer() const { return bild_; }
  // The full name last shown (the panel may shorten it).
  QString dateiname() const { return name_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Escape asks like the cancel button
  void showEvent(QShowEvent* e) override;

 private:
  bool abbruchBestaetigt();
  void naechstesBild();

  QLabel* fxBackground_ = nullptr;
  QLabel* ssDateiname_ = nullptr;
  QLabel* panel3D1_ = nullptr;
  QLabel* ssNr_ = nullptr;
  QPushButton* btnAbbruch_ = nullptr;
  QLabel* picIcon_ = nullptr;
  QTimer* wecker_ = nullptr;
  std::array<QPixmap, 4> picAni_;
  QString name_;
  int bild_ = 0;
  bool durchProgramm_ = false;
  bool abgebrochen_ = false;
};

}  // namespace dust
