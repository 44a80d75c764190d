/*
 * Writes and reads the change journal whose layout journal.h gives. JournalWriter appends bytes
 * through a 64 KiB buffer and keeps a running CRC-32 of the part being written. end_part closes
 * each part (header, subjects, range, step) with that CRC and also stores the CRC in crcs_, which
 * the trailer's checksum covers. Calls must go header, then ranges (whole, chunk by chunk, or
 * deferred), then version-3 steps, then finish; write_left_ and chunks_left_ refuse a new part
 * while one is still open. read_journal sorts a file by its magic and trailer, and hands one that
 * looks whole to JournalReader, which checks every part and records where old bytes, versions and
 * step bytes stand, so VersionReader and the rollback can read them later.
 */
#include "storage/commit/journal.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <utility>

#include "storage/error.h"
#include "storage/md5.h"

namespace storage {
namespace {

constexpr char kMagic[8] = {'E', 'D', 'B', '-', 'J', 'R', 'N', 'L'};
constexpr char kTrailerMagic[8] = {'E', 'D', 'B', '-', 'D', 'O', 'N', 'E'};
// 88 bytes of fields (magic, version, chunk size, the two files' four lengths, steps, subjects
// length) plus their CRC; the version-3 undo mark that follows is not counted here.
constexpr size_t kHeaderBytes = 92;
constexpr size_t kMarkBytes = 4;
// Kind, file, two zero bytes, position at 4, length at 12, cut step at 20.
constexpr size_t kRangeHead = 24;
// Same layout as a range head, with the flag byte at 2 and bytes 20 to 23 left zero.
constexpr size_t kStepHead = 24;
// Magic, range count at 8, the trailer's own offset at 12, CRC at 20.
constexpr size_t kTrailerBytes = 24;
constexpr size_t kVersionBytes = 12;
// The write buffer's size, the size from which put writes straight through, and the piece that
// skip and copy_old read at a time.
constexpr size_t kPiece = 65536;

// zlib's crc32 continues from `crc`, so a part's CRC can be built over several calls; 0 starts a
// fresh one.
uint32_t crc_of(uint32_t crc, const void* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

template <typename T>
void store(char* p, T v) {
  std::memcpy(p, &v, sizeof v);  // little-endian hosts only, as the table format
}
template <typename T>
T fetch(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Reads the journal front to back, keeping the CRC of what it read.
class JournalInput {
 public:
  JournalInput(File& f, int64_t length) : f_(f), length_(length) {}
  int64_t at() const { return at_; }
  int64_t left() const { return length_ - at_; }
  // 0, 1 when the journal ends first, or a read's code.
  int read(void* p, size_t n) {
    // The limit is the reader's length, which stops before the trailer, so no part can run into
    // it. A short read also counts as the journal ending, and the CRC grows only when all n bytes
    // were read.
    if (static_cast<int64_t>(n) > left()) return 1;
    int64_t k = f_.read_at(at_, p, n);
    if (k < 0) return static_cast<int>(k);
    if (static_cast<size_t>(k) != n) return 1;
    crc_ = crc_of(crc_, p, n);
    at_ += static_cast<int64_t>(n);
    return 0;
  }
  // Reads past `n` bytes, into the CRC only.
  int skip(int64_t n) {
    // Skipped bytes are still read, so that a range's old bytes or a step's bytes count in the CRC
    // of their part.
    char buf[kPiece];
    while (n > 0) {
      const size_t k = static_cast<size_t>(std::min<int64_t>(n, sizeof buf));
      if (int rc = read(buf, k)) return rc;
      n -= static_cast<int64_t>(k);
    }
    return 0;
  }
  // Returns the CRC of the part just read and starts the next one from 0. It is also used to drop
  // bytes that stand outside every checksum, such as a stored CRC or the undo mark.
  uint32_t take_crc() { return std::exchange(crc_, 0); }

 private:
  File& f_;
  int64_t length_;
  int64_t at_ = 0;
  uint32_t crc_ = 0;
};

// The lengths a header gives, judged on their own.
bool lengths_sound(const JournalLengths& l, std::string* why) {
  // A side file with all four lengths -1 is absent and passes. Otherwise every length must be
  // non-negative, and the path must span both ends: before 1000 and after 600 need low at most 600
  // and high at least 1000.
  for (int i = 0; i < 2; ++i) {
    const int64_t v[4] = {l.before[i], l.after[i], l.low[i], l.high[i]};
    if (i == 1 && v[0] == -1 && v[1] == -1 && v[2] == -1 && v[3] == -1) continue;
    for (int64_t x : v) {
      if (x < 0) {
        *why = "a negative length";
        return false;
      }
    }
    if (l.low[i] > std::min(l.before[i], l.after[i]) ||
        l.high[i] < std::max(l.before[i], l.after[i])) {
      *why = "lengths on the way outside those before and after";
      return false;
    }
  }
  return true;
}

// Whether a range's place fits the lengths the header gives its file.
bool range_fits(const JournalRange& r, const JournalLengths& l, uint32_t steps) {
  // The caller checks that r.file is 0 or 1 before this uses it as an index. An overwrite lies in
  // bytes the file has both before and after, a cut in bytes it loses, a grow in bytes it gains.
  // With before 2048 and after 1024, overwrites fit inside [0, 1024) and cuts inside [1024, 2048).
  // The pos check keeps pos + len from overflowing.
  const int i = static_cast<int>(r.file);
  const int64_t before = l.before[i], after = l.after[i];
  if (before < 0 || r.pos < 0 || r.len <= 0 || r.pos > INT64_MAX - r.len) return false;
  switch (r.kind) {
    case RangeKind::overwrite:
      return r.pos + r.len <= std::min(before, after);
    case RangeKind::cut:
      return r.pos >= after && r.pos + r.len <= before && r.cut_step < steps;
    case RangeKind::grow:
      return r.pos >= before && r.pos + r.len <= after;
  }
  return false;
}

}  // namespace

// The first 8 bytes of the MD5, in host order.
uint64_t chunk_digest(const char* p, size_t n) {
  auto d = md5(std::string_view(p, n));
  uint64_t v;
  std::memcpy(&v, d.data(), sizeof v);
  return v;
}

// Each of the four inputs must hold a full kJournalChunk bytes.
void chunk_digests_four(const char* const p[4], uint64_t out[4]) {
  std::array<uint8_t, 16> d[4];
  md5_four(p, kJournalChunk, d);
  for (int l = 0; l < 4; ++l) std::memcpy(&out[l], d[l].data(), sizeof out[l]);
}

// The chunk index of the last byte minus that of the first, plus one. pos 500 with len 30 covers
// bytes 500..529, which is chunks 0 and 1, so 2; pos 512 with len 512 gives 1.
int64_t chunk_count(int64_t pos, int64_t len) {
  return len <= 0 ? 0 : (pos + len - 1) / kJournalChunk - pos / kJournalChunk + 1;
}

// written_ counts buffered bytes too, so it is always the journal offset of the next byte, and
// position() is exact even before a flush.
int JournalWriter::put(const void* p, size_t n) {
  crc_ = crc_of(crc_, p, n);
  // Flushing first keeps the buffered bytes ahead of these on disk, since both go to offsets taken
  // from written_.
  if (n >= kPiece) {
    // Large bytes go straight to the file, never copied into the buffer.
    if (int rc = flush()) return rc;
    const int64_t k = out_.write_at(written_, p, n);
    if (k < 0) return static_cast<int>(k);
    if (static_cast<size_t>(k) != n) return kDiskFull;
    written_ += static_cast<int64_t>(n);
    return 0;
  }
  buf_.append(static_cast<const char*>(p), n);
  written_ += static_cast<int64_t>(n);
  return buf_.size() >= kPiece ? flush() : 0;
}

int JournalWriter::flush() {
  if (buf_.empty()) return 0;
  // The buffer always holds the bytes just before written_, so its offset is written_ less its
  // size.
  const int64_t at = written_ - static_cast<int64_t>(buf_.size());
  const int64_t k = out_.write_at(at, buf_.data(), buf_.size());
  if (k < 0) return static_cast<int>(k);
  if (static_cast<size_t>(k) != buf_.size()) return kDiskFull;
  buf_.clear();
  return 0;
}

// Ends a part (the header, the subjects, a range) with its CRC.
int JournalWriter::end_part() {
  // The CRC is appended to buf_ directly rather than through put, so it enters neither its own
  // part's CRC nor the next part's, which starts from the reset crc_.
  char c[4];
  store<uint32_t>(c, crc_);
  crcs_.append(c, 4);
  crc_ = 0;
  buf_.append(c, 4);
  written_ += 4;
  return buf_.size() >= kPiece ? flush() : 0;
}

int JournalWriter::header(const JournalLengths& l, uint32_t steps,
                          const std::vector<JournalSubject>& subjects) {
  // Each subject is an 18-byte head (kind, record at 1, id at 9, field at 13, name length at 17)
  // followed by the name, cut to 255 bytes because its length is one byte.
  std::string blob;
  for (const JournalSubject& s : subjects) {
    char head[18];
    head[0] = static_cast<char>(s.kind);
    store<int64_t>(head + 1, s.record);
    store<int32_t>(head + 9, s.id);
    store<int32_t>(head + 13, s.field);
    const size_t n = std::min<size_t>(s.field_name.size(), 255);
    head[17] = static_cast<char>(n);
    blob.append(head, sizeof head);
    blob.append(s.field_name, 0, n);
  }
  // The 88 bytes before the header's CRC, zeroed so that unused bytes are stable; the side file's
  // lengths sit at 48 to 79.
  char h[kHeaderBytes - 4] = {};
  std::memcpy(h, kMagic, 8);
  store<uint32_t>(h + 8, version_);
  store<uint32_t>(h + 12, static_cast<uint32_t>(kJournalChunk));
  for (int i = 0; i < 2; ++i) {
    store<int64_t>(h + 16 + 32 * i, l.before[i]);
    store<int64_t>(h + 24 + 32 * i, l.after[i]);
    store<int64_t>(h + 32 + 32 * i, l.low[i]);
    store<int64_t>(h + 40 + 32 * i, l.high[i]);
  }
  store<uint32_t>(h + 80, steps);
  store<uint32_t>(h + 84, static_cast<uint32_t>(blob.size()));
  // Starting from 0 makes the header's CRC cover only these 88 bytes, the same crc_of(0, h, 88)
  // that read_header checks.
  crc_ = 0;
  int rc = put(h, sizeof h);
  if (rc == 0) rc = end_part();
  // Because it is appended to buf_ without put, the mark takes no part in any CRC. It lands at
  // offset 92, where mark_journal_undoing later overwrites it in place. A version-2 journal has no
  // mark.
  if (rc == 0 && version_ >= 3) {
    // The undo mark, outside every checksum: written as 0.
    const char mark[kMarkBytes] = {};
    buf_.append(mark, sizeof mark);
    written_ += static_cast<int64_t>(sizeof mark);
  }
  // The subjects form their own part, with a CRC even when there are none.
  if (rc == 0) rc = put(blob.data(), blob.size());
  return rc == 0 ? end_part() : rc;
}

// Goes through put so the old bytes join the range's CRC; a short read means the file ends before
// pos + len.
int JournalWriter::copy_old(File& old, int64_t pos, int64_t len) {
  char piece[kPiece];
  for (int64_t at = pos; at < pos + len;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(sizeof piece, pos + len - at));
    const int64_t k = old.read_at(at, piece, n);
    if (k < 0) return static_cast<int>(k);
    if (static_cast<size_t>(k) != n) return kUnknown;  // the file is shorter than it said
    if (int rc = put(piece, n)) return rc;
    at += static_cast<int64_t>(n);
  }
  return 0;
}

int JournalWriter::range(RangeKind kind, JournalFile file, int64_t pos, int64_t len,
                         uint32_t cut_step, File* old, const RangeVersions& versions) {
  // Refuses before writing anything unless the versions have exactly one list per chunk of the
  // range.
  if (static_cast<int64_t>(versions.chunks()) != chunk_count(pos, len)) return kUnknown;
  int rc = begin_range(kind, file, pos, len, cut_step, old);
  std::vector<ChunkVersion> chunk;
  for (size_t k = 0; k < versions.chunks() && rc == 0; ++k) {
    chunk.assign(versions.v.begin() + versions.start[k],
                 versions.v.begin() + versions.start[k + 1]);
    rc = range_chunk(chunk);
  }
  return rc == 0 ? end_range() : rc;
}

int JournalWriter::begin_range(RangeKind kind, JournalFile file, int64_t pos, int64_t len,
                               uint32_t cut_step, File* old) {
  // Refuses while a write step or another range is still open.
  if (write_left_ >= 0 || chunks_left_ >= 0) return kUnknown;
  char head[kRangeHead] = {};
  head[0] = static_cast<char>(kind);
  head[1] = static_cast<char>(file);
  store<int64_t>(head + 4, pos);
  store<int64_t>(head + 12, len);
  store<uint32_t>(head + 20, cut_step);
  crc_ = 0;
  // From here range_chunk must be called exactly this many times before end_range accepts the
  // range.
  chunks_left_ = chunk_count(pos, len);
  int rc = put(head, sizeof head);
  // A grow has no old bytes; overwrite and cut need `old` to copy them from.
  if (rc == 0 && kind != RangeKind::grow) rc = old ? copy_old(*old, pos, len) : kUnknown;
  return rc;
}

int JournalWriter::range_chunk(const std::vector<ChunkVersion>& versions) {
  // The number of versions is stored in 16 bits.
  if (chunks_left_ <= 0 || versions.size() > UINT16_MAX) return kUnknown;
  --chunks_left_;
  char c[2];
  store<uint16_t>(c, static_cast<uint16_t>(versions.size()));
  int rc = put(c, 2);
  for (size_t i = 0; i < versions.size() && rc == 0; ++i) {
    char e[kVersionBytes];
    store<uint32_t>(e, versions[i].step);
    store<uint64_t>(e + 4, versions[i].digest);
    rc = put(e, sizeof e);
  }
  return rc;
}

int JournalWriter::end_range() {
  if (chunks_left_ != 0) return kUnknown;
  chunks_left_ = -1;
  int rc = end_part();
  // ranges_ is the count the trailer stores and read_trailer checks.
  if (rc == 0) ++ranges_;
  return rc;
}

// Only with a range open, and only in version 3. The flush makes written_ the file offset where
// the gap starts. written_ then skips the room the versions and the range's CRC will need, and
// later parts are written after that gap. For example, 3 chunks with 5 versions reserve 6 + 60 + 4
// = 70 bytes.
int JournalWriter::defer_versions(uint64_t versions, Deferred* d) {
  if (chunks_left_ < 0 || version_ < 3) return kUnknown;
  if (int rc = flush()) return rc;
  d->at = written_;
  d->chunks_left = chunks_left_;
  d->versions_left = versions;
  // Carries the CRC of the range's head and old bytes so that filling continues it. The empty slot
  // keeps this range's place among the part CRCs that the trailer covers.
  d->crc = crc_;
  d->crc_slot = crcs_.size();
  d->buf.clear();
  crcs_.append(4, '\0');  // the range's CRC, once its versions are in
  written_ += 2 * chunks_left_ + static_cast<int64_t>(versions * kVersionBytes) + 4;
  chunks_left_ = -1;
  crc_ = 0;
  // The range counts as written now, though its versions come later.
  ++ranges_;
  return 0;
}

int JournalWriter::flush_deferred(Deferred& d) {
  if (d.buf.empty()) return 0;
  const int64_t k = out_.write_at(d.at, d.buf.data(), d.buf.size());
  if (k < 0) return static_cast<int>(k);
  if (static_cast<size_t>(k) != d.buf.size()) return kDiskFull;
  d.at += k;
  d.buf.clear();
  return 0;
}

int JournalWriter::fill_versions(Deferred& d, const std::vector<ChunkVersion>& versions) {
  // Each chunk is filled once and in order, and the total may not exceed what defer_versions
  // reserved.
  if (d.chunks_left <= 0 || versions.size() > d.versions_left || versions.size() > UINT16_MAX) {
    return kUnknown;
  }
  --d.chunks_left;
  d.versions_left -= versions.size();
  char c[2];
  store<uint16_t>(c, static_cast<uint16_t>(versions.size()));
  d.buf.append(c, 2);
  for (const ChunkVersion& v : versions) {
    char e[kVersionBytes];
    store<uint32_t>(e, v.step);
    store<uint64_t>(e + 4, v.digest);
    d.buf.append(e, sizeof e);
  }
  // Extends the CRC over just the bytes this call appended.
  d.crc = crc_of(d.crc, d.buf.data() + d.buf.size() - (2 + versions.size() * kVersionBytes),
                 2 + versions.size() * kVersionBytes);
  return d.buf.size() >= kPiece ? flush_deferred(d) : 0;
}

int JournalWriter::end_deferred(Deferred& d) {
  // Both counts must be used up so that the reserved gap is filled exactly. The CRC then goes to
  // the gap's end and into the slot saved in crcs_, which finish reads, so this must come before
  // finish.
  if (d.chunks_left != 0 || d.versions_left != 0) return kUnknown;
  char c[4];
  store<uint32_t>(c, d.crc);
  d.buf.append(c, 4);
  crcs_.replace(d.crc_slot, 4, c, 4);
  return flush_deferred(d);
}

int JournalWriter::begin_write(JournalFile file, int64_t pos, int64_t len, bool tail) {
  // Version 3 only, with nothing else open, and a write of at least one byte, as read_step
  // requires.
  if (version_ < 3 || write_left_ >= 0 || chunks_left_ >= 0 || len <= 0) return kUnknown;
  char head[kStepHead] = {};
  head[0] = static_cast<char>(JournalStep::Kind::write);
  head[1] = static_cast<char>(file);
  // The flag byte marks a write of a pack's tail rewrite.
  head[2] = tail ? 1 : 0;
  store<int64_t>(head + 4, pos);
  store<int64_t>(head + 12, len);
  crc_ = 0;
  write_left_ = len;
  return put(head, sizeof head);
}

int JournalWriter::write_bytes(const char* p, size_t n) {
  // write_bytes cannot go past the length begin_write declared, and end_write then needs exactly
  // that many bytes.
  if (write_left_ < static_cast<int64_t>(n)) return kUnknown;
  write_left_ -= static_cast<int64_t>(n);
  return put(p, n);
}

int JournalWriter::end_write() {
  if (write_left_ != 0) return kUnknown;
  write_left_ = -1;
  int rc = end_part();
  // steps_ is what steps_written() reports.
  if (rc == 0) ++steps_;
  return rc;
}

int JournalWriter::length_step(JournalFile file, int64_t length) {
  if (version_ < 3 || write_left_ >= 0 || chunks_left_ >= 0) return kUnknown;
  char head[kStepHead] = {};
  head[0] = static_cast<char>(JournalStep::Kind::length);
  head[1] = static_cast<char>(file);
  // The length goes in the position field and the length field stays 0, as read_step requires of a
  // length step.
  store<int64_t>(head + 4, length);
  crc_ = 0;
  int rc = put(head, sizeof head);
  if (rc == 0) rc = end_part();
  if (rc == 0) ++steps_;
  return rc;
}

// Written straight to the file at kJournalUndoMarkAt, outside every checksum, so the journal stays
// complete; the sync makes the mark durable before anything is undone.
int mark_journal_undoing(File& f) {
  char mark[kMarkBytes];
  store<uint32_t>(mark, kJournalUndoing);
  const int64_t k = f.write_at(kJournalUndoMarkAt, mark, sizeof mark);
  if (k < 0) return static_cast<int>(k);
  if (k != static_cast<int64_t>(sizeof mark)) return kDiskFull;
  return f.sync();
}

int JournalWriter::finish() {
  // No range or write may be open.
  if (write_left_ >= 0 || chunks_left_ >= 0) return kUnknown;
  char t[kTrailerBytes] = {};
  std::memcpy(t, kTrailerMagic, 8);
  store<uint32_t>(t + 8, ranges_);
  // written_ here is the trailer's own offset, which read_trailer compares with the file's length
  // less 24.
  store<int64_t>(t + 12, written_);
  // The trailer's CRC runs over every part's CRC in order, then continues over the trailer's first
  // 20 bytes.
  uint32_t crc = crc_of(0, crcs_.data(), crcs_.size());
  store<uint32_t>(t + 20, crc_of(crc, t, 20));
  buf_.append(t, sizeof t);
  written_ += static_cast<int64_t>(sizeof t);
  return flush();
}

namespace {

// Parses the subjects blob; false when it is malformed.
bool parse_subjects(const std::string& blob, std::vector<JournalSubject>* out) {
  // Each entry needs its 18-byte head and then as many name bytes as its length byte says; a kind
  // outside 1 to 5 is malformed.
  for (size_t at = 0; at < blob.size();) {
    if (blob.size() - at < 18) return false;
    const char* p = blob.data() + at;
    JournalSubject s;
    const auto kind = static_cast<unsigned char>(p[0]);
    if (kind < 1 || kind > 5) return false;
    s.kind = static_cast<JournalSubject::Kind>(kind);
    s.record = fetch<int64_t>(p + 1);
    s.id = fetch<int32_t>(p + 9);
    s.field = fetch<int32_t>(p + 13);
    const size_t n = static_cast<unsigned char>(p[17]);
    if (blob.size() - at - 18 < n) return false;
    s.field_name.assign(p + 18, n);
    out->push_back(std::move(s));
    at += 18 + n;
  }
  return true;
}

class JournalReader {
 public:
  // The input's length stops before the trailer, which read_trailer reads on its own, locating it
  // from j_.size.
  JournalReader(File& f, int64_t length, Journal* out, std::string* why)
      : f_(f), in_(f, length - static_cast<int64_t>(kTrailerBytes)), j_(*out), why_(*why) {}

