// SPDX-License-Identifier: GPL-3.0-or-later
// Signal lamps with their captions that act as one group of option buttons.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QWidget;

namespace dust {

// Exactly one lamp of the group is green. The chosen option's caption is the
// group's one stop of the Tab key and shows the focus with a dotted frame;
// the arrow keys move the green lamp round the group, Alt + the caption's
// accelerator letter ("&Keine Abfrage") chooses an option, and so does a
// click on a lamp or its caption.
class Lampengruppe : public QObject {
 public:
  // Called when the user chose option `i` (mit Maus: by a click).
  using Wahl = std::function<void(int i, bool mitMaus)>;
  explicit Lampengruppe(QWidget* dialog, Wahl beiWahl = {});

  // Adds an option to its lamp and returns its caption, made in `eltern`;
  // `beschriftung` carries the accelerator marked with "&" ("&Keine Abfrage").
  QLabel* hinzufuegen(QLabel* lampe, const QString& beschriftung, QWidget* eltern);
  // Shows option i green and the others red (the focus moves along when it is in the group).
  void waehlen(int i);
  int gewaehlt() const { return gewaehlt_; }
  bool hatFokus() const;
  QLabel* lampe(int i) const { return optionen_.at(std::size_t(i)).lampe; }
  QLabel* text(int i) const { return optionen_.at(std::size_t(i)).text; }

  // The dialog's own key handler hands its keys on: true when the group took
  // the key. With `ueberall` Up, Down and the accelerator letter alone act
  // wherever the focus stands (a dialog in which nothing takes text);
  // otherwise only while the group holds the focus.
  bool taste(QKeyEvent* e, bool ueberall);
  // Up and Down also move the lamp while `w` (a push button) holds the focus.
  void pfeileAuf(QWidget* w);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct Option {
    QLabel* lampe;
    QLabel* text;
  };
  void gewaehltVomBenutzer(int i, bool mitMaus);
  int index(QObject* o) const;

  std::vector<Option> optionen_;
  std::vector<QWidget*> pfeilziele_;
  Wahl beiWahl_;
  int gewaehlt_ = -1;
};

}  // namespace dust
