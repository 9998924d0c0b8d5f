// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts as the program shows and stores them.
#pragma once

#include <QLocale>
#include <QString>

namespace dust {

// The signed form: one blank in front of a number that is not negative (" 42", "-1").
inline QString mitVorzeichen(qint64 n) { return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n); }

// The plain form without blanks ("9000", "-1").
inline QString ohneVorzeichen(qint64 n) { return QString::number(n); }

// German number forms for what the user reads ("1.234", "12,5").
inline const QLocale& deutsch() {
  static const QLocale l(QLocale::German, QLocale::Germany);
  return l;
}

}  // namespace dust
