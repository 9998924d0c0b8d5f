// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable set for one test and put back afterwards.
#pragma once

#include <QByteArray>

namespace dust::test {

// Sets `name` to `wert` for the life of this object; afterwards the variable
// has its old value again, or is unset as it was.
class Umgebungsvariable {
 public:
  Umgebungsvariable(const char* name, const QByteArray& wert)
      : name_(name), warGesetzt_(qEnvironmentVariableIsSet(name)), alt_(qgetenv(name)) {
    qputenv(name, wert);
  }
  ~Umgebungsvariable() {
    if (warGesetzt_) qputenv(name_, alt_);
    else qunsetenv(name_);
  }
  Umgebungsvariable(const Umgebungsvariable&) = delete;
  Umgebungsvariable& operator=(const Umgebungsvariable&) = delete;

 private:
  const char* name_;
  bool warGesetzt_;
  QByteArray alt_;
};

}  // namespace dust::test
