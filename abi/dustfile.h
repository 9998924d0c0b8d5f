// SPDX-License-Identifier: GPL-3.0-or-later
// C boundary of libdustfile.so. The library understands nothing of its caller's
// strings, record array or displays: it reaches them only through the host
// services the caller hands over with the arguments.
#ifndef DUSTFILE_H
#define DUSTFILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// What a record names (DustRecord.kind).
enum { DUST_KIND_FILE = 0, DUST_KIND_LINK = 1, DUST_KIND_DIRECTORY = 2 };

// One found file as the collector hands it to the host. The texts are the
// exact bytes the file system gave (not terminated, not padded); they are only
// valid during the StoreRecord call.
typedef struct DustRecord {
  const char* name;
  uint32_t name_len;
  const char* dir;      // the directory, ending with '/'
  uint32_t dir_len;
  uint64_t size;
  char datum[8];        // "dd.mm.yy"
  char uhrzeit[5];      // "HH:MM" with the locale's time separator
  // Since DUSTFILEVERSION 2; a host reads these only from a library that
  // reports at least 2 (an older one hands the record without them).
  uint32_t kind;        // DUST_KIND_*: a link is DUST_KIND_LINK only where the pattern asks for links
  uint64_t dev;         // device, inode and last write (ns since the epoch) of the
  uint64_t ino;         // entry itself (a link's own), from the walk's status call
  int64_t mtime_ns;
} DustRecord;

// The version of this boundary the library implements (an optional export:
// a library without it is version 1). Version 2 fills the fields of
// DustRecord behind `uhrzeit` and understands the patterns that begin with
// "::" (GETFILES below).
#define DUSTFILE_VERSION 2
typedef int32_t (*DustFileVersionFn)(void);

// The four host operations. `host` is the caller's own context pointer.
typedef struct DustHostServices {
  // Zero-terminated text of a host string; the collector copies what it needs.
  const char* (*StringText)(void* host, const void* hostString);
  // Bounds of dimension `dim` (1) of the host's record array.
  void (*ArrayBounds)(void* host, const void* hostArray, int dim, int16_t* lower, int16_t* upper);
  // Store the record as element k (counted from 1 at the lower bound).
  // Nonzero when the host took it; a record left out (0) takes no place: the
  // next one is offered as element k again, and neither the count nor
  // TotalSize includes it.
  int32_t (*StoreRecord)(void* host, void* hostArray, int32_t k, const DustRecord* record);
  // Set a display's text; synchronous: returns once the host has taken it.
  void (*SetText)(void* host, void* control, const char* text);
} DustHostServices;

// Walks StartDir, stores the selected files behind StartCount and returns the
// number of records after the call. The pattern: "*" (files of length 0),
// "?" (a "~" in the name or a final "_"), or a text of three-character
// extensions; from version 2 also, where no classic pattern can begin:
//   "::GROSS n"  regular files of at least n bytes
//   "::ALT n"    regular files not written for at least n days (counted from
//                the call's start)
//   "::ALLE"     every regular file
//   "::DEFEKT"   symbolic links whose target does not exist now (kind LINK)
//   "::LEER"     directories without entries, also those whose only entries
//                are such directories, each after every one below it; never
//                the start directory, a mount point (none is entered) nor a
//                lost+found directly below the start (kind DIRECTORY) TotalSize is read at the start and written
// back before the return. Directories are read ahead on reader threads (as
// many as the usable cores, more while the reads wait for the disk;
// DUSTFILE_THREADS=n fixes their number, 1 walks in the calling thread
// alone); the host services are only ever called from the
// calling thread, in the order of a depth-first walk of the listings.
typedef int16_t (*DustGetFilesFn)(const DustHostServices* services, void* host,
                                  const void* StartDir, void* Files, const void* Pattern,
                                  void* PathDisplay, void* CountDisplay, int16_t StartCount,
                                  uint64_t* TotalSize);
typedef void (*DustCancelGetFilesFn)(void);

#ifdef DUSTFILE_BUILDING
__attribute__((visibility("default"))) int16_t GETFILES(const DustHostServices* services, void* host,
                                                        const void* StartDir, void* Files,
                                                        const void* Pattern, void* PathDisplay,
                                                        void* CountDisplay, int16_t StartCount,
                                                        uint64_t* TotalSize);
__attribute__((visibility("default"))) void CANCELGETFILES(void);
__attribute__((visibility("default"))) int32_t DUSTFILEVERSION(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
