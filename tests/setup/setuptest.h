// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the bootstrapper tests: files, compression with Debian's
// mscompress and runs of the real program. Temporary trees are Baum's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/baum.h"

namespace dust::test {

namespace fs = std::filesystem;

std::string lesen(const fs::path& datei);
void schreiben(const fs::path& datei, const std::string& inhalt);
// The names in a directory, sorted.
std::vector<std::string> eintraege(const fs::path& verzeichnis);
// The permission bits of a file.
unsigned modus(const fs::path& datei);

// `inhalt` compressed by mscompress (SZDD). Fails the test when the tool is
// missing or fails.
std::string komprimiert(const std::string& inhalt);

// Runs `programm` in `arbeitsverzeichnis` with exactly the environment
// `umgebung` and returns its exit code (-1 when it could not run or did not
// end normally).
int ausfuehren(const std::string& programm, const fs::path& arbeitsverzeichnis,
               const std::map<std::string, std::string>& umgebung);

// A command with arguments: argv[0] is looked up along the test's own PATH
// when it holds no "/"; standard error goes to `fehlerausgabe` and standard
// output to `ausgabe` when they are given.
int befehlAusfuehren(const std::vector<std::string>& argv, const fs::path& arbeitsverzeichnis,
               const std::map<std::string, std::string>& umgebung, const fs::path& fehlerausgabe = {},
               const fs::path& ausgabe = {});

// Waits until `datei` exists (up to `sekunden`); true when it does.
bool warteAufDatei(const fs::path& datei, int sekunden = 10);

}  // namespace dust::test
