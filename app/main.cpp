// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/start.h"

// Hands the command line to Programmstart and returns its result as exit status.
int main(int argc, char** argv) { return dust::Programmstart(argc, argv); }
