/*
 * Writes and reads back the rollback journal. JournalWriter lays down the header, then one range
 * per overwrite, cut or grow, each closed by a CRC of its own bytes, then a trailer whose CRC
 * covers the header's and every range's CRC. Output collects in a buffer flushed in 64 KiB pieces,
 * so `written_` always gives the next byte's journal offset. ChunkDigests and digests_of give the
 * per-chunk digests that ranges carry. read_journal walks the same layout, checks each range
 * against the header's lengths and its CRC, and keeps the ranges only when the trailer proves the
 * journal complete.
 */
#include "storage/journal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "storage/error.h"
#include "storage/md5.h"

namespace storage {
namespace {

constexpr char kMagic[8] = {'E', 'D', 'B', '-', 'J', 'R', 'N', 'L'};
constexpr char kTrailerMagic[8] = {'E', 'D', 'B', '-', 'D', 'O', 'N', 'E'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 52;
constexpr size_t kRangeHead = 20;
constexpr size_t kTrailerBytes = 24;
// Size of the write buffer's flush point and of the stack buffers used for copying and skipping.
constexpr size_t kPiece = 65536;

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

int64_t chunk_count(int64_t pos, int64_t len) {
  // The number of 512-byte spans the range touches; for pos 500 and len 30 it gives 529/512 -
  // 500/512 + 1 = 2, for [500, 512) and [512, 530).
  return (pos + len - 1) / kJournalChunk - pos / kJournalChunk + 1;
}

// Calls `each(chunk_pos, chunk_len)` for every chunk of [pos, pos + len).
template <typename Fn>
void for_each_chunk(int64_t pos, int64_t len, Fn each) {
  for (int64_t at = pos; at < pos + len;) {
    // Each step ends at the next multiple of 512 or at the range's end, whichever comes first.
    const int64_t end = std::min(pos + len, (at / kJournalChunk + 1) * kJournalChunk);
    each(at, end - at);
    at = end;
  }
}

// Reads the journal front to back, keeping the CRC of what it read.
class JournalInput {
 public:
  JournalInput(File& f, int64_t length) : f_(f), length_(length) {}
  int64_t at() const { return at_; }
  int64_t left() const { return length_ - at_; }
  // 0, 1 when the journal ends first, or a read's code.
  int read(void* p, size_t n) {
    // Checked before reading, so nothing is ever read past the limit (the trailer's place), and
    // such a range counts as cut off.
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
    char buf[kPiece];
    while (n > 0) {
      const size_t k = static_cast<size_t>(std::min<int64_t>(n, sizeof buf));
      if (int rc = read(buf, k)) return rc;
      n -= static_cast<int64_t>(k);
    }
    return 0;
  }
  // Hands back the CRC so far and restarts it at zero, which makes each range's CRC start fresh.
  uint32_t take_crc() { return std::exchange(crc_, 0); }

 private:
  File& f_;
  int64_t length_;
  int64_t at_ = 0;
  uint32_t crc_ = 0;
};

// Whether a range's place fits the lengths the header gives its file.
bool range_fits(const JournalRange& r, const JournalLengths& l) {
  const int i = static_cast<int>(r.file);
  const int64_t before = l.before[i], after = l.after[i];
  // The last test keeps pos + len from overflowing in the checks below.
  if (before < 0 || after < 0 || r.pos < 0 || r.len <= 0 || r.pos > INT64_MAX - r.len) {
    return false;
  }
  switch (r.kind) {
    case RangeKind::overwrite:
      // Overwritten bytes must exist both before and after the change; a cut must cover exactly
      // the tail from the new length to the old one (before 1000, after 600: pos 600, len 400),
      // and a grow the reverse.
      return r.pos + r.len <= std::min(before, after);
    case RangeKind::cut:
      return r.pos == after && r.pos + r.len == before;
    case RangeKind::grow:
      return r.pos == before && r.pos + r.len == after;
  }
  return false;
}

}  // namespace

uint64_t chunk_digest(const char* p, size_t n) {
  auto d = md5(std::string_view(p, n));
  uint64_t v;
  // The first 8 bytes of the MD5, taken in host byte order.
  std::memcpy(&v, d.data(), sizeof v);
  return v;
}

void ChunkDigests::feed(const char* p, size_t n) {
  while (n > 0) {
    // `at_` is the current chunk's start and `chunk_` holds its bytes so far; with `at_` 500 and
    // nothing held, room is 12, after which chunks start on multiples of 512.
    const int64_t room =
        kJournalChunk - (at_ % kJournalChunk) - static_cast<int64_t>(chunk_.size());
    const size_t k = std::min(n, static_cast<size_t>(room));
    chunk_.append(p, k);
    p += k;
    n -= k;
    // A chunk that is now full gets its digest and the next one begins at its end.
    if (static_cast<int64_t>(k) == room) {
      digests_.push_back(chunk_digest(chunk_.data(), chunk_.size()));
      at_ += static_cast<int64_t>(chunk_.size());
      chunk_.clear();
    }
  }
}

std::vector<uint64_t> ChunkDigests::finish() {
  // A last partial chunk still gets a digest; the digests are moved out, so the object is spent
  // after this.
  if (!chunk_.empty()) {
    digests_.push_back(chunk_digest(chunk_.data(), chunk_.size()));
    at_ += static_cast<int64_t>(chunk_.size());
    chunk_.clear();
  }
  return std::move(digests_);
}

int JournalWriter::put(const void* p, size_t n) {
  // Every byte passed through here enters the current range's CRC before it is buffered.
  crc_ = crc_of(crc_, p, n);
  buf_.append(static_cast<const char*>(p), n);
  written_ += static_cast<int64_t>(n);
  return buf_.size() >= kPiece ? flush() : 0;
}

int JournalWriter::flush() {
  if (buf_.empty()) return 0;
  // `written_` already counts the buffered bytes, so the buffer belongs at `written_` minus its
  // size.
  const int64_t at = written_ - static_cast<int64_t>(buf_.size());
  const int64_t k = out_.write_at(at, buf_.data(), buf_.size());
  if (k < 0) return static_cast<int>(k);
  if (static_cast<size_t>(k) != buf_.size()) return kDiskFull;
  buf_.clear();
  return 0;
}

int JournalWriter::header(const JournalLengths& l) {
  char h[kHeaderBytes] = {};
  std::memcpy(h, kMagic, 8);
  store<uint32_t>(h + 8, kVersion);
  store<uint32_t>(h + 12, static_cast<uint32_t>(kJournalChunk));
  store<int64_t>(h + 16, l.before[0]);
  store<int64_t>(h + 24, l.after[0]);
  store<int64_t>(h + 32, l.before[1]);
  store<int64_t>(h + 40, l.after[1]);
  // The header's CRC covers its first 48 bytes; it also opens `crcs_`, which the trailer's CRC is
  // built over.
  store<uint32_t>(h + 48, crc_of(0, h, 48));
  crc_ = 0;
  if (int rc = put(h, sizeof h)) return rc;
  crcs_.append(h + 48, 4);
  return 0;
}

int JournalWriter::begin_range(RangeKind kind, JournalFile file, int64_t pos, int64_t len) {
  char head[kRangeHead] = {};
  head[0] = static_cast<char>(kind);
  head[1] = static_cast<char>(file);
  // Bytes 2 and 3 stay zero, which read_journal demands.
  store<int64_t>(head + 4, pos);
  store<int64_t>(head + 12, len);
  crc_ = 0;
  return put(head, sizeof head);
}

int JournalWriter::copy_old(File& old, int64_t pos, int64_t len) {
  char piece[kPiece];
  for (int64_t at = pos; at < pos + len;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(sizeof piece, pos + len - at));
    const int64_t k = old.read_at(at, piece, n);
    if (k < 0) return static_cast<int>(k);
    // A short read here means the file holds fewer bytes than the range claims.
    if (static_cast<size_t>(k) != n) return kUnknown;  // the file is shorter than it said
    if (int rc = put(piece, n)) return rc;
    at += static_cast<int64_t>(n);
  }
  return 0;
}

int JournalWriter::put_digests(const std::vector<uint64_t>& digests) {
  for (uint64_t d : digests) {
    if (int rc = put(&d, sizeof d)) return rc;
  }
  return 0;
}

int JournalWriter::end_range() {
  char c[4];
  store<uint32_t>(c, crc_);
  crcs_.append(c, 4);
  ++ranges_;
  crc_ = 0;
  // The CRC bytes go around put so that they do not enter any range's CRC.
  buf_.append(c, 4);
  written_ += 4;
  return buf_.size() >= kPiece ? flush() : 0;
}

namespace {

std::vector<uint64_t> digests_of(int64_t pos, int64_t len, const NewBytes& fresh) {
  std::vector<uint64_t> out;
  out.reserve(static_cast<size_t>(chunk_count(pos, len)));
  // A chunk never exceeds 512 bytes, so one stack buffer serves every chunk.
  char chunk[kJournalChunk];
  for_each_chunk(pos, len, [&](int64_t at, int64_t n) {
    fresh(at, chunk, static_cast<size_t>(n));
    out.push_back(chunk_digest(chunk, static_cast<size_t>(n)));
  });
  return out;
}

}  // namespace

int JournalWriter::overwrite(JournalFile file, int64_t pos, int64_t len, File& old,
                             const NewBytes& fresh) {
  return overwrite(file, pos, len, old, digests_of(pos, len, fresh));
}

int JournalWriter::overwrite(JournalFile file, int64_t pos, int64_t len, File& old,
                             const std::vector<uint64_t>& digests) {
  // The digests must match the range's chunk count, or nothing is written and kUnknown comes back.
  if (static_cast<int64_t>(digests.size()) != chunk_count(pos, len)) return kUnknown;
  int rc = begin_range(RangeKind::overwrite, file, pos, len);
  if (rc == 0) rc = copy_old(old, pos, len);
  if (rc == 0) rc = put_digests(digests);
  return rc == 0 ? end_range() : rc;
}

int JournalWriter::cut(JournalFile file, int64_t pos, int64_t len, File& old) {
  int rc = begin_range(RangeKind::cut, file, pos, len);
  if (rc == 0) rc = copy_old(old, pos, len);
  return rc == 0 ? end_range() : rc;
}

int JournalWriter::grow(JournalFile file, int64_t pos, int64_t len, const NewBytes& fresh) {
  int rc = begin_range(RangeKind::grow, file, pos, len);
  if (rc == 0) rc = put_digests(digests_of(pos, len, fresh));
  return rc == 0 ? end_range() : rc;
}

int JournalWriter::finish() {
  char t[kTrailerBytes] = {};
  std::memcpy(t, kTrailerMagic, 8);
  store<uint32_t>(t + 8, ranges_);
  // The trailer's own offset: everything written before it, buffered bytes included.
  store<int64_t>(t + 12, written_);
  // The CRC of every stored CRC, carried on over the trailer's first 20 bytes.
  uint32_t crc = crc_of(0, crcs_.data(), crcs_.size());
  store<uint32_t>(t + 20, crc_of(crc, t, 20));
  buf_.append(t, sizeof t);
  written_ += static_cast<int64_t>(sizeof t);
  return flush();
}

int read_journal(File& f, Journal* out, bool* complete) {
  *complete = false;
  out->ranges.clear();
  const int64_t length = f.length();
  if (length < 0) return static_cast<int>(length);
  // Too short to hold a header and a trailer: cut off, not an error.
  if (length < static_cast<int64_t>(kHeaderBytes + kTrailerBytes)) return 0;
  // Ranges are read only up to where the trailer must start.
  JournalInput in(f, length - static_cast<int64_t>(kTrailerBytes));
  char h[kHeaderBytes];
  // A positive code means the journal ended early, reported as 0 with `*complete` false; negative
  // codes are real read failures.
  if (int rc = in.read(h, sizeof h)) return rc < 0 ? rc : 0;
  // The header has its own CRC field, so the CRC gathered while reading it is dropped.
  in.take_crc();
  if (std::memcmp(h, kMagic, 8) != 0 || fetch<uint32_t>(h + 8) != kVersion ||
      fetch<uint32_t>(h + 12) != kJournalChunk || fetch<uint32_t>(h + 48) != crc_of(0, h, 48)) {
    return 0;
  }
  JournalLengths& l = out->lengths;
  l.before[0] = fetch<int64_t>(h + 16);
  l.after[0] = fetch<int64_t>(h + 24);
  l.before[1] = fetch<int64_t>(h + 32);
  l.after[1] = fetch<int64_t>(h + 40);
  std::string crcs(h + 48, 4);
  // Ranges up to the place the trailer must take.
  while (in.left() > 0) {
    char head[kRangeHead];
    if (int rc = in.read(head, sizeof head)) return rc < 0 ? rc : 0;
    JournalRange r{static_cast<RangeKind>(head[0]), static_cast<JournalFile>(head[1]),
                   fetch<int64_t>(head + 4), fetch<int64_t>(head + 12)};
    // Kind and file are checked on the raw bytes, since the casts above accept any value.
    const bool known = (head[0] >= 1 && head[0] <= 3) && (head[1] == 0 || head[1] == 1);
    if (!known || head[2] != 0 || head[3] != 0 || !range_fits(r, l)) return 0;
    const int64_t old_bytes = r.kind == RangeKind::grow ? 0 : r.len;
    const int64_t digests = r.kind == RangeKind::cut ? 0 : chunk_count(r.pos, r.len) * 8;
    // The old bytes, the digests and the 4 CRC bytes must all fit before the trailer.
    if (old_bytes > in.left() || digests + 4 > in.left() - old_bytes) return 0;
    // Offsets recorded before skipping, so rollback can later read the old bytes and digests from
    // the journal.
    if (old_bytes) r.old_at = in.at();
    if (digests) r.digests_at = in.at() + old_bytes;
    if (int rc = in.skip(old_bytes + digests)) return rc < 0 ? rc : 0;
    // The CRC of the range's head, old bytes and digests, to match against the stored one.
    const uint32_t want = in.take_crc();
    char c[4];
    if (int rc = in.read(c, 4)) return rc < 0 ? rc : 0;
    // The CRC bytes themselves must not enter the next range's CRC.
    in.take_crc();
    if (fetch<uint32_t>(c) != want) return 0;
    crcs.append(c, 4);
    out->ranges.push_back(r);
  }
  char t[kTrailerBytes];
  // The trailer is read straight from the file, as it lies outside JournalInput's limit.
  const int64_t k = f.read_at(length - static_cast<int64_t>(kTrailerBytes), t, sizeof t);
  if (k < 0) return static_cast<int>(k);
  // The count, the offset (the journal must end exactly after the trailer) and the CRC over all
  // ranges' CRCs must agree.
  if (k != static_cast<int64_t>(kTrailerBytes) || std::memcmp(t, kTrailerMagic, 8) != 0 ||
      fetch<uint32_t>(t + 8) != out->ranges.size() ||
      fetch<int64_t>(t + 12) != length - static_cast<int64_t>(kTrailerBytes) ||
      fetch<uint32_t>(t + 20) != crc_of(crc_of(0, crcs.data(), crcs.size()), t, 20)) {
    // An unsound trailer leaves no ranges, so a torn journal is never acted on.
    out->ranges.clear();
    return 0;
  }
  *complete = true;
  return 0;
}

}  // namespace storage
