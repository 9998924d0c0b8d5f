// SPDX-License-Identifier: GPL-3.0-or-later
// A dark desktop palette of the kind a dark style brings, for tests that
// check text stays readable on it.
#pragma once

#include <QColor>
#include <QPalette>

namespace dust::test {

// Builds a palette of light text on dark surfaces, with the active and inactive groups alike so
// that a window losing the focus keeps its colours, and with greyed text roles for the disabled
// group.
inline QPalette dunklePalette() {
  QPalette p;
  const QColor fenster(49, 54, 59), text(239, 240, 241), basis(35, 38, 41);
  for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, fenster);
    p.setColor(g, QPalette::WindowText, text);
    p.setColor(g, QPalette::Base, basis);
    p.setColor(g, QPalette::AlternateBase, fenster);
    p.setColor(g, QPalette::Text, text);
    p.setColor(g, QPalette::Button, fenster);
    p.setColor(g, QPalette::ButtonText, text);
    p.setColor(g, QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(g, QPalette::HighlightedText, text);
    // The bevel shades darken in order around the window colour: red runs 70, 60, then 49 for the
    // window, 40, 30, 15.
    p.setColor(g, QPalette::Light, QColor(70, 76, 82));
    p.setColor(g, QPalette::Midlight, QColor(60, 65, 70));
    p.setColor(g, QPalette::Mid, QColor(40, 44, 48));
    p.setColor(g, QPalette::Dark, QColor(30, 33, 36));
    p.setColor(g, QPalette::Shadow, QColor(15, 15, 15));
  }
  // Grey 120 lies between the window's 49 to 59 and the normal text's 239 to 241.
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  return p;
}

}  // namespace dust::test
