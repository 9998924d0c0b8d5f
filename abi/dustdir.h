// SPDX-License-Identifier: GPL-3.0-or-later
// C boundary of libdustdir.so, the directory-size collector. Like the file
// collector it knows nothing of its caller's strings, record array or
// displays: it reaches them only through the host services it is handed.
#ifndef DUSTDIR_H
#define DUSTDIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One immediate subdirectory as the collector hands it to the host. The path
// is the analysed path, "/" and the entry's name, as the exact bytes of the
// file system (not terminated); it is only valid during the StoreEntry call.
typedef struct DustDirEntry {
  const char* path;
  uint32_t path_len;
  int16_t depth;  // below the analysed directory; always 1
  uint64_t size;  // apparent bytes of everything below it that is not a directory
} DustDirEntry;

// One step of the walk's tree, for a host that keeps it (StoreTreeStep).
// Depth first, in listing order: a directory is entered (ENTER), named
// without being entered (NOT_ENTERED: a mount point, one beyond reach; it
// holds nothing) or left (LEAVE, after everything below it, with the bytes
// of its own entries that are not directories, each inode once within one
// immediate subdirectory as in the totals). FILE names one file of the
// directory open at `depth` (0: the analysed one) with its size and time of
// last write, for a host that asks for files (FileSizeWanted); a
// directory's files may come after some of its subdirectories.
enum { DUSTDIR_ENTER = 1, DUSTDIR_NOT_ENTERED = 2, DUSTDIR_LEAVE = 3, DUSTDIR_FILE = 4 };
typedef struct DustDirTreeStep {
  int32_t kind;
  int16_t depth;     // below the analysed directory (0: the analysed one itself)
  const char* name;  // ENTER, NOT_ENTERED: the directory's name, exact bytes, not terminated
  uint32_t name_len;
  uint64_t own_size;  // LEAVE; FILE: the file's size
  int64_t mtime;      // FILE: seconds of the last write
} DustDirTreeStep;

// The host operations. `host` is the caller's own context pointer. All of
// them are called on the thread that called GETDIRS.
typedef struct DustDirHostServices {
  // Zero-terminated text of a host string; the collector copies what it needs.
  const char* (*StringText)(void* host, const void* hostString);
  // Asks the host's array to hold `wanted` records and returns how many it
  // holds now (the collector never stores more).
  int32_t (*ArrayReserve)(void* host, void* hostArray, int32_t wanted);
  // Store the entry as element k (counted from 1).
  void (*StoreEntry)(void* host, void* hostArray, int32_t k, const DustDirEntry* entry);
  // Set a display's text; synchronous: returns once the host has taken it.
  void (*SetText)(void* host, void* control, const char* text);
  // Optional (null: no tree): each step of the tree as the walk goes; the
  // step is only valid during the call. The records and totals stay as
  // they are either way.
  void (*StoreTreeStep)(void* host, const DustDirTreeStep* step);
  // Optional (null, or no StoreTreeStep: no files): the smallest file the
  // host still wants as a FILE step. Asked at the start and after each FILE
  // step; the answer may only grow. Every file at least as large as the
  // last answer is handed on (each inode once, as counted in the totals);
  // smaller ones may be.
  uint64_t (*FileSizeWanted)(void* host);
  // Optional (null or 0: FileSizeWanted alone decides): the host keeps only
  // this many of the largest files. The readers then leave out at once what
  // cannot be among that many of the files seen so far, which spares the
  // walk most FILE steps; every file that can be is still handed on.
  uint32_t (*LargestFilesWanted)(void* host);
} DustDirHostServices;

// Adds up the sizes below every immediate subdirectory of Path, stores one
// entry per subdirectory in the directory's listing order and returns the
// number stored. PathDisplay receives now and then a directory being
// examined, CountDisplay the number of directories examined so far. Total, when
// not null, receives the size of everything below Path (its own files too).
typedef int32_t (*DustGetDirsFn)(const DustDirHostServices* services, void* host, const void* Path,
                                 void* Entries, void* PathDisplay, void* CountDisplay, uint64_t* Total);
// Makes a running GETDIRS return soon with what it has, from any thread.
typedef void (*DustCancelGetDirsFn)(void);

#ifdef DUSTDIR_BUILDING
__attribute__((visibility("default"))) int32_t GETDIRS(const DustDirHostServices* services, void* host,
                                                       const void* Path, void* Entries, void* PathDisplay,
                                                       void* CountDisplay, uint64_t* Total);
__attribute__((visibility("default"))) void CANCELGETDIRS(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
