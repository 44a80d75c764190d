#include "storage/database/table_open.h"

#include <cstring>

#include "storage/cipher.h"
#include "storage/commit/change.h"
#include "storage/commit/rollback.h"
#include "storage/database/side_repair.h"
#include "storage/error.h"
#include "storage/filename.h"
#include "storage/headers.h"
#include "storage/recovery.h"

namespace storage {
namespace {

// The code of the first finding, or `fallback` when there is none.
int first_code(const Findings& findings, int fallback) {
  return findings.empty() ? fallback : findings.front().code;
}

// A read of the table's own bytes: short means the file is no table, any other failure is
// an unexpected failure of the open.
int read_table_bytes(File& f, int64_t pos, void* buf, size_t len) {
  int rc = read_exact(f, pos, buf, len, kNotDatabase);
  return rc == 0 || rc == kNotDatabase ? rc : kOpenFailed;
}

class TableOpen {
 public:
  TableOpen(FileSystem& fs, const std::string& path, std::string_view password,
            const OpenOptions& options, std::vector<Notice>* notices)
      : fs_(fs),
        path_(path),
        password_(password),
        options_(options),
        notices_(notices),
        mode_(options.read_only ? OpenMode::read_only : OpenMode::read_write) {}

  int run(std::unique_ptr<Table>* out);

 private:
  int open_file();
  int settle_journal();
  int view_journal(const std::string& journal, File* side);
  int read_header();
  int read_fields();
  int repair_length();
  int parse_fields();
  int open_side();
  int check_side();
  int repair_side_file();

