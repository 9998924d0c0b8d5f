// SPDX-License-Identifier: GPL-3.0-or-later
// size-calls [-r ROUNDS] DIR
//
// Prices the system calls a directory-size walk can choose between, on one
// thread (run it under taskset -c N): the status call of each entry that is
// no directory (statx with the walk's mask, fstatat, statx with a smaller
// mask, statx with AT_STATX_DONT_SYNC), the directory's own status from its
// descriptor (statx or fstat), the getdents64 buffer size, and the empty
// last read that ext4 lets a walk spare (its end marker in the d_off of a
// read's last entry). The directories are found once, then every variant
// walks them in turn, rounds interleaved; the best round of each is printed
// with its cost per call against the listing alone.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define MASKE_WALK (STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_MNT_ID)
#define MASKE_KLEIN (STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE)
#define FLAGS (AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT)

enum { KEINE, STATX_WALK, FSTATAT, STATX_KLEIN, STATX_NOSYNC };
enum { OHNE, DIR_STATX, DIR_FSTAT };

typedef struct {
  const char* name;
  int status, verzeichnis, puffer, sparen;
} Variante;

static const Variante varianten[] = {
    {"listing only, 32 KB buffer", KEINE, OHNE, 32768, 0},
    {"listing only, 8 KB buffer", KEINE, OHNE, 8192, 0},
    {"listing only, 128 KB buffer", KEINE, OHNE, 131072, 0},
    {"listing only, last read spared", KEINE, OHNE, 32768, 1},
    {"listing + directory statx", KEINE, DIR_STATX, 32768, 0},
    {"listing + directory fstat", KEINE, DIR_FSTAT, 32768, 0},
    {"statx, the walk's mask", STATX_WALK, OHNE, 32768, 0},
    {"fstatat", FSTATAT, OHNE, 32768, 0},
    {"statx, type/links/inode/size only", STATX_KLEIN, OHNE, 32768, 0},
    {"statx, AT_STATX_DONT_SYNC", STATX_NOSYNC, OHNE, 32768, 0},
};
enum { VARIANTEN = sizeof varianten / sizeof varianten[0] };

static char** verzeichnisse;
static size_t anzahl, platz;
static long dateien;

static double jetzt(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Every directory below pfad on its file system, depth first.
static void finden(const char* pfad, dev_t geraet) {
  if (anzahl == platz) {
    platz = platz ? platz * 2 : 1024;
    verzeichnisse = realloc(verzeichnisse, platz * sizeof *verzeichnisse);
    if (!verzeichnisse) exit(1);
  }
  verzeichnisse[anzahl++] = strdup(pfad);
  const int fd = open(pfad, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  static char puffer[32768];
  char** kinder = NULL;
  size_t n = 0;
  for (long g; (g = syscall(SYS_getdents64, fd, puffer, sizeof puffer)) > 0;) {
    for (long pos = 0; pos < g;) {
      const struct dirent64* e = (const void*)(puffer + pos);
      pos += e->d_reclen;
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      struct stat st;
      if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(st.st_mode)) {
        ++dateien;
        continue;
      }
      if (st.st_dev != geraet) continue;
      char* k = malloc(strlen(pfad) + strlen(e->d_name) + 2);
      sprintf(k, "%s/%s", pfad, e->d_name);
      kinder = realloc(kinder, (n + 1) * sizeof *kinder);
      kinder[n++] = k;
    }
  }
  close(fd);
  for (size_t i = 0; i < n; ++i) {
    finden(kinder[i], geraet);
    free(kinder[i]);
  }
  free(kinder);
}

static long aufrufe;

static double lauf(const Variante* v, char* puffer) {
  const double anfang = jetzt();
  struct statx sx;
  struct stat st;
  aufrufe = 0;
  for (size_t i = 0; i < anzahl; ++i) {
    const int fd = open(verzeichnisse[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (v->verzeichnis == DIR_STATX) statx(fd, "", AT_EMPTY_PATH | FLAGS, MASKE_WALK, &sx);
    if (v->verzeichnis == DIR_FSTAT) fstat(fd, &st);
    for (;;) {
      const long g = syscall(SYS_getdents64, fd, puffer, v->puffer);
      ++aufrufe;
      if (g <= 0) break;
      int64_t letzte = 0;
      for (long pos = 0; pos < g;) {
        const struct dirent64* e = (const void*)(puffer + pos);
        pos += e->d_reclen;
        letzte = e->d_off;
        if (e->d_type == DT_DIR || v->status == KEINE) continue;
        switch (v->status) {
          case STATX_WALK: statx(fd, e->d_name, FLAGS, MASKE_WALK, &sx); break;
          case FSTATAT: fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW); break;
          case STATX_KLEIN: statx(fd, e->d_name, FLAGS, MASKE_KLEIN, &sx); break;
          case STATX_NOSYNC: statx(fd, e->d_name, FLAGS | AT_STATX_DONT_SYNC, MASKE_WALK, &sx); break;
        }
      }
      // Only ext4 gives this position to a listing's end (see the walk).
      if (v->sparen && letzte == INT64_MAX) break;
    }
    close(fd);
  }
  return jetzt() - anfang;
}

int main(int argc, char** argv) {
  int runden = 7, a = 1;
  if (argc > 3 && strcmp(argv[1], "-r") == 0) {
    runden = atoi(argv[2]);
    a = 3;
  }
  if (argc - a != 1 || runden < 1) {
    fprintf(stderr, "usage: size-calls [-r ROUNDS] DIR\n");
    return 2;
  }
  struct stat wurzel;
  if (stat(argv[a], &wurzel) != 0) return 1;
  finden(argv[a], wurzel.st_dev);
  char* puffer = malloc(131072);
  double beste[VARIANTEN];
  long getdents[VARIANTEN];
  for (int k = 0; k < VARIANTEN; ++k) beste[k] = 1e30;
  for (int r = 0; r < runden; ++r)
    for (int k = 0; k < VARIANTEN; ++k) {
      const double t = lauf(&varianten[k], puffer);
      if (t < beste[k]) beste[k] = t;
      getdents[k] = aufrufe;
    }
  printf("%s: %zu directories, %ld other entries; best of %d interleaved rounds, one thread\n", argv[a], anzahl,
         dateien, runden);
  for (int k = 0; k < VARIANTEN; ++k) {
    const Variante* v = &varianten[k];
    const double extra = beste[k] - beste[0];
    printf("  %-36s %8.1f ms  %6ld getdents64", v->name, beste[k] * 1000, getdents[k]);
    if (v->status != KEINE)
      printf(", %.0f ns per status call", extra / (double)dateien * 1e9);
    else if (k > 0)
      printf(", %+.0f ns per directory", extra / (double)anzahl * 1e9);
    printf("\n");
  }
  return 0;
}
