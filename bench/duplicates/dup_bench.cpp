// SPDX-License-Identifier: GPL-3.0-or-later
// dup-bench [--order inode|physical|input] [--threads N] [--groups] [--members] DIR...
//
// Walks the directories (one file system, no links followed, regular files
// only), runs the comparison of duplicate files over them and prints on
// standard error the counts and where the time went. --groups prints the
// groups on standard output, every name of every member one per line and a
// blank line after each group (as jdupes prints them); --members prints one
// name per member of every group, NUL-terminated (what the read floor reads).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "duplicates/doppelte.h"

namespace {

using namespace dust::doppelt;

void laufen(Kandidaten& k, int fd, const std::string& pfad, dev_t geraet) {
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  const uint32_t v = k.verzeichnisHinzufuegen(pfad);
  std::vector<std::string> unter;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
    if (e->d_type == DT_DIR) {
      unter.emplace_back(n);
      continue;
    }
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      unter.emplace_back(n);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    Datei datei;
    datei.verzeichnis = v;
    datei.name = n;
    datei.groesse = static_cast<uint64_t>(st.st_size);
    datei.geraet = st.st_dev;
    datei.inode = st.st_ino;
    datei.mtimeSek = st.st_mtim.tv_sec;
    datei.mtimeNsek = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    k.dateien.push_back(std::move(datei));
  }
  for (const std::string& u : unter) {
    const int ufd = ::openat(::dirfd(d), u.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (ufd < 0) continue;
    struct stat st {};
    if (::fstat(ufd, &st) != 0 || st.st_dev != geraet) {
      ::close(ufd);
      continue;
    }
    laufen(k, ufd, pfad + u + "/", geraet);
  }
  ::closedir(d);
}

double ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  Optionen o;
  bool gruppenZeigen = false, mitgliederZeigen = false;
  std::vector<std::string> wurzeln;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--order" && i + 1 < argc) {
      const std::string r = argv[++i];
      o.reihenfolge = r == "physical" ? Reihenfolge::Physisch : r == "input" ? Reihenfolge::Eingabe : Reihenfolge::Inode;
    } else if (a == "--threads" && i + 1 < argc) {
      o.leser = std::atoi(argv[++i]);
    } else if (a == "--groups") {
      gruppenZeigen = true;
    } else if (a == "--members") {
      mitgliederZeigen = true;
    } else {
      wurzeln.push_back(a);
    }
  }
  if (wurzeln.empty()) {
    std::fprintf(stderr, "usage: dup-bench [--order inode|physical|input] [--threads N] [--groups] [--members] DIR...\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  Kandidaten k;
  for (std::string w : wurzeln) {
    char echt[PATH_MAX];
    if (!::realpath(w.c_str(), echt)) continue;
    w = echt;
    if (w.back() != '/') w.push_back('/');
    const int fd = ::open(w.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) continue;
    laufen(k, fd, w, st.st_dev);
  }
  const auto t1 = std::chrono::steady_clock::now();
  Fortschritt f;
  o.fortschritt = &f;
  std::vector<Gruppe> gruppen;
  const Bilanz b = vergleichen(k, o, [&](Gruppe&& g) { gruppen.push_back(std::move(g)); });
  const auto t2 = std::chrono::steady_clock::now();
  for (const Gruppe& g : gruppen) {
    for (const Mitglied& m : g.mitglieder) {
      if (mitgliederZeigen) std::printf("%s%c", k.pfad(m.namen.front()).c_str(), '\0');
      if (gruppenZeigen)
        for (uint32_t n : m.namen) std::printf("%s\n", k.pfad(n).c_str());
    }
    if (gruppenZeigen) std::printf("\n");
  }
  std::fprintf(stderr,
               "candidates %zu, groups %llu, members %llu, frees %.1f MB, dropped %llu changed %llu unreadable, "
               "read %.1f MB, readers %d; walk %.1f ms, compare %.1f ms\n",
               k.dateien.size(), static_cast<unsigned long long>(b.gruppen),
               static_cast<unsigned long long>(b.mitglieder), static_cast<double>(b.frei) / 1e6,
               static_cast<unsigned long long>(b.veraendert), static_cast<unsigned long long>(b.unlesbar),
               static_cast<double>(f.bytes.load()) / 1e6, o.leser > 0 ? o.leser : leserZahl(), ms(t0, t1), ms(t1, t2));
  return 0;
}
