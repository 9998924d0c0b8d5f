// SPDX-License-Identifier: GPL-3.0-or-later
// floor-read [-j THREADS] LISTFILE
//
// The floor the duplicate comparison is measured against: a bare parallel
// read of every file named in LISTFILE (NUL-separated paths), whole, in
// blocks of 128 KiB into one buffer per thread, nothing hashed or compared.
// Threads take the next file in list order. Prints the files and bytes read.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { BLOCK = 128 * 1024 };

static char** pfade;
static size_t anzahl;
static atomic_size_t naechster;
static atomic_ullong bytes;

static void* faden(void* unbenutzt) {
  (void)unbenutzt;
  char* puffer = aligned_alloc(4096, BLOCK);
  for (;;) {
    size_t i = atomic_fetch_add(&naechster, 1);
    if (i >= anzahl) break;
    int fd = open(pfade[i], O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC);
    if (fd < 0) fd = open(pfade[i], O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    off_t von = 0;
    ssize_t n;
    while ((n = pread(fd, puffer, BLOCK, von)) > 0) von += n;
    atomic_fetch_add(&bytes, (unsigned long long)von);
    close(fd);
  }
  free(puffer);
  return NULL;
}

int main(int argc, char** argv) {
  int faeden = (int)sysconf(_SC_NPROCESSORS_ONLN);
  int a = 1;
  if (argc > 2 && !strcmp(argv[1], "-j")) {
    faeden = atoi(argv[2]);
    a = 3;
  }
  if (a >= argc || faeden < 1) {
    fprintf(stderr, "usage: floor-read [-j THREADS] LISTFILE\n");
    return 2;
  }
  FILE* f = fopen(argv[a], "rb");
  if (!f) return 1;
  size_t platz = 1024;
  pfade = malloc(platz * sizeof *pfade);
  char* zeile = NULL;
  size_t laenge = 0;
  ssize_t n;
  while ((n = getdelim(&zeile, &laenge, '\0', f)) > 0) {
    if (anzahl == platz) pfade = realloc(pfade, (platz *= 2) * sizeof *pfade);
    pfade[anzahl++] = strdup(zeile);
  }
  fclose(f);
  pthread_t* t = malloc((size_t)faeden * sizeof *t);
  for (int i = 1; i < faeden; ++i) pthread_create(&t[i], NULL, faden, NULL);
  faden(NULL);
  for (int i = 1; i < faeden; ++i) pthread_join(t[i], NULL);
  printf("files %zu bytes %llu\n", anzahl, (unsigned long long)atomic_load(&bytes));
  return 0;
}