  // 0 with *whole, or a read's code.
  int run(bool* whole);

 private:
  // 1 for a malformed journal (with why_ set), 0, or a read's code.
  int bad(const char* what) {
    why_ = what;
    return 1;
  }
  int read_header();
  int read_range();
  int read_step();
  int check_steps();
  int read_versions(const JournalRange& r);
  int read_trailer();
  // A read error's negative code passes through; a journal that simply ends inside a part is
  // malformed.
  int cut(int rc) { return rc < 0 ? rc : bad("the journal ends inside a part"); }

  File& f_;
  JournalInput in_;
  Journal& j_;
  std::string& why_;
  std::string crcs_;
};

int JournalReader::read_header() {
  char h[kHeaderBytes];
  // Reads all 92 bytes, CRC included. The running CRC is dropped because the stored one is checked
  // directly over the first 88 bytes.
  if (int rc = in_.read(h, sizeof h)) return cut(rc);
  in_.take_crc();
  j_.version = fetch<uint32_t>(h + 8);
  if (j_.version != kJournalVersion && j_.version != kJournalVersionRollbackOnly) {
    return bad("a journal of another version");
  }
  if (fetch<uint32_t>(h + 12) != kJournalChunk) return bad("a chunk size other than 512");
  if (fetch<uint32_t>(h + 88) != crc_of(0, h, 88)) return bad("the header's checksum is wrong");
  // crcs_ collects each part's stored CRC in file order, for read_trailer to check.
  crcs_.append(h + 88, 4);
  JournalLengths& l = j_.lengths;
  for (int i = 0; i < 2; ++i) {
    l.before[i] = fetch<int64_t>(h + 16 + 32 * i);
    l.after[i] = fetch<int64_t>(h + 24 + 32 * i);
    l.low[i] = fetch<int64_t>(h + 32 + 32 * i);
    l.high[i] = fetch<int64_t>(h + 40 + 32 * i);
  }
  // lengths_sound sets why_ itself, so this returns 1 directly.
  if (!lengths_sound(l, &why_)) return 1;
  j_.steps = fetch<uint32_t>(h + 80);
  if (j_.version >= 3) {
    char mark[kMarkBytes];
    // The mark is read, then its bytes are dropped from the CRC so that the subjects' CRC starts
    // after it.
    if (int rc = in_.read(mark, sizeof mark)) return cut(rc);
    in_.take_crc();  // outside every checksum
    const uint32_t m = fetch<uint32_t>(mark);
    if (m != 0 && m != kJournalUndoing) return bad("an undo mark of no known value");
    j_.undoing = m == kJournalUndoing;
  }
  const uint32_t subjects = fetch<uint32_t>(h + 84);
  // Bounded by what is left before the trailer, so a wrong length cannot make the blob bigger than
  // the file.
  if (subjects > in_.left()) return bad("the subjects reach past the journal's end");
  std::string blob(subjects, '\0');
  if (int rc = in_.read(blob.data(), blob.size())) return cut(rc);
  const uint32_t want = in_.take_crc();
  char c[4];
  if (int rc = in_.read(c, 4)) return cut(rc);
  in_.take_crc();
  if (fetch<uint32_t>(c) != want) return bad("the subjects' checksum is wrong");
  crcs_.append(c, 4);
  if (!parse_subjects(blob, &j_.subjects)) return bad("the subjects are malformed");
  return 0;
}

// Only checks each chunk's version list; the versions themselves are read later through
// VersionReader from versions_at. Every version must name a step below the header's count.
int JournalReader::read_versions(const JournalRange& r) {
  const int64_t chunks = chunk_count(r.pos, r.len);
  for (int64_t k = 0; k < chunks; ++k) {
    char c[2];
    if (int rc = in_.read(c, 2)) return cut(rc);
    const uint16_t n = fetch<uint16_t>(c);
    for (uint16_t i = 0; i < n; ++i) {
      char e[kVersionBytes];
      if (int rc = in_.read(e, sizeof e)) return cut(rc);
      if (fetch<uint32_t>(e) >= j_.steps) return bad("a version of a step the change has not");
    }
  }
  return 0;
}

int JournalReader::read_range() {
  char head[kRangeHead];
  if (int rc = in_.read(head, sizeof head)) return cut(rc);
  JournalRange r{static_cast<RangeKind>(head[0]), static_cast<JournalFile>(head[1]),
                 fetch<int64_t>(head + 4), fetch<int64_t>(head + 12), fetch<uint32_t>(head + 20)};
  // Kind must be 1 to 3, file 0 or 1, and the two spare bytes zero. The || chain reaches
  // range_fits only for a known file, which it uses as an index.
  const bool known = (head[0] >= 1 && head[0] <= 3) && (head[1] == 0 || head[1] == 1);
  if (!known || head[2] != 0 || head[3] != 0 || !range_fits(r, j_.lengths, j_.steps)) {
    return bad("a range outside the file it belongs to");
  }
  // Only the last range of the same file is compared, so ranges of one file must rise without
  // overlap: [0, 512) may be followed by [512, 1024) but not by [256, 768).
  for (auto it = j_.ranges.rbegin(); it != j_.ranges.rend(); ++it) {
    if (it->file != r.file) continue;
    if (it->pos + it->len > r.pos) return bad("ranges out of order");
    break;
  }
  // A grow has no old bytes, and its old_at stays -1.
  const int64_t old_bytes = r.kind == RangeKind::grow ? 0 : r.len;
  if (old_bytes > in_.left()) return bad("a range's old bytes reach past the journal's end");
  if (old_bytes) r.old_at = in_.at();
  if (int rc = in_.skip(old_bytes)) return cut(rc);
  r.versions_at = in_.at();
  if (int rc = read_versions(r)) return rc;
  const uint32_t want = in_.take_crc();
  char c[4];
  if (int rc = in_.read(c, 4)) return cut(rc);
  in_.take_crc();
  if (fetch<uint32_t>(c) != want) return bad("a range's checksum is wrong");
  crcs_.append(c, 4);
  j_.ranges.push_back(r);
  return 0;
}

// run calls this only when the first byte is 4 or 5, so the kind is already known here.
int JournalReader::read_step() {
  char head[kStepHead];
  if (int rc = in_.read(head, sizeof head)) return cut(rc);
  JournalStep s;
  s.kind = static_cast<JournalStep::Kind>(head[0]);
  s.file = static_cast<JournalFile>(head[1]);
  s.tail = head[2] == 1;
  s.pos = fetch<int64_t>(head + 4);
  s.len = fetch<int64_t>(head + 12);
  const bool write = head[0] == static_cast<char>(JournalStep::Kind::write);
  const int i = head[1];
  // Flags may be 0, or 1 on a write only; a step on a file the header calls absent is refused.
  if ((i != 0 && i != 1) || (head[2] != 0 && !(write && head[2] == 1)) || head[3] != 0 ||
      j_.lengths.before[i] < 0) {
    return bad("a step of no known kind or file");
  }
  const JournalLengths& l = j_.lengths;
  if (write) {
    // Within the longest the change makes the file.
    if (s.pos < 0 || s.len <= 0 || s.pos > l.high[i] || s.len > l.high[i] - s.pos) {
      return bad("a step that writes outside its file's lengths");
    }
    if (s.len > in_.left()) return bad("a step's bytes reach past the journal's end");
    s.bytes_at = in_.at();
    if (int rc = in_.skip(s.len)) return cut(rc);
  } else {
    // A length step carries no bytes, and its new length must lie between the shortest and the
    // longest the header names.
    if (s.len != 0 || s.pos < l.low[i] || s.pos > l.high[i]) {
      return bad("a step that gives its file a length the change never gives it");
    }
  }
  const uint32_t want = in_.take_crc();
  char c[4];
  if (int rc = in_.read(c, 4)) return cut(rc);
  in_.take_crc();
  if (fetch<uint32_t>(c) != want) return bad("a step's checksum is wrong");
  crcs_.append(c, 4);
  j_.redo.push_back(s);
  return 0;
}

// The steps against the rest: one for each the header counts; the lengths they give each
// file, from its length before, exactly those the header names; every byte they write inside
// a range of its file; a tail's writes in the order its batches make them; every cut range
// cut by a step that gives its file a length.
int JournalReader::check_steps() {
  // Matching the header's count first also keeps redo[r.cut_step] below in bounds, since
  // range_fits held cut_step under that count. Lengths are then replayed from before: with before
  // 1000, a write of [900, 1200) makes 1200 and a length of 800 makes 800, so after must be 800,
  // low 800 and high 1200.
  if (j_.redo.size() != j_.steps) return bad("steps other than the header counts");
  const JournalLengths& l = j_.lengths;
  for (int i = 0; i < 2; ++i) {
    if (l.before[i] < 0) continue;
    int64_t len = l.before[i], low = len, high = len;
    for (const JournalStep& s : j_.redo) {
      if (static_cast<int>(s.file) != i) continue;
      len = s.kind == JournalStep::Kind::length ? s.pos : std::max(len, s.pos + s.len);
      low = std::min(low, len);
      high = std::max(high, len);
    }
    if (len != l.after[i] || low != l.low[i] || high != l.high[i]) {
      return bad("lengths its steps do not give");
    }
  }
  for (const JournalStep& s : j_.redo) {
    if (s.kind != JournalStep::Kind::write) continue;
    // The ranges of its file from the one holding its first byte on, without a gap.
    int64_t at = s.pos;
    for (const JournalRange& r : j_.ranges) {
      if (r.file != s.file || r.pos + r.len <= at) continue;
      if (r.pos > at) break;
      at = r.pos + r.len;
      if (at >= s.pos + s.len) break;
    }
    if (at < s.pos + s.len) return bad("a step that writes outside the journal's ranges");
  }
  // A pack's tail writes to the table file, each starting at or after the last one's start and
  // ending past its end, as its batches do.
  const JournalStep* last_tail = nullptr;
  for (const JournalStep& s : j_.redo) {
    if (!s.tail) continue;
    if (s.file != JournalFile::table ||
        (last_tail &&
         (s.pos < last_tail->pos || s.pos + s.len <= last_tail->pos + last_tail->len))) {
      return bad("tail writes out of order");
    }
    last_tail = &s;
  }
  for (const JournalRange& r : j_.ranges) {
    if (r.kind != RangeKind::cut) continue;
    // range_fits kept cut_step below the count, and the count equals redo's size.
    const JournalStep& s = j_.redo[r.cut_step];
    // The step must be a length of the same file that cuts at or below the range's start.
    if (s.kind != JournalStep::Kind::length || s.file != r.file || s.pos > r.pos) {
      return bad("a cut range that no step cuts");
    }
  }
  return 0;
}

int JournalReader::read_trailer() {
  char t[kTrailerBytes];
  // Read from the file directly, since in_ stops before the trailer; the stored offset must be
  // exactly where the trailer stands.
  const int64_t at = j_.size - static_cast<int64_t>(kTrailerBytes);
  const int64_t k = f_.read_at(at, t, sizeof t);
  if (k < 0) return static_cast<int>(k);
  if (k != static_cast<int64_t>(kTrailerBytes) || fetch<uint32_t>(t + 8) != j_.ranges.size() ||
      fetch<int64_t>(t + 12) != at ||
      fetch<uint32_t>(t + 20) != crc_of(crc_of(0, crcs_.data(), crcs_.size()), t, 20)) {
    return bad("the trailer does not match the journal");
  }
  return 0;
}

int JournalReader::run(bool* whole) {
  *whole = false;
  int rc = read_header();
  // The ranges, then (version 3) the steps.
  while (rc == 0 && in_.left() > 0) {
    char kind;
    // Peeks at the part's first byte without consuming it or touching the CRC, to tell a step (4
    // or 5, version 3 only) from a range. Once a step has been read, any later range is malformed.
    const int64_t k = f_.read_at(in_.at(), &kind, 1);
    if (k < 0) return static_cast<int>(k);
    if (k == 1 && j_.version >= 3 && (kind == 4 || kind == 5)) {
      rc = read_step();
    } else if (!j_.redo.empty()) {
      rc = bad("a range after the steps");
    } else {
      rc = read_range();
    }
  }
  // Version-2 journals have no steps to check.
  if (rc == 0 && j_.version >= 3) rc = check_steps();
  if (rc == 0) rc = read_trailer();
  // Only a negative code is an error; 1 means malformed and becomes *whole false.
  if (rc < 0) return rc;
  *whole = rc == 0;
  return 0;
}

}  // namespace

int read_journal(File& f, Journal* out, JournalState* state, std::string* why) {
  *out = {};
  why->clear();
  *state = JournalState::cut_off;
  // out->size is set before JournalReader runs, since read_trailer locates the trailer from it.
  const int64_t length = f.length();
  if (length < 0) return static_cast<int>(length);
  out->size = length;
  // An empty file is a journal whose change never began.
  if (length == 0) return 0;
  char magic[8] = {};
  int64_t k = f.read_at(0, magic, sizeof magic);
  if (k < 0) return static_cast<int>(k);
  // A journal cut off inside its magic is still ours.
  const bool ours = k > 0 && std::memcmp(magic, kMagic, static_cast<size_t>(k)) == 0;
  // Ours, and without its trailer: cut off while it was written, before the table changed.
  char t[8] = {};
  // When the file is too short to hold a header and a trailer, t is never read, the comparison
  // below fails, and a journal of ours is taken as cut off.
  if (length >= static_cast<int64_t>(kHeaderBytes + kTrailerBytes)) {
    k = f.read_at(length - static_cast<int64_t>(kTrailerBytes), t, sizeof t);
    if (k < 0) return static_cast<int>(k);
  }
  if (ours && std::memcmp(t, kTrailerMagic, 8) != 0) return 0;
  *state = JournalState::bad;
  if (!ours) {
    *why = "not a journal of this program";
    return 0;
  }
  bool whole = false;
  if (int rc = JournalReader(f, length, out, why).run(&whole)) return rc;
  // A journal that claims to be whole but fails a check is bad, and its ranges are dropped so that
  // none of them is used.
  if (!whole) {
    out->ranges.clear();
    return 0;
  }
  *state = JournalState::complete;
  return 0;
}

int VersionReader::read(void* p, size_t n) {
  // Refills when the requested bytes are not wholly inside the buffer. A refill reads at least 64
  // KiB ahead from at_, or less at the journal's end, and fails only when not even n bytes are
  // there.
  if (at_ < buf_at_ ||
      at_ + static_cast<int64_t>(n) > buf_at_ + static_cast<int64_t>(buf_.size())) {
    buf_.assign(std::max<size_t>(n, kPiece), '\0');
    const int64_t k = f_.read_at(at_, buf_.data(), buf_.size());
    if (k < 0) return static_cast<int>(k);
    buf_.resize(static_cast<size_t>(k));
    buf_at_ = at_;
    if (buf_.size() < n) return kUnknown;
  }
  std::memcpy(p, buf_.data() + (at_ - buf_at_), n);
  at_ += static_cast<int64_t>(n);
  return 0;
}

// Each call consumes one chunk's list, so calls must follow the range's chunks in order from the
// first.
int VersionReader::next(std::vector<ChunkVersion>* out) {
  out->clear();
  char c[2];
  if (int rc = read(c, 2)) return rc;
  const uint16_t n = fetch<uint16_t>(c);
  for (uint16_t i = 0; i < n; ++i) {
    char e[kVersionBytes];
    if (int rc = read(e, sizeof e)) return rc;
    out->push_back({fetch<uint32_t>(e), fetch<uint64_t>(e + 4)});
  }
  return 0;
}

}  // namespace storage
