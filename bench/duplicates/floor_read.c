// SPDX-License-Identifier: GPL-3.0-or-later
// floor-read [-j THREADS] [-x] LISTFILE
//
// The floor the duplicate comparison is measured against: a bare parallel
// read of every file named in LISTFILE (NUL-separated paths), whole, in
// blocks of 128 KiB into one buffer per thread, nothing hashed or compared.
// With -x each file is hashed as well (XXH3-128, block by block, as the
// comparison hashes): what reading and hashing alone cost, without a walk,
// a status or a group. Threads take the next file in list order. Prints the
// files and bytes read.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xxhash.h>
#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif

enum { BLOCK = 128 * 1024 };

static char** pfade;
static size_t anzahl;
static atomic_size_t naechster;
static atomic_ullong bytes;
static int hashen;
static atomic_ullong summe;  /* keeps the hashing from being left out */

static void* faden(void* unbenutzt) {
  (void)unbenutzt;
  char* puffer = aligned_alloc(4096, BLOCK);
  XXH3_state_t* zustand = XXH3_createState();
  for (;;) {
    size_t i = atomic_fetch_add(&naechster, 1);
    if (i >= anzahl) break;
    int fd = open(pfade[i], O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC);
    if (fd < 0) fd = open(pfade[i], O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    off_t von = 0;
    ssize_t n;
    XXH3_128bits_reset(zustand);
    while ((n = pread(fd, puffer, BLOCK, von)) > 0) {
      if (hashen) {
#if defined(__x86_64__)
        XXH3_128bits_update_dispatch(zustand, puffer, (size_t)n);
#else
        XXH3_128bits_update(zustand, puffer, (size_t)n);
#endif
      }
      von += n;
    }
    if (hashen) atomic_fetch_add(&summe, XXH3_128bits_digest(zustand).low64);
    atomic_fetch_add(&bytes, (unsigned long long)von);
    close(fd);
  }
  XXH3_freeState(zustand);
  free(puffer);
  return NULL;
}

int main(int argc, char** argv) {
  int faeden = (int)sysconf(_SC_NPROCESSORS_ONLN);
  int a = 1;
  for (;;) {
    if (a + 1 < argc && !strcmp(argv[a], "-j")) {
      faeden = atoi(argv[a + 1]);
      a += 2;
    } else if (a < argc && !strcmp(argv[a], "-x")) {
      hashen = 1;
      ++a;
    } else {
      break;
    }
  }
  if (a >= argc || faeden < 1) {
    fprintf(stderr, "usage: floor-read [-j THREADS] [-x] LISTFILE\n");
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
  printf("files %zu bytes %llu", anzahl, (unsigned long long)atomic_load(&bytes));
  if (hashen) printf(" hashes %016llx", (unsigned long long)atomic_load(&summe));
  printf("\n");
  return 0;
}
