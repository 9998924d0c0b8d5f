// SPDX-License-Identifier: GPL-3.0-or-later
// floor-walk [-j THREADS] DIR PATTERN
// floor-walk [-j THREADS] -s DIR
//
// The floor a parallel collector is measured against: a bare walk with no
// order, no records and no host, only getdents64 and fstatat with the
// collector's selection (one file system, no links followed, "*" = regular
// files and links of size 0, "?" = names with '~' or ending in '_', else a
// three-character extension, folded to upper case, found in the pattern).
// Work splitting: every thread has a stack of directories (LIFO for itself,
// the oldest are stolen by idle threads); idle threads sleep until there is
// work. Each directory is opened by its full path, as fd does it. Prints the
// count and the total size of the selected files. With -s it is the floor of
// the directory sizes instead: every entry that is no directory gets its
// status and its size is added up (one total, no sums per subdirectory, a
// file with several links counted at each name).
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { LEER, TILDE, ENDUNG, SUMME };

typedef struct {
  char* pfad;  // ends with '/'
  size_t laenge;
} Arbeit;

typedef struct {
  pthread_mutex_t m;
  Arbeit* stapel;
  size_t n, platz, unten;  // [unten, n) are queued; unten grows when stolen
  long anzahl;
  unsigned long long summe;
  char pad[64];
} Faden;

static Faden* faeden;
static int fadenZahl;
static int auswahl;
static const char* muster;
static size_t musterLaenge;
static dev_t geraet;
static atomic_long offen;  // directories queued or being read
static atomic_int schlafend;
static pthread_mutex_t schlafM = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t schlafC = PTHREAD_COND_INITIALIZER;

static int endungGewaehlt(const char* name, size_t laenge) {
  const char* punkt = memrchr(name, '.', laenge);
  const char* e = punkt ? punkt + 1 : name;
  size_t n = (size_t)(name + laenge - e);
  if (n < 3 || n > 12) return 0;
  char gross[12];
  int zeichen = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = e[i];
    if (c == ' ' || c == ';' || c == '*' || c == '?') return 0;
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    gross[i] = c;
    if (((unsigned char)c & 0xC0) != 0x80) ++zeichen;
  }
  return zeichen == 3 && memmem(muster, musterLaenge, gross, n) != NULL;
}

static void schieben(Faden* f, char* pfad, size_t laenge) {
  pthread_mutex_lock(&f->m);
  if (f->n == f->platz) {
    if (f->unten > 0) {  // move the live part down before growing
      memmove(f->stapel, f->stapel + f->unten, (f->n - f->unten) * sizeof(Arbeit));
      f->n -= f->unten;
      f->unten = 0;
    }
    if (f->n == f->platz) {
      f->platz = f->platz ? 2 * f->platz : 256;
      f->stapel = realloc(f->stapel, f->platz * sizeof(Arbeit));
      if (!f->stapel) abort();
    }
  }
  f->stapel[f->n].pfad = pfad;
  f->stapel[f->n].laenge = laenge;
  f->n++;
  pthread_mutex_unlock(&f->m);
  atomic_fetch_add(&offen, 1);
  if (atomic_load(&schlafend) > 0) {
    pthread_mutex_lock(&schlafM);
    pthread_cond_signal(&schlafC);
    pthread_mutex_unlock(&schlafM);
  }
}

static int nehmen(Faden* f, Arbeit* a, int vonOben) {
  int ok = 0;
  pthread_mutex_lock(&f->m);
  if (f->n > f->unten) {
    *a = vonOben ? f->stapel[f->unten++] : f->stapel[--f->n];
    if (f->n == f->unten) f->n = f->unten = 0;
    ok = 1;
  }
  pthread_mutex_unlock(&f->m);
  return ok;
}