  FileSystem& fs_;
  const std::string& path_;
  std::string_view password_;
  const OpenOptions& options_;
  std::vector<Notice>* notices_;
  OpenMode mode_;
  std::unique_ptr<Table> t_ = std::make_unique<Table>();
  int64_t length_ = 0;
  TableHeader header_;
  int32_t field_count_ = 0;
  std::string raw_fields_;
  bool has_chain_ = false;
  RecoveredView view_;  // a read-only open's view of a change a crash cut off part-way
};

int TableOpen::run(std::unique_ptr<Table>* out) {
  int rc = open_file();
  if (rc != 0) return rc;
  // The table lock keeps a writer out while the header and fields are checked.
  {
    ScopedTableLock validating(*t_->locks);
    rc = validating.rc();
    // The password first: a wrong one writes nothing, not even a rollback.
    if (rc == 0) rc = read_header();
    if (rc == 0) rc = settle_journal();
    if (rc == 0) rc = read_header();
    if (rc == 0) rc = read_fields();
    if (rc == 0) rc = repair_length();
    if (rc == 0) rc = parse_fields();
    if (rc == 0 && has_chain_) rc = open_side();
  }
  if (rc != 0) return rc;
  *out = std::move(t_);
  return 0;
}

int TableOpen::open_file() {
  std::unique_ptr<File> raw;
  int rc = Locks::with_retry(fs_, [&] { return fs_.open(path_, mode_, options_.share, &raw); });
  if (rc != 0) return cause_or(rc, kOpenFailed);
  auto pending = std::make_unique<PendingFile>(std::move(raw));
  t_->table_pending = pending.get();
  t_->file = std::make_unique<EncipheredFile>(std::move(pending), password_, kCipherStart);
  t_->fs = &fs_;
  t_->journal_path = journal_file_path(path_);
  t_->journaled = options_.rollback_journal;
  t_->notices = notices_;
  // Skipping the table file's locks is safe only when no other open of it can exist: the
  // mode must deny reading and the file layer must really hold that denial (a read-only open
  // on Linux cannot deny anything).
  bool denies_reading =
      options_.share == ShareMode::deny_read || options_.share == ShareMode::exclusive;
  t_->share_flag = denies_reading && t_->file->keeps_others_out();
  t_->locks = std::make_unique<Locks>(fs_, t_->file.get(), t_->share_flag);
  t_->full_path = path_;
  t_->title = file_title(path_);
  t_->alias = options_.alias;
  return 0;
}

// A journal met here, under the table lock, is one a crash cut off: a change that is still
// committing holds some byte of the table. A read-write open deals with it before it reads
// the records; a read-only one cannot write, and reads the table as that would leave it
// (finished, or put back), or as it stands.
int TableOpen::settle_journal() {
  const std::string journal = find_journal(fs_, path_);
  if (journal.empty()) return 0;
  std::unique_ptr<File> side;
  const std::string spath = fs_.find_ignoring_case(side_file_path(path_));
  if (!spath.empty()) {
    int rc = Locks::with_retry(fs_, [&] { return fs_.open(spath, mode_, options_.share, &side); });
    if (rc != 0) return kSideFileUnreadable;
    rc = Locks::with_retry(fs_, [&] { return side->lock(0, Locks::kWholeFile); });
    if (rc != 0) return rc;
  }
  if (options_.read_only) return view_journal(journal, side.get());
  RollbackReport report;
  const TableFiles files{path_, journal, &t_->table_pending->inner(), side.get()};
  int rc = roll_back(fs_, files, JournalAction::recover, &report);
  if (rc == 0 && notices_) add_notices(path_, report, notices_);
  // A journal that can neither be removed nor moved stays; changes go on without one.
  if (rc == 0 && report.journal != RollbackReport::Journal::none && !report.removed &&
      report.set_aside.empty()) {
    t_->journal_stuck = true;
  }
  // Closing the side file releases its lock.
  return rc;
}

int TableOpen::view_journal(const std::string& journal, File* side) {
  RollbackReport report;
  const TableFiles files{path_, journal, &t_->table_pending->inner(), side};
  int rc = view_recovered(fs_, files, &report, &view_);
  if (rc != 0) return rc;
  if (view_.active()) {
    t_->table_pending->wrap_inner(
        [&](std::unique_ptr<File> raw) { return view_.wrap(0, std::move(raw)); });
    if (notices_) {
      Notice n;
      n.kind = view_.finished ? Notice::Kind::shown_finished : Notice::Kind::shown_before_change;
      n.table = path_;
      n.journal = journal;
      n.text = view_.finished
                   ? "a change cut off by a crash is on disk part-way; opened read-only, the "
                     "table is shown as the whole change leaves it (a read-write open finishes "
                     "it)"
                   : "a change cut off by a crash is on disk part-way; opened read-only, the "
                     "table is shown as it was before it (a read-write open puts it back)";
      notices_->push_back(std::move(n));
    }
    return 0;
  }
  // Not obeyed: the table as it stands, with a warning.
  if (notices_) add_notices(path_, report, notices_);
  return 0;
}

int TableOpen::read_header() {
  length_ = t_->file->length();
  if (length_ < 0) return kOpenFailed;
  int rc = read_table_bytes(*t_->file, 0, t_->header, kHeaderSize);
  if (rc != 0) return rc;
  Findings findings;
  parse_table_header(t_->header, password_, &header_, &findings);
  return first_code(findings, 0);
}

int TableOpen::read_fields() {
  unsigned char count[4];
  int rc = read_table_bytes(*t_->file, kFieldCountOffset, count, 4);
  if (rc != 0) return rc;
  Findings findings;
  if (!parse_field_count(count, length_, &field_count_, &findings)) return first_code(findings, 0);
  raw_fields_.assign(static_cast<size_t>(field_count_) * kDescriptorSize, '\0');
  return read_table_bytes(*t_->file, kDescriptorsOffset, raw_fields_.data(), raw_fields_.size());
}

// Fewer whole records than record_count: a read-write open lowers the count; then it cuts
// the file after the last counted record.
int TableOpen::repair_length() {
  const int64_t data_start = kDescriptorsOffset + int64_t{kDescriptorSize} * field_count_;
  const int64_t whole = (length_ - data_start) / header_.record_size;
  if (whole < header_.record_count) {
    if (options_.read_only) return kFileSizeWrong;
    unsigned char count[4];
    put_i32(count, static_cast<int32_t>(whole));
    int rc = write_exact(*t_->file, kRecordCountOffset, count, 4, kOpenFailed);
    if (rc != 0) return cause_or(rc, kOpenFailed);
    header_.record_count = static_cast<int32_t>(whole);
    put_i32(t_->header + kRecordCountOffset, header_.record_count);
  }
  if (options_.read_only) return 0;
  const int64_t want = data_start + int64_t{header_.record_count} * header_.record_size;
  if (length_ == want) return 0;
  int rc = t_->file->truncate(want);
  return rc == 0 ? 0 : cause_or(rc, kOpenFailed);
}

int TableOpen::parse_fields() {
  Findings findings;
  const auto* p = reinterpret_cast<const unsigned char*>(raw_fields_.data());
  for (int32_t i = 0; i < field_count_; ++i) {
    FieldDescriptor d;
    if (!parse_descriptor(p + static_cast<size_t>(i) * kDescriptorSize, i, header_.record_size, &d,
                          &findings)) {
      return first_code(findings, kNotDatabase);
    }
    has_chain_ = has_chain_ || is_chain_type(d.type);
    t_->fields.push_back(std::move(d));
  }
  t_->data_start = kDescriptorsOffset + int64_t{kDescriptorSize} * field_count_;
  t_->record_size = header_.record_size;
  return 0;
}

int TableOpen::open_side() {
  std::string spath = fs_.find_ignoring_case(side_file_path(path_));
  if (spath.empty()) return kSideFileUnreadable;
  std::unique_ptr<File> raw;
  int rc = Locks::with_retry(fs_, [&] { return fs_.open(spath, mode_, options_.share, &raw); });
  if (rc != 0) return kSideFileUnreadable;
  raw = view_.wrap(1, std::move(raw));
  auto pending = std::make_unique<PendingFile>(std::move(raw));
  t_->side_pending = pending.get();
  t_->side = std::make_unique<EncipheredFile>(std::move(pending), password_, kCipherStart);
  t_->locks->set_side(t_->side.get());
  rc = t_->locks->lock(LockedFile::side, 0, Locks::kWholeFile);
  if (rc != 0) return rc;
  rc = check_side();
  t_->locks->unlock(LockedFile::side, 0, Locks::kWholeFile);
  return rc;
}

// Under the side file's whole-file lock: its header, and its length against block_count.
int TableOpen::check_side() {
  unsigned char sh[kSideHeaderSize];
  const bool read = read_exact(*t_->side, 0, sh, kSideHeaderSize, kSideFileUnreadable) == 0;
  Findings findings;
  SideHeader side;
  parse_side_header(sh, read ? sizeof sh : 0, header_.format_version, &side, &findings);
  if (!findings.empty()) return findings.front().code;
  const int64_t side_length = t_->side->length();
  if (side_length < 0) return kSideFileUnreadable;
  if (side_length >= int64_t{side.block_count} * kBlockSize) return 0;
  if (options_.read_only) return kSideFileDamaged;
  return repair_side_file();
}

// A side file cut short, opened for writing: repaired as one change so every later open
// accepts it; values whose blocks the cut took are lost already and stored empty.
int TableOpen::repair_side_file() {
  RepairReport report;
  int rc;
  {
    Change change(*t_);
    rc = repair_side(*t_, change, false, &report);
    if (rc == 0) rc = change.commit();
  }
  if (rc != 0) return rc == kSideFileDamaged ? rc : kSideFileUnreadable;
  if (!report.lost.empty() && notices_) {
    Notice n;
    n.kind = Notice::Kind::values_lost;
    n.table = path_;
    n.text = "the side file was cut short: " + std::to_string(report.lost.size()) +
             " value(s) whose blocks were cut are lost and now stored empty";
    n.places = std::move(report.lost);
    notices_->push_back(std::move(n));
  }
  return 0;
}

}  // namespace

int open_table_files(FileSystem& fs, const std::string& path, std::string_view password,
                     const OpenOptions& options, std::vector<Notice>* notices,
                     std::unique_ptr<Table>* out) {
  return TableOpen(fs, path, password, options, notices).run(out);
}

}  // namespace storage
