// The rollback journal of a change: everything the change is about to destroy in a table's
// two files, and a digest of every state each part of them passes through, written and made
// durable before either file changes. A change cut off by a crash is judged by it and put back
// only where the files hold nothing but the change's own bytes (storage/commit/rollback.h).
//
// The file, little-endian:
//   header   "EDB-JRNL", u32 version 2, u32 chunk size 512, then for the table file and the
//            side file (-1 throughout: no side file) i64 length before the change, after it,
//            and the shortest and longest the change makes it on the way; u32 number of
//            steps (the writes and cuts of the change, in order); u32 length of the subjects;
//            u32 CRC-32 of the header's bytes before it                              92 bytes
//   subjects what the change writes: per subject u8 kind, i64 record index, i32 record id,
//            i32 field number, u8 length and the bytes of the field's name; u32 CRC-32
//   range    u8 kind (1 overwrite, 2 cut, 3 grow), u8 file (0 table, 1 side), u16 0, i64
//            position, i64 length, u32 the step that cuts it (cut; else 0); the old bytes
//            (overwrite, cut); then per chunk u16 number of versions and that many pairs of
//            u32 step and u64 digest of the chunk's bytes after that step; u32 CRC-32 of the
//            range's bytes before it
//   trailer  "EDB-DONE", u32 number of ranges, i64 offset of the trailer, u32 CRC-32 of the
//            header's, the subjects' and every range's CRC and the trailer's bytes before it
// A chunk is the part of a range inside one 512-byte span of the file (file offsets multiple
// of 512), the unit a disk writes whole; its digest is the first 8 bytes of its MD5. The
// journal is complete when it ends exactly after a sound trailer; one that is not was cut off
// before any byte of the table changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/file.h"

namespace storage {

inline constexpr int64_t kJournalChunk = 512;
inline constexpr uint32_t kJournalVersion = 2;

enum class JournalFile : uint8_t { table = 0, side = 1 };
enum class RangeKind : uint8_t { overwrite = 1, cut = 2, grow = 3 };

// Each file's lengths; -1 throughout for a side file the table does not have.
struct JournalLengths {
  int64_t before[2] = {0, -1};
  int64_t after[2] = {0, -1};
  int64_t low[2] = {0, -1};   // the shortest the change makes the file on the way
  int64_t high[2] = {0, -1};  // the longest
};

// What a change writes, so a journal that is not obeyed can say where a value may be cut.
struct JournalSubject {
  enum class Kind : uint8_t { field = 1, append = 2, mark = 3, pack = 4, repair = 5 };
  Kind kind = Kind::field;
  int64_t record = -1;  // 0-based index when the change was made; -1 for none
  int32_t id = 0;       // that record's id then
  int32_t field = 0;    // 1-based field number; 0 for none
  std::string field_name;
  bool operator==(const JournalSubject&) const = default;
};

// The bytes a step of the change left in a chunk.
struct ChunkVersion {
  uint32_t step;
  uint64_t digest;
  bool operator==(const ChunkVersion&) const = default;
};

// The versions of each chunk of one range: chunk k has v[start[k] ... start[k + 1]). It starts
// with one chunk; next_chunk() begins another.
struct RangeVersions {
  std::vector<uint32_t> start{0, 0};
  std::vector<ChunkVersion> v;
  size_t chunks() const { return start.size() - 1; }
  void add(ChunkVersion c) {
    v.push_back(c);
    ++start.back();
  }
  void next_chunk() { start.push_back(start.back()); }
};

uint64_t chunk_digest(const char* p, size_t n);
// How many chunks [pos, pos + len) has, and `each(at, n)` for each of them in order.
int64_t chunk_count(int64_t pos, int64_t len);
template <typename Fn>
void for_each_chunk(int64_t pos, int64_t len, Fn each) {
  for (int64_t at = pos; at < pos + len;) {
    const int64_t end = std::min(pos + len, (at / kJournalChunk + 1) * kJournalChunk);
    each(at, end - at);
    at = end;
  }
}

class JournalWriter {
 public:
  explicit JournalWriter(File& out) : out_(out) {}

  [[nodiscard]] int header(const JournalLengths& lengths, uint32_t steps,
                           const std::vector<JournalSubject>& subjects);
  // Old bytes (overwrite, cut) are read from `old`, the raw file as it is now.
  [[nodiscard]] int range(RangeKind kind, JournalFile file, int64_t pos, int64_t len,
                          uint32_t cut_step, File* old, const RangeVersions& versions);
  [[nodiscard]] int finish();

 private:
  int copy_old(File& old, int64_t pos, int64_t len);
  int put(const void* p, size_t n);
  int end_part();
  int flush();

  File& out_;
  std::string buf_;
  int64_t written_ = 0;  // bytes of the journal so far, buffered ones included
  uint32_t crc_ = 0;     // of the part being written
  std::string crcs_;     // every part's CRC, for the trailer
  uint32_t ranges_ = 0;
};

// One range of a complete journal, with where its old bytes and versions stand in the journal
// (-1 when it has none).
struct JournalRange {
  RangeKind kind;
  JournalFile file;
  int64_t pos, len;
  uint32_t cut_step = 0;
  int64_t old_at = -1, versions_at = -1;
};

struct Journal {
  JournalLengths lengths;
  uint32_t steps = 0;
  std::vector<JournalSubject> subjects;
  std::vector<JournalRange> ranges;
  int64_t size = 0;  // of the journal file
};

enum class JournalState {
  cut_off,   // empty, or ours and cut off before its trailer: the change never began
  bad,       // claims to be whole but breaks the format, or of another version
  complete,  // whole: every range read and checked
};

// Reads and checks a journal. 0 with *state, and with *why saying what is wrong with a bad
// one; or the code of a failed read.
[[nodiscard]] int read_journal(File& f, Journal* out, JournalState* state, std::string* why);

// Reads the versions of a range's chunks one chunk at a time, from its journal.
class VersionReader {
 public:
  VersionReader(File& journal, const JournalRange& r) : f_(journal), at_(r.versions_at) {}
  // The next chunk's versions: 0 or a read's code.
  [[nodiscard]] int next(std::vector<ChunkVersion>* out);

 private:
  int read(void* p, size_t n);

  File& f_;
  int64_t at_;
  std::string buf_;  // the journal's bytes from buf_at_ on, read ahead
  int64_t buf_at_ = 0;
};

}  // namespace storage
