// Removing the records marked deleted: each removed record's chains freed, the kept records
// moved down over it, streamed in batches. It runs as one Change (storage/commit/change.h): the
// records are read and the chains freed first, and the table's tail, from the first removed
// record on, is rewritten only when the change commits, so its journal holds that tail
// streamed from the file rather than the whole table in memory (and nothing may follow a pack
// in a caller's open change). The tail is made once: journaled, its writes go into the journal
// as they are made, and the commit copies them from there.
//
// Each batch is one write from where its first record goes to where the batch was read: the
// records moved down, then husks (marked deleted, without chains, each with a removed record's
// id) where records stood, so no chain and no id is ever named by two records, whenever the
// writes stop. A batch holds at least as many records as were removed before it, so those
// writes add up to at most twice the tail, and the memory a pack holds to about twice the
// records it removes (write_tail).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "storage/commit/change.h"
#include "storage/commit/commit_plan.h"
#include "storage/database.h"
#include "storage/database/open_change.h"
#include "storage/error.h"
#include "storage/format/chain.h"
#include "storage/format/table.h"
#include "storage/recovery.h"

namespace storage {
namespace {

constexpr int64_t kPackBatchBytes = 163840;
// A batch is read and deciphered in pieces of about this many bytes (at least one record).
constexpr int64_t kPackPieceBytes = 262144;

// Shared with the change, which runs the tail's rewrite when it commits, perhaps after the
// pack's call has returned (a caller's open change).
class Packer : public std::enable_shared_from_this<Packer> {
 public:
  Packer(Table& t, int32_t count, Change& change)
      : t_(t),
        count_(count),
        change_(change),
        batch_(std::max<int64_t>(1, kPackBatchBytes / t.record_size)) {}

  // 0 with the pack's writes held in the change, or the code of a step that stopped it.
  int run();
  // The code of the first removed record whose chains could not be freed, or 0 (the pack went
  // on: without the record when another program held a lock there, removing it and leaving
  // its blocks to edb repair when its chain is broken).
  int failed() const { return failed_; }

 private:
  int find_removals();
  // Frees the chains of a marked record; on failure nothing of it is kept, and *broken says
  // whether a chain is broken in itself.
  int free_chains(const unsigned char* rec, bool* broken);
  // The kept records from the first removed one on, read in batches from the file as it
  // stands and written down, enciphered, through `out`.
  int write_tail(File& out);
  // Where each of write_tail's writes goes: the batches depend only on the records removed.
  std::vector<TailRewrite::Write> schedule() const;
  // Records in the batch read at `index`, when the write goes to `write_pos`: at least as many
  // as were removed before it.
  int64_t batch_at(int64_t index, int64_t write_pos) const {
    const int64_t gap = record_at(index) - write_pos;
    return std::min<int64_t>(std::max(batch_, gap / t_.record_size), count_ - index);
  }
  int64_t record_at(int64_t index) const { return t_.data_start + index * t_.record_size; }

