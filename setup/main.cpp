// SPDX-License-Identifier: GPL-3.0-or-later
// setup: places the run-time files of a distribution set and starts its
// installer. No window, no questions, no messages; the exit code is 0.
#include "setup/installtabelle.h"

int main() {
  dust::setupAusfuehren(dust::verzeichnisseBestimmen());
  return 0;
}
