// The rollback journal of a change: everything the change is about to destroy in a table's
// two files, written and made durable before either file changes, so that a change cut off by
// a crash can be put back (storage/rollback.h).
//
// The file, little-endian:
//   header   "EDB-JRNL", u32 version 1, u32 chunk size 512, then i64 pairs (length before the
//            change, length after it) for the table file and the side file (-1, -1: no side
//            file), u32 CRC-32 of the header's bytes before it                        52 bytes
//   range    u8 kind (1 overwrite, 2 cut, 3 grow), u8 file (0 table, 1 side), u16 0, i64
//            position, i64 length; then by kind: overwrite the old bytes and a digest per
//            chunk of the new ones, cut the old bytes, grow a digest per chunk of the new
//            ones; u32 CRC-32 of the range's bytes before it
//   trailer  "EDB-DONE", u32 number of ranges, i64 offset of the trailer, u32 CRC-32 of the
//            header's and every range's CRC and the trailer's bytes before it          24 bytes
// A chunk is the part of a range inside one 512-byte span of the file (file offsets multiple
// of 512), the unit a disk writes whole; its digest is the first 8 bytes of its MD5. The
// journal is complete when it ends exactly after a sound trailer; one that is not was cut off
// before any byte of the table changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/file.h"

namespace storage {

inline constexpr int64_t kJournalChunk = 512;

enum class JournalFile : uint8_t { table = 0, side = 1 };
enum class RangeKind : uint8_t { overwrite = 1, cut = 2, grow = 3 };

// Each file's length before and after the change; -1 for a side file the table does not have.
struct JournalLengths {
  int64_t before[2] = {0, -1};
  int64_t after[2] = {0, -1};
};

// The new bytes of [pos, pos + n) of a file.
using NewBytes = std::function<void(int64_t pos, char* buf, size_t n)>;

uint64_t chunk_digest(const char* p, size_t n);

// Digests of consecutive bytes from `pos` on, chunk by chunk.
class ChunkDigests {
 public:
  explicit ChunkDigests(int64_t pos) : at_(pos) {}
  void feed(const char* p, size_t n);
  // The digests of everything fed, the last chunk included.
  std::vector<uint64_t> finish();

 private:
  int64_t at_;
  std::string chunk_;
  std::vector<uint64_t> digests_;
};

class JournalWriter {
 public:
  explicit JournalWriter(File& out) : out_(out) {}

  [[nodiscard]] int header(const JournalLengths& lengths);
  // Old bytes are read from `old`, the file as it is now.
  [[nodiscard]] int overwrite(JournalFile file, int64_t pos, int64_t len, File& old,
                              const NewBytes& fresh);
  [[nodiscard]] int overwrite(JournalFile file, int64_t pos, int64_t len, File& old,
                              const std::vector<uint64_t>& digests);
  [[nodiscard]] int cut(JournalFile file, int64_t pos, int64_t len, File& old);
  [[nodiscard]] int grow(JournalFile file, int64_t pos, int64_t len, const NewBytes& fresh);
  [[nodiscard]] int finish();

 private:
  int begin_range(RangeKind kind, JournalFile file, int64_t pos, int64_t len);
  int copy_old(File& old, int64_t pos, int64_t len);
  int put_digests(const std::vector<uint64_t>& digests);
  int end_range();
  int put(const void* p, size_t n);
  int flush();

  File& out_;
  std::string buf_;
  int64_t written_ = 0;  // bytes of the journal so far, buffered ones included
  uint32_t crc_ = 0;     // of the range being written
  std::string crcs_;     // the header's and each range's CRC, for the trailer
  uint32_t ranges_ = 0;
};

// One range of a complete journal, with where its old bytes and digests stand in the journal
// (-1 when it has none).
struct JournalRange {
  RangeKind kind;
  JournalFile file;
  int64_t pos, len;
  int64_t old_at = -1, digests_at = -1;
};

struct Journal {
  JournalLengths lengths;
  std::vector<JournalRange> ranges;
};

// Reads and checks a journal: 0 and *complete with every range, 0 and not *complete for a
// journal cut off or torn (or empty), or the code of a failed read.
[[nodiscard]] int read_journal(File& f, Journal* out, bool* complete);

}  // namespace storage
