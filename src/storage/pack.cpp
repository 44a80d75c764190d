// Removing the records marked deleted: the table streamed in batches, each removed record's
// chains freed, the kept records moved down over it.
#include <algorithm>
#include <cstring>

#include "storage/chain.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/table.h"

namespace storage {
namespace {

constexpr int64_t kPackBatchBytes = 163840;

// The state of a pack in progress, and the way back to a sound table when a step fails.
class Packer {
 public:
  Packer(Table& t, int32_t count) : t_(t), count_(count) {}

  // 0, the code of a step that stopped the pack, or the code of the first removed record
  // whose chains could not be freed (the pack went on without removing it).
  int run();

 private:
  int compact();
  // Frees the chains of a removed record; on failure the side file is as it was.
  int free_chains(const unsigned char* rec);
  // Writes the records still only in memory at the write position, then marks every slot
  // up to `stale_end` as an empty deleted record, so no record is lost or doubled and no
  // slot refers to a freed chain. The record count stays as it was.
  void settle(int64_t stale_end, const std::string& pending);
  int write_records(int64_t pos, const std::string& bytes) {
    return write_exact(*t_.file, pos, bytes.data(), bytes.size(), kUnknown);
  }

  Table& t_;
  int32_t count_;
  int64_t read_pos_ = 0;
  int64_t write_pos_ = 0;
  bool removed_ = false;
  int kept_marked_ = 0;  // the code of the first removed record kept for a later pack
};

int Packer::run() {
  read_pos_ = write_pos_ = t_.data_start;
  int rc = compact();
  if (rc != 0) return rc;
  if (!removed_) return kept_marked_;
  int32_t left = static_cast<int32_t>((write_pos_ - t_.data_start) / t_.record_size);
  unsigned char cnt[4], old[4];
  put_i32(cnt, left);
  put_i32(old, count_);
  rc = write_exact(*t_.file, kRecordCountOffset, cnt, 4, kUnknown);
  if (rc == 0) {
    rc = t_.file->truncate(write_pos_);
    if (rc != 0) rc = cause_or(rc, kUnknown);
  }
  if (rc != 0) {
    (void)t_.file->write_at(kRecordCountOffset, old, 4);  // best effort: the old count back
    settle(read_pos_, {});
    return rc;
  }
  return kept_marked_;
}

int Packer::compact() {
  int64_t batch = std::max<int64_t>(1, kPackBatchBytes / t_.record_size);
  int64_t length = t_.file->length();
  if (length < 0) return cause_or(static_cast<int>(length), kUnknown);
  std::string buf;
  for (int64_t done = 0; done < count_;) {
    int64_t n = std::min<int64_t>(batch, count_ - done);
    size_t bytes = static_cast<size_t>(n * t_.record_size);
    int rc = read_pos_ + static_cast<int64_t>(bytes) > length ? kReadRecordFailed : 0;
    if (rc == 0) {
      buf.resize(bytes);
      rc = read_exact(*t_.file, read_pos_, buf.data(), bytes, kReadRecordFailed);
    }
    if (rc != 0) {
      if (removed_) settle(read_pos_, {});
      return cause_or(rc, kReadRecordFailed);
    }
    // A marked record is removed once its chains are freed; one whose chains cannot be
    // freed stays, still marked, where it stood in the order of the records.
    size_t keep = 0;
    for (int64_t i = 0; i < n; ++i) {
      const char* rec = buf.data() + i * t_.record_size;
      const auto* urec = reinterpret_cast<const unsigned char*>(rec);
      if (get_i32(urec) < 0) {
        int freed = free_chains(urec);
        if (freed == 0) {
          removed_ = true;
          continue;
        }
        if (kept_marked_ == 0) kept_marked_ = freed;
      }
      if (keep != static_cast<size_t>(i * t_.record_size)) {
        std::memmove(buf.data() + keep, rec, t_.record_size);
      }
      keep += t_.record_size;
    }
    buf.resize(keep);
    read_pos_ += static_cast<int64_t>(bytes);
    done += n;
    if (removed_ && keep > 0) {
      rc = write_records(write_pos_, buf);
      if (rc != 0) {
        settle(read_pos_, buf);
        return cause_or(rc, kUnknown);
      }
    }
    write_pos_ += keep;
  }
  return 0;
}

int Packer::free_chains(const unsigned char* rec) {
  SideChange change(t_);
  int rc = 0;
  for (const FieldDescriptor& f : t_.fields) {
    if (!is_chain_type(f.type)) continue;
    int32_t ref = get_i32(rec + f.offset);
    if (ref == 0) continue;
    rc = t_.side ? change.free_chain(ref) : kSideFileAccess;
    if (rc != 0) break;
  }
  if (rc == 0) rc = change.finish();
  if (rc != 0) change.roll_back();
  return rc;
}

void Packer::settle(int64_t stale_end, const std::string& pending) {
  int64_t pos = write_pos_;
  if (!pending.empty()) {
    (void)write_records(pos, pending);  // best effort, like every write of a failed pack
    pos += pending.size();
  }
  std::string empty(static_cast<size_t>(std::min<int64_t>(kPackBatchBytes, stale_end - pos) /
                                        t_.record_size * t_.record_size),
                    '\0');
  if (empty.empty() && pos < stale_end) empty.assign(t_.record_size, '\0');
  for (size_t at = 0; at < empty.size(); at += t_.record_size) {
    put_i32(reinterpret_cast<unsigned char*>(empty.data() + at), -1);
  }
  while (pos < stale_end) {
    size_t n = static_cast<size_t>(std::min<int64_t>(empty.size(), stale_end - pos));
    (void)write_exact(*t_.file, pos, empty.data(), n, kUnknown);
    pos += n;
  }
}

}  // namespace

bool Database::pack_table() {
  error_ = 0;
  Table* tp = current();
  if (!tp) return fail(kNoCurrentTable);
  Table& t = *tp;
  ScopedTableLock table_lock(*t.locks);
  if (table_lock.rc() != 0) return fail(table_lock.rc());
  unsigned char cnt[4];
  int rc = read_exact(*t.file, kRecordCountOffset, cnt, 4, kRecordCountFailed);
  if (rc != 0) return fail(cause_or(rc, kRecordCountFailed));
  t.current = 0;
  int32_t count = get_i32(cnt);
  if (count <= 0) return true;
  Packer packer(t, count);
  rc = packer.run();
  if (rc != 0) return fail(rc);
  return true;
}

}  // namespace storage
