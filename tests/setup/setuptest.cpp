// SPDX-License-Identifier: GPL-3.0-or-later
#include "setuptest.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Gives the tests file access and child processes. File contents pass through binary streams, so
// line endings and null bytes survive unchanged. Compression goes through a temporary file and an
// external tool that inherits this process's environment, while the general command runner hands
// its child only the variables it is given. Both wait for their child to end; a program that
// leaves work running in the background needs polling for its result file instead.
extern char** environ;

namespace dust::test {

std::string lesen(const fs::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  std::ostringstream puffer;
  // A file that cannot be opened yields an empty string, not a test failure.
  puffer << ein.rdbuf();
  return puffer.str();
}

void schreiben(const fs::path& datei, const std::string& inhalt) {
  std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
  aus << inhalt;
  aus.close();
  // Checked after close(), because buffered bytes may only be written, and fail, there.
  if (!aus) ADD_FAILURE() << "cannot write " << datei;
}

std::vector<std::string> eintraege(const fs::path& verzeichnis) {
  std::vector<std::string> namen;
  std::error_code fehler;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& e : fs::directory_iterator(verzeichnis, fehler))
    namen.push_back(e.path().filename().string());
  std::sort(namen.begin(), namen.end());
  return namen;
}

unsigned modus(const fs::path& datei) {
  struct stat st{};
  // lstat reports on a symbolic link itself, not its target. A result of 0 can also mean that the
  // file is missing.
  if (lstat(datei.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string komprimiert(const std::string& inhalt) {
  const Baum tmp;
  const fs::path datei = fs::path(tmp.wurzel()) / "datei";
  schreiben(datei, inhalt);
  std::string name = "mscompress";
  std::string pfad = datei.string();
  char* argv[] = {name.data(), pfad.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "mscompress", nullptr, nullptr, argv, environ) != 0) {
    ADD_FAILURE() << "mscompress is missing (Debian package mscompress)";
    return {};
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "mscompress failed";
  return lesen(fs::path(tmp.wurzel()) / "datei_");
}

int ausfuehren(const std::string& programm, const fs::path& arbeitsverzeichnis,
               const std::map<std::string, std::string>& umgebung) {
  return befehlAusfuehren({programm}, arbeitsverzeichnis, umgebung);
}

int befehlAusfuehren(const std::vector<std::string>& argv, const fs::path& arbeitsverzeichnis,
               const std::map<std::string, std::string>& umgebung, const fs::path& fehlerausgabe,
               const fs::path& ausgabe) {
  std::vector<std::string> texte;
  for (const auto& [name, wert] : umgebung) texte.push_back(name + "=" + wert);
  std::vector<char*> envp;
  // Pointers are taken only once `texte` is complete: a later push_back could move the strings and
  // leave them dangling.
  for (std::string& t : texte) envp.push_back(t.data());
  envp.push_back(nullptr);
  std::vector<std::string> argumente = argv;
  std::vector<char*> args;
  for (std::string& a : argumente) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  // Actions run in the order added, so relative output paths are resolved inside
  // `arbeitsverzeichnis`.
  posix_spawn_file_actions_addchdir_np(&aktionen, arbeitsverzeichnis.c_str());
  if (!fehlerausgabe.empty())
    posix_spawn_file_actions_addopen(&aktionen, 2, fehlerausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!ausgabe.empty())
    posix_spawn_file_actions_addopen(&aktionen, 1, ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = argumente[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, argumente[0].c_str(), &aktionen, nullptr, args.data(), envp.data())
                     : posix_spawn(&pid, argumente[0].c_str(), &aktionen, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&aktionen);
  if (rc != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit code and gives -1 too.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool warteAufDatei(const fs::path& datei, int sekunden) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
  while (std::chrono::steady_clock::now() < ende) {
    if (fs::exists(datei)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Catches a file that appeared during the last sleep, and still checks once when `sekunden` is
  // 0.
  return fs::exists(datei);
}

}  // namespace dust::test
