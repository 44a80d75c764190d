// The journal of a change: everything the change is about to destroy in a table's two files,
// a digest of every state each part of them passes through, and, from version 3 on, every
// write and length the change makes in its order, written and made durable before either file
// changes. A change a crash cut off is judged by it (storage/commit/rollback.h): finished where
// the files hold nothing but the change's own bytes, or, for a version-2 journal or one whose
// change the program that made it began to undo, put back.
//
// The file, little-endian:
//   header   "EDB-JRNL", u32 version (3; 2 is still read), u32 chunk size 512, then for the
//            table file and the side file (-1 throughout: no side file) i64 length before the
//            change, after it, and the shortest and longest the change makes it on the way;
//            u32 number of steps (the writes and cuts of the change, in order; each write of
//            a pack's tail rewrite a step of its own); u32 length of the subjects; u32 CRC-32
//            of the header's bytes before it                                        92 bytes
//            version 3: u32 undo mark, outside every checksum: 0, or 1 once the program that
//            made the change began to undo it after a failed write               4 bytes
//   subjects what the change writes: per subject u8 kind, i64 record index, i32 record id,
//            i32 field number, u8 length and the bytes of the field's name; u32 CRC-32
//   range    u8 kind (1 overwrite, 2 cut, 3 grow), u8 file (0 table, 1 side), u16 0, i64
//            position, i64 length, u32 the step that cuts it (cut; else 0); the old bytes
//            (overwrite, cut); then per chunk u16 number of versions and that many pairs of
//            u32 step and u64 digest of the chunk's bytes after that step; u32 CRC-32 of the
//            range's bytes before it
//   step     version 3, after every range, one per step in their order: u8 kind (4 a write,
//            5 a length), u8 file, u8 flags (1: a write of a pack's tail rewrite), u8 0, i64
//            position (a length: the file's new length), i64 number of bytes (a length: 0);
//            the bytes the write puts there, exactly as it puts them; u32 CRC-32 of the
//            step's bytes before it
//   trailer  "EDB-DONE", u32 number of ranges, i64 offset of the trailer, u32 CRC-32 of the
//            header's, the subjects' and every range's and step's CRC and the trailer's bytes
//            before it
// A chunk is the part of a range inside one 512-byte span of the file (file offsets multiple
// of 512), the unit a disk writes whole; its digest is the first 8 bytes of its MD5. The
// journal is complete when it ends exactly after a sound trailer; one that is not was cut off
// before any byte of the table changed.
//
// Its numbered rules, which the change's commit (storage/commit/change.cpp) keeps:
//   1. the journal is whole and durable, its name too, before the first byte of either file
//      changes;
//   2. the steps are written exactly as the commit then makes them, in the same order, so
//      that redoing them from any point the files reached leaves every prefix the commit
//      leaves, and the end the commit leaves;
//   3. every byte a step writes or cuts lies in a range, and every version of a chunk is
//      the chunk as those steps leave it, so a judgment by digest sees every state a step
//      leaves;
//   4. the lengths the steps give each file, from its length before, are exactly the
//      header's after, shortest and longest;
//   5. the undo mark is written (and made durable) before an undo of ours writes anything,
//      and is the only byte of a complete journal that ever changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/file.h"

namespace storage {

inline constexpr int64_t kJournalChunk = 512;
inline constexpr uint32_t kJournalVersion = 3;
inline constexpr uint32_t kJournalVersionRollbackOnly = 2;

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
// The digests of four whole chunks (kJournalChunk bytes each) at once.
void chunk_digests_four(const char* const p[4], uint64_t out[4]);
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
  // A version-2 journal (no steps) only for tests of journals an older program left.
  explicit JournalWriter(File& out, uint32_t version = kJournalVersion)
      : out_(out), version_(version) {}

