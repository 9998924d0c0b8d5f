// SPDX-License-Identifier: GPL-3.0-or-later
// dup-bench [--order inode|physical|input] [--threads N] [--groups] [--members] DIR...
//
// Walks the directories in parallel (one file system, no links followed,
// regular files only), runs the comparison of duplicate files over them and prints on
// standard error the counts and where the time went. --groups prints the
// groups on standard output, every name of every member one per line and a
// blank line after each group (as jdupes prints them); --members prints one
// name per member of every group, NUL-terminated (what the read floor reads).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "duplicates/doppelte.h"

namespace {

using namespace dust::doppelt;

// The walk: reader threads take directories from one stack, each collects
// into its own list; the lists are joined at the end (the comparison orders
// the files itself).
struct Walk {
  std::mutex m;
  std::condition_variable cv;
  // Each entry owns an open directory descriptor, paired with its path ending in '/'. Whoever pops
  // an entry hands the descriptor to lesen, which closes it.
  std::vector<std::pair<int, std::string>> stapel;
  int offen = 0;  // directories on the stack or being read
  dev_t geraet = 0;
};

// Takes over fd: fdopendir passes it to the stream and closedir releases it. Files go into k,
// which belongs to the calling thread and so needs no lock; only the subdirectories found go
// through the shared stack.
void lesen(Walk& w, Kandidaten& k, int fd, const std::string& pfad) {
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  const uint32_t v = k.verzeichnisHinzufuegen(pfad);
  std::vector<std::pair<int, std::string>> neu;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
    // Links, sockets and devices drop out here without a status call. DT_UNKNOWN has to pass,
    // because some file systems leave the type unset.
    if (e->d_type != DT_DIR && e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    // For DT_DIR the status call is skipped and st stays zeroed, so the next test must look at
    // d_type too. An entry whose status fails also enters this branch and is dropped there, unless
    // it was listed as a directory.
    if (e->d_type == DT_DIR || ::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
      if (e->d_type != DT_DIR && !S_ISDIR(st.st_mode)) continue;
      const int ufd = ::openat(::dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (ufd < 0) continue;
      struct stat ust {};
      // The device is checked on the opened descriptor, so the directory tested is the very one
      // read later. A mount point below the root shows another device and is left out.
      if (::fstat(ufd, &ust) != 0 || ust.st_dev != w.geraet) {
        ::close(ufd);
        continue;
      }
      neu.emplace_back(ufd, pfad + n + "/");
      continue;
    }
    // Catches DT_UNKNOWN entries whose status shows neither a directory nor a regular file.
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
  ::closedir(d);
  // The children are counted before the caller takes this directory off offen. With a root holding
  // 3 subdirectories, offen goes 1, 4, 3; subtracting first would let it touch 0 and send the
  // waiting readers home early.
  std::lock_guard<std::mutex> l(w.m);
  w.offen += static_cast<int>(neu.size());
  for (auto& x : neu) w.stapel.push_back(std::move(x));
  if (!neu.empty()) w.cv.notify_all();
}

// Walks one root and appends the result to k. The calling thread works as reader 0, so faeden must
// be at least 1.
void walken(Kandidaten& k, const std::string& wurzel, int fd, dev_t geraet, int faeden) {
  Walk w;
  w.geraet = geraet;
  w.stapel.emplace_back(fd, wurzel);
  w.offen = 1;
  std::vector<Kandidaten> teile(static_cast<std::size_t>(faeden));
  auto arbeit = [&](Kandidaten& teil) {
    for (;;) {
      std::pair<int, std::string> x;
      {
        std::unique_lock<std::mutex> l(w.m);
        // An empty stack alone is not the end, as another reader may still push subdirectories.
        // Only offen == 0 proves that nothing more can come.
        w.cv.wait(l, [&] { return !w.stapel.empty() || w.offen == 0; });
        if (w.stapel.empty()) return;
        x = std::move(w.stapel.back());
        w.stapel.pop_back();
      }
      lesen(w, teil, x.first, x.second);
      std::lock_guard<std::mutex> l(w.m);
      // Wakes the sleeping readers so that they see the zero and return.
      if (--w.offen == 0) w.cv.notify_all();
    }
  };
  std::vector<std::thread> t;
  for (int i = 1; i < faeden; ++i) t.emplace_back(arbeit, std::ref(teile[static_cast<std::size_t>(i)]));
  arbeit(teile[0]);
  for (std::thread& x : t) x.join();
  for (Kandidaten& teil : teile) {
    // Directory numbers in a part count from that part's own start, so they are shifted by what k
    // already holds: with 10 directories in k, number 3 becomes 13. The base must be taken before
    // the part's directories are appended.
    const auto basis = static_cast<uint32_t>(k.verzeichnisse.size());
    for (Verzeichnis& v : teil.verzeichnisse) k.verzeichnisse.push_back(std::move(v));
    for (Datei& d : teil.dateien) {
      d.verzeichnis += basis;
      k.dateien.push_back(std::move(d));
    }
  }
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
      // Any word other than "physical" or "input" selects the inode order.
      o.reihenfolge = r == "physical" ? Reihenfolge::Physisch
                      : r == "input"  ? Reihenfolge::Eingabe
                                      : Reihenfolge::Inode;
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
    std::fprintf(stderr,
                 "usage: dup-bench [--order inode|physical|input] [--threads N] [--groups] [--members] DIR...\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  Kandidaten k;
  for (std::string w : wurzeln) {
    char echt[PATH_MAX];
    // A root given as a link is resolved here, while links below it are not followed. Roots that
    // cannot be resolved are skipped without a message.
    if (!::realpath(w.c_str(), echt)) continue;
    w = echt;
    // lesen appends entry names directly to this path, so it has to end in '/'.
    if (w.back() != '/') w.push_back('/');
    const int fd = ::open(w.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) continue;
    // --threads does not reach the walk, which uses leserZahl() capped at 16; it only sets o.leser
    // for the comparison.
    walken(k, w, fd, st.st_dev, std::min(leserZahl(), 16));
  }
  const auto t1 = std::chrono::steady_clock::now();
  Fortschritt f;
  o.fortschritt = &f;
  std::vector<Gruppe> gruppen;
  // Where the time goes: the phases as a watcher sees them change.
  std::atomic<bool> ende{false};
  double phasenMs[8] = {};
  // Samples the phase about every 200 microseconds and books the elapsed time to the old phase
  // when a change is seen, so the figures are no finer than that. The mask p & 7 keeps the index
  // inside the 8 slots.
  std::thread waechter([&] {
    int p = f.phase.load();
    auto seit = std::chrono::steady_clock::now();
    while (!ende.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const int q = f.phase.load();
      if (q != p) {
        const auto jetzt = std::chrono::steady_clock::now();
        phasenMs[p & 7] += ms(seit, jetzt);
        seit = jetzt;
        p = q;
      }
    }
  });
  const Bilanz b = vergleichen(k, o, [&](Gruppe&& g) { gruppen.push_back(std::move(g)); });
  // Taken before the join, so the watcher's last sleep does not count as comparison time.
  const auto t2 = std::chrono::steady_clock::now();
  // Must be set before the join, or the watcher would loop forever. phasenMs is a plain array and
  // is read only once the watcher has ended.
  ende = true;
  waechter.join();
  for (const Gruppe& g : gruppen) {
    for (const Mitglied& m : g.mitglieder) {
      // The NUL goes through %c because a '\0' inside the format string would end it. Only the
      // first name is printed, so a file with several links is listed once.
      if (mitgliederZeigen) std::printf("%s%c", k.pfad(m.namen.front()).c_str(), '\0');
      if (gruppenZeigen)
        for (uint32_t n : m.namen) std::printf("%s\n", k.pfad(n).c_str());
    }
    if (gruppenZeigen) std::printf("\n");
  }
  // Goes to standard error so that the lists on standard output can be piped on unmixed.
  std::fprintf(stderr,
               "candidates %zu, groups %llu, members %llu, frees %.1f MB, dropped %llu changed %llu unreadable, "
               "read %.1f MB, readers %d; walk %.1f ms, compare %.1f ms (grouping %.1f, ordering %.1f, "
               "start and end %.1f, whole %.1f)\n",
               k.dateien.size(), static_cast<unsigned long long>(b.gruppen),
               static_cast<unsigned long long>(b.mitglieder), static_cast<double>(b.frei) / 1e6,
               static_cast<unsigned long long>(b.veraendert), static_cast<unsigned long long>(b.unlesbar),
               static_cast<double>(f.bytes.load()) / 1e6, o.leser > 0 ? o.leser : leserZahl(), ms(t0, t1), ms(t1, t2),
               phasenMs[static_cast<int>(Phase::Gruppieren)], phasenMs[static_cast<int>(Phase::Ordnen)],
               phasenMs[static_cast<int>(Phase::AnfangUndEnde)], phasenMs[static_cast<int>(Phase::Inhalt)]);
  return 0;
}
