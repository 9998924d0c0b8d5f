// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a file for the viewer: read-only, without blocking, in pieces through
// a small block cache, so a file of any size opens at once and never has to
// fit into memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dust {

class Dateileser {
 public:
  static constexpr std::size_t kBlockGroesse = 64 * 1024;
  static constexpr std::size_t kMaxBloecke = 64;  // at most 4 MiB held

  Dateileser() = default;
  ~Dateileser();
  Dateileser(const Dateileser&) = delete;
  Dateileser& operator=(const Dateileser&) = delete;

  // Opens a regular file (a symbolic link is shown as its target). Devices,
  // FIFOs, sockets and directories are refused before they are opened, so
  // nothing can block or act on opening. Returns false with fehlertext() set.
  bool oeffnen(const QByteArray& pfad);
  bool offen() const { return fd_ >= 0; }
  const QString& fehlertext() const { return fehlertext_; }

  uint64_t groesse() const { return groesse_; }
  int deskriptor() const { return fd_; }

  // Copies up to n bytes from `offset`; fewer at the end of the file or when
  // the file shrank or could not be read.
  std::size_t lesen(uint64_t offset, char* ziel, std::size_t n);
  QByteArray lesen(uint64_t offset, std::size_t n);
  // The byte at `offset`, or -1 past the end.
  int byteBei(uint64_t offset);

  // Bytes the cache holds now (never more than kMaxBloecke blocks).
  std::size_t speicherbelegung() const;

 private:
  struct Block {
    uint64_t index = 0;
    uint64_t benutzt = 0;
    std::vector<char> daten;
  };
  const Block* block(uint64_t index);

  int fd_ = -1;
  uint64_t groesse_ = 0;
  uint64_t uhr_ = 0;
  QString fehlertext_;
  std::vector<Block> bloecke_;
};

}  // namespace dust