static void lesen(Faden* f, char* pfad, size_t laenge, char* puffer) {
  int fd = open(pfad, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    long gelesen = getdents64(fd, puffer, 32768);
    if (gelesen <= 0) break;
    for (long pos = 0; pos < gelesen;) {
      struct dirent64* e = (struct dirent64*)(puffer + pos);
      pos += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      size_t n = strlen(name);
      struct stat st;
      unsigned char typ = e->d_type;
      int hat = 0;
      if (typ == DT_UNKNOWN) {
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        typ = IFTODT(st.st_mode);
        hat = 1;
      }
      if (typ == DT_DIR) {
        if (!hat && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_dev != geraet) continue;
        char* kind = malloc(laenge + n + 2);
        memcpy(kind, pfad, laenge);
        memcpy(kind + laenge, name, n);
        kind[laenge + n] = '/';
        kind[laenge + n + 1] = 0;
        schieben(f, kind, laenge + n + 1);
        continue;
      }
      if (auswahl == SUMME) {
        if (!hat && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (st.st_dev != geraet) continue;
        f->anzahl++;
        f->summe += (unsigned long long)st.st_size;
        continue;
      }
      if (typ != DT_REG && typ != DT_LNK) continue;
      if (auswahl == TILDE && !(memchr(name, '~', n) || name[n - 1] == '_')) continue;
      if (auswahl == ENDUNG && !endungGewaehlt(name, n)) continue;
      if (!hat && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (auswahl == LEER && st.st_size != 0) continue;
      f->anzahl++;
      f->summe += (unsigned long long)st.st_size;
    }
  }
  close(fd);
}

static void* laufen(void* arg) {
  Faden* f = arg;
  const int ich = (int)(f - faeden);
  char* puffer = malloc(32768);
  for (;;) {
    Arbeit a;
    int hat = nehmen(f, &a, 0);
    for (int i = 1; !hat && i < fadenZahl; ++i) hat = nehmen(&faeden[(ich + i) % fadenZahl], &a, 1);
    if (hat) {
      lesen(f, a.pfad, a.laenge, puffer);
      free(a.pfad);
      if (atomic_fetch_sub(&offen, 1) == 1) {  // the last one: wake everyone to end
        pthread_mutex_lock(&schlafM);
        pthread_cond_broadcast(&schlafC);
        pthread_mutex_unlock(&schlafM);
      }
      continue;
    }
    pthread_mutex_lock(&schlafM);
    atomic_fetch_add(&schlafend, 1);
    // Work queued somewhere and not yet taken, or the end.
    while (atomic_load(&offen) > 0) {
      int irgendwo = 0;
      for (int i = 0; i < fadenZahl && !irgendwo; ++i) {
        pthread_mutex_lock(&faeden[i].m);
        irgendwo = faeden[i].n > faeden[i].unten;
        pthread_mutex_unlock(&faeden[i].m);
      }
      if (irgendwo) break;
      pthread_cond_wait(&schlafC, &schlafM);
    }
    atomic_fetch_sub(&schlafend, 1);
    const int ende = atomic_load(&offen) == 0;
    pthread_mutex_unlock(&schlafM);
    if (ende) break;
  }
  free(puffer);
  return NULL;
}

int main(int argc, char** argv) {
  int a = 1;
  fadenZahl = (int)sysconf(_SC_NPROCESSORS_ONLN);
  if (a + 1 < argc && strcmp(argv[a], "-j") == 0) {
    fadenZahl = atoi(argv[a + 1]);
    a += 2;
  }
  const int nurSumme = a < argc && strcmp(argv[a], "-s") == 0;
  a += nurSumme;
  if (argc - a != 2 - nurSumme || fadenZahl < 1) {
    fprintf(stderr, "usage: floor-walk [-j THREADS] DIR PATTERN | floor-walk [-j THREADS] -s DIR\n");
    return 2;
  }
  muster = nurSumme ? "" : argv[a + 1];
  musterLaenge = strlen(muster);
  auswahl = nurSumme ? SUMME : strcmp(muster, "*") == 0 ? LEER : strcmp(muster, "?") == 0 ? TILDE : ENDUNG;
  size_t n = strlen(argv[a]);
  char* start = malloc(n + 2);
  memcpy(start, argv[a], n);
  if (n == 0 || start[n - 1] != '/') start[n++] = '/';
  start[n] = 0;
  struct stat st;
  if (stat(start, &st) != 0) {
    perror(start);
    return 1;
  }
  geraet = st.st_dev;
  faeden = calloc((size_t)fadenZahl, sizeof(Faden));
  for (int i = 0; i < fadenZahl; ++i) pthread_mutex_init(&faeden[i].m, NULL);
  schieben(&faeden[0], start, n);
  pthread_t* t = calloc((size_t)fadenZahl, sizeof(pthread_t));
  for (int i = 1; i < fadenZahl; ++i) pthread_create(&t[i], NULL, laufen, &faeden[i]);
  laufen(&faeden[0]);
  long anzahl = 0;
  unsigned long long summe = 0;
  for (int i = 0; i < fadenZahl; ++i) {
    if (i > 0) pthread_join(t[i], NULL);
    anzahl += faeden[i].anzahl;
    summe += faeden[i].summe;
  }
  printf("count %ld\ntotal %llu\n", anzahl, summe);
  return 0;
}
