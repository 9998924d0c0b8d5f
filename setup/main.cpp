// SPDX-License-Identifier: GPL-3.0-or-later
// setup: places the run-time files of a distribution set and starts its
// installer. No window, no questions; the exit code is 0. The one message,
// on standard error, says that a Windows installer found no Wine to run it.
#include "setup/installtabelle.h"

int main() {
  dust::setupAusfuehren(dust::verzeichnisseBestimmen());
  return 0;
}