  [[nodiscard]] int header(const JournalLengths& lengths, uint32_t steps,
                           const std::vector<JournalSubject>& subjects);
  // Old bytes (overwrite, cut) are read from `old`, the raw file as it is now.
  [[nodiscard]] int range(RangeKind kind, JournalFile file, int64_t pos, int64_t len,
                          uint32_t cut_step, File* old, const RangeVersions& versions);
  // The same range with its versions handed over a chunk at a time, so no more than one
  // chunk's are ever held: begin_range (its head and old bytes), then range_chunk for each of
  // its chunks in order, then end_range.
  [[nodiscard]] int begin_range(RangeKind kind, JournalFile file, int64_t pos, int64_t len,
                                uint32_t cut_step, File* old);
  [[nodiscard]] int range_chunk(const std::vector<ChunkVersion>& versions);
  [[nodiscard]] int end_range();
  // Or, after begin_range, room for exactly `versions` versions over its chunks, filled in
  // place later (while the steps are written) through fill_versions, a chunk at a time in
  // order, then end_deferred; the trailer comes after. For a pack's tail, whose versions come
  // from the pass that writes its steps.
  struct Deferred {
    int64_t at = 0;  // where the next of its bytes goes in the journal
    int64_t chunks_left = 0;
    uint64_t versions_left = 0;
    uint32_t crc = 0;  // of the range's bytes so far
    size_t crc_slot = 0;
    std::string buf;  // bytes not yet written, from `at` on
  };
  [[nodiscard]] int defer_versions(uint64_t versions, Deferred* d);
  [[nodiscard]] int fill_versions(Deferred& d, const std::vector<ChunkVersion>& versions);
  [[nodiscard]] int end_deferred(Deferred& d);
  // Version 3, after every range: the steps in their order. A write's `len` bytes follow in
  // write_bytes() calls, then end_write().
  [[nodiscard]] int begin_write(JournalFile file, int64_t pos, int64_t len, bool tail);
  [[nodiscard]] int write_bytes(const char* p, size_t n);
  [[nodiscard]] int end_write();
  [[nodiscard]] int length_step(JournalFile file, int64_t length);
  [[nodiscard]] int finish();
  uint32_t steps_written() const { return steps_; }
  // Bytes of the journal so far: where the next byte written stands in it.
  int64_t position() const { return written_; }

 private:
  int copy_old(File& old, int64_t pos, int64_t len);
  int flush_deferred(Deferred& d);
  int put(const void* p, size_t n);
  int end_part();
  int flush();

  File& out_;
  uint32_t version_;
  std::string buf_;
  int64_t written_ = 0;  // bytes of the journal so far, buffered ones included
  uint32_t crc_ = 0;     // of the part being written
  std::string crcs_;     // every part's CRC, for the trailer
  uint32_t ranges_ = 0;
  uint32_t steps_ = 0;
  int64_t write_left_ = -1;   // bytes still due to the write being written; -1 outside one
  int64_t chunks_left_ = -1;  // chunks still due to the range being written; -1 outside one
};

// Where the undo mark of a version-3 journal stands, and its value once an undo began.
inline constexpr int64_t kJournalUndoMarkAt = 92;
inline constexpr uint32_t kJournalUndoing = 1;

// Marks the complete version-3 journal `f` as one whose change its own program is undoing, and
// makes that durable: a crash's recovery then puts the change back rather than finishing it.
// 0 or a code.
[[nodiscard]] int mark_journal_undoing(File& f);

// One range of a complete journal, with where its old bytes and versions stand in the journal
// (-1 when it has none).
struct JournalRange {
  RangeKind kind;
  JournalFile file;
  int64_t pos, len;
  uint32_t cut_step = 0;
  int64_t old_at = -1, versions_at = -1;
};

// One step of a version-3 journal: a write, with where its bytes stand in the journal, or a
// length.
struct JournalStep {
  enum class Kind : uint8_t { write = 4, length = 5 };
  Kind kind;
  JournalFile file;
  bool tail = false;  // a write of a pack's tail rewrite
  int64_t pos = 0;    // a length: the file's new length
  int64_t len = 0;
  int64_t bytes_at = -1;
};

struct Journal {
  uint32_t version = kJournalVersion;
  bool undoing = false;  // version 3: the program that made the change began to undo it
  JournalLengths lengths;
  uint32_t steps = 0;
  std::vector<JournalSubject> subjects;
  std::vector<JournalRange> ranges;
  std::vector<JournalStep> redo;  // version 3: every step, in order
  int64_t size = 0;               // of the journal file
  // Whether a crash's recovery finishes the change (else it puts it back).
  bool rolls_forward() const { return version >= 3 && !undoing; }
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