  Table& t_;
  int32_t count_;
  Change& change_;
  int64_t batch_;                     // records per batch
  std::vector<int64_t> removed_;      // indices, in order
  std::vector<int32_t> removed_ids_;  // their ids, as read
  int failed_ = 0;                    // the code of the first removed record whose chains stayed
};

int Packer::run() {
  int rc = find_removals();
  if (rc != 0) return rc;
  if (!removed_.empty()) {
    const int64_t kept = count_ - static_cast<int64_t>(removed_.size());
    unsigned char cnt[4];
    put_i32(cnt, static_cast<int32_t>(kept));
    rc = write_exact(*t_.file, kRecordCountOffset, cnt, 4, kUnknown);
    if (rc != 0) return cause_or(rc, kUnknown);
    change_.rewrite_table_tail(
        record_at(removed_.front()), record_at(kept), schedule(),
        [self = shared_from_this()](File& out) { return self->write_tail(out); });
    JournalSubject s;
    s.kind = JournalSubject::Kind::pack;
    change_.add_subject(s);
  }
  return 0;
}

int Packer::find_removals() {
  const int64_t length = t_.file->length();
  if (length < 0) return cause_or(static_cast<int>(length), kUnknown);
  std::string buf;
  for (int64_t done = 0; done < count_;) {
    const int64_t n = std::min<int64_t>(batch_, count_ - done);
    const size_t bytes = static_cast<size_t>(n * t_.record_size);
    if (record_at(done) + static_cast<int64_t>(bytes) > length) return kReadRecordFailed;
    buf.resize(bytes);
    int rc = read_exact(*t_.file, record_at(done), buf.data(), bytes, kReadRecordFailed);
    if (rc != 0) return cause_or(rc, kReadRecordFailed);
    // A marked record is removed once its chains are freed; one whose chains cannot be
    // freed stays, still marked, where it stands in the order of the records.
    for (int64_t i = 0; i < n; ++i) {
      const auto* rec = reinterpret_cast<const unsigned char*>(buf.data() + i * t_.record_size);
      if (get_i32(rec) >= 0) continue;
      bool broken = false;
      const int freed = free_chains(rec, &broken);
      // A broken chain cannot be freed now or later: the record goes, its blocks leak.
      if (freed == 0 || broken) {
        removed_.push_back(done + i);
        removed_ids_.push_back(get_i32(rec));
      }
      if (freed != 0 && failed_ == 0) failed_ = freed;
    }
    done += n;
  }
  return 0;
}

int Packer::free_chains(const unsigned char* rec, bool* broken) {
  const Change::Mark mark = change_.mark();
  SideChange side(t_);
  int rc = 0;
  for (const FieldDescriptor& f : t_.fields) {
    if (!is_chain_type(f.type)) continue;
    int32_t ref = get_i32(rec + f.offset);
    if (ref == 0) continue;
    rc = t_.side ? side.free_chain(ref) : kSideFileAccess;
    if (rc != 0) break;
  }
  if (rc == 0) rc = side.finish();
  if (rc != 0) change_.rewind(mark);
  *broken = rc != 0 && side.met_broken_chain();
  return rc;
}

std::vector<TailRewrite::Write> Packer::schedule() const {
  std::vector<TailRewrite::Write> writes;
  int64_t index = removed_.front();
  int64_t write_pos = record_at(index);
  size_t next_removed = 0;
  while (index < count_) {
    const int64_t n = batch_at(index, write_pos);
    writes.push_back({write_pos, record_at(index + n) - write_pos});
    int64_t kept = n;
    for (; next_removed < removed_.size() && removed_[next_removed] < index + n; ++next_removed) {
      --kept;
    }
    write_pos += kept * t_.record_size;
    index += n;
  }
  return writes;
}

// dst ^= src, a word at a time.
void xor_into(char* dst, const char* src, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t a, b;
    std::memcpy(&a, dst + k, 8);
    std::memcpy(&b, src + k, 8);
    a ^= b;
    std::memcpy(dst + k, &a, 8);
  }
  for (; k < n; ++k) dst[k] ^= src[k];
}

int Packer::write_tail(File& out) {
  int64_t index = removed_.front();
  int64_t write_pos = record_at(index);
  size_t next_removed = 0;
  const int64_t rs = t_.record_size;
  // `span` runs from where the batch's first record goes to where the batch was read, and
  // holds the key stream of those bytes: the part before the batch is the previous write's
  // husks, whose key stream that write left; the batch's own part comes from deciphering it.
  // So every byte is enciphered by a XOR, and each byte's key stream is made once, to read it.
  // The batch is read and deciphered a piece at a time: a kept record only moves down, onto
  // key stream already there.
  const int64_t piece_records = std::max<int64_t>(1, kPackPieceBytes / rs);
  std::string span, plain;
  // Room for the longest write at once: growing it step by step would hold two copies.
  int64_t longest = 0;
  for (const TailRewrite::Write& w : schedule()) longest = std::max(longest, w.len);
  span.reserve(static_cast<size_t>(longest));
  while (index < count_) {
    const int64_t gap = record_at(index) - write_pos;
    const int64_t n = batch_at(index, write_pos);
    span.resize(static_cast<size_t>(gap + n * rs));
    int64_t keep = 0;
    for (int64_t i = 0; i < n;) {
      const int64_t m = std::min(piece_records, n - i);
      const size_t bytes = static_cast<size_t>(m * rs);
      char* raw = span.data() + gap + i * rs;
      int rc = read_exact(*t_.table_pending, record_at(index + i), raw, bytes, kReadRecordFailed);
      if (rc != 0) return rc;
      plain.assign(raw, bytes);
      t_.file->transform(record_at(index + i), plain.data(), bytes);
      xor_into(raw, plain.data(), bytes);
      // The kept records, enciphered at their new place.
      for (int64_t j = 0; j < m; ++j) {
        if (next_removed < removed_.size() && removed_[next_removed] == index + i + j) {
          ++next_removed;
          continue;
        }
        xor_into(span.data() + keep, plain.data() + j * rs, static_cast<size_t>(rs));
        keep += rs;
      }
      i += m;
    }
    // The husks stand where as many records stood as were removed so far, and each takes the
    // id of one of those: a moved record's own id stays its alone. Their bodies are 0 bytes,
    // so only their ids change the key stream there.
    const auto mark_husks = [&] {
      if (rs < 4) return;
      size_t husk = 0;
      for (int64_t at = keep; at < static_cast<int64_t>(span.size()); at += rs, ++husk) {
        const int32_t was = husk < next_removed ? removed_ids_[husk] : -1;
        unsigned char id[4];
        put_i32(id, was > 0 ? -was : (was == 0 ? -1 : was));
        xor_into(span.data() + at, reinterpret_cast<const char*>(id), 4);
      }
    };
    mark_husks();
    if (int rc = write_exact(out, write_pos, span.data(), span.size(), kUnknown)) return rc;
    // The husks' key stream is the start of the next span.
    mark_husks();
    span.erase(0, static_cast<size_t>(keep));
    write_pos += keep;
    index += n;
  }
  return 0;
}

}  // namespace

bool Database::pack_table() {
  return in_open_change([&] { return pack_current(); });
}

bool Database::pack_current() {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  Change* joined = joined_change(t);
  int rc = joined ? 0 : settle_journal(t);
  if (rc != 0) return fail(rc);
  ScopedTableLock table_lock(*t.locks);
  if (table_lock.rc() != 0) return fail(table_lock.rc());
  unsigned char cnt[4];
  rc = read_exact(*t.file, kRecordCountOffset, cnt, 4, kRecordCountFailed);
  if (rc != 0) return fail(cause_or(rc, kRecordCountFailed));
  t.current = 0;
  int32_t count = get_i32(cnt);
  if (count <= 0) return true;
  OperationChange change(t, joined);
  auto packer = std::make_shared<Packer>(t, count, *change);
  if ((rc = packer->run()) != 0) return fail(rc);
  if ((rc = change.commit()) != 0) return fail(cause_or(rc, kUnknown));
  // The tail is rewritten when the change commits, from the table as it then stands.
  if (change.joined()) change_->packed = true;
  return packer->failed() == 0 || fail(packer->failed());
}

}  // namespace storage
