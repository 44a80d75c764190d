/*
 * Predicts what the engine's read-write open would cut from a table whose file length and header
 * record count disagree. It reads the table file read-only, through the same journal recovery view
 * and cipher that the open uses. lossy_length_repair describes a loss, or returns "" when the
 * mismatch is at most the one uncounted record an unfinished append leaves. header_opens tells
 * whether the password reads the header. refusal_to_write repeats the prediction a few times,
 * because another program's pack can show a loss for a moment, and turns a lasting loss into the
 * message the writing commands fail with.
 */
#include "length_repair.h"

#include <chrono>
#include <memory>
#include <thread>

#include "say.h"
#include "storage/cipher.h"
#include "storage/file.h"
#include "storage/filename.h"
#include "storage/format.h"
#include "storage/headers.h"
#include "storage/recovery.h"

namespace tools {

namespace {

std::string records(int64_t n) {
  return say(n == 1 ? "{1} record" : "{1} records", "{1} 条记录", n);
}

}  // namespace

std::string lossy_length_repair(const std::string& path, std::string_view password) {
  storage::FileSystem& fs = storage::native_file_system();
  const std::string found = fs.find_ignoring_case(storage::table_file_path(path));
  std::unique_ptr<storage::File> raw;
  // A table that cannot be found or opened gives "", leaving the open to report why.
  if (found.empty() ||
      fs.open(found, storage::OpenMode::read_only, storage::ShareMode::deny_none, &raw) != 0)
    return "";
  // The journal first: the open finishes (or puts back) a cut-off change before it looks at
  // the lengths, so they are judged as that leaves them (a pack cut off before its cut counts
  // the kept records while the file still holds them all).
  storage::RecoveredView view;
  const std::string journal = storage::find_journal(fs, found);
  if (!journal.empty()) {
    std::unique_ptr<storage::File> side;
    const std::string side_path = fs.find_ignoring_case(storage::side_file_path(found));
    if (!side_path.empty())
      (void)fs.open(side_path, storage::OpenMode::read_only, storage::ShareMode::deny_none, &side);
    storage::RollbackReport report;
    const storage::TableFiles files{found, journal, raw.get(), side.get()};
    // Only when recovery succeeds and has changes to show does the recovered view stand in for the
    // raw file; otherwise the bytes on disk are judged as they are.
    if (storage::view_recovered(fs, files, &report, &view) == 0 && view.active())
      raw = view.wrap(0, std::move(raw));
  }
  storage::EncipheredFile file(std::move(raw), password, storage::kCipherStart);
  const int64_t length = file.length();
  unsigned char head[storage::kDescriptorsOffset];
  // A header shorter than kDescriptorsOffset, or a failed length, gives "" as well.
  if (length < 0 || file.read_at(0, head, sizeof head) != static_cast<int64_t>(sizeof head))
    return "";
  storage::TableHeader header;
  storage::Findings findings;
  int32_t field_count = 0;
  // A header with any finding, or a record_size of 0 or less, gives "". Nothing can be divided by
  // such a size, and the open reports the damage itself.
  if (!storage::parse_table_header(head, password, &header, &findings) || !findings.empty() ||
      !storage::parse_field_count(head + storage::kFieldCountOffset, length, &field_count,
                                  &findings) ||
      header.record_size <= 0)
    return "";
  const int64_t data_start =
      storage::kDescriptorsOffset + int64_t{storage::kDescriptorSize} * field_count;
  // Only whole records count. With data_start 100, length 1130 and record_size 100, whole is 10;
  // the 30 trailing bytes belong to no record.
  const int64_t whole = (length - data_start) / header.record_size;
  const int64_t counted = header.record_count;
  const std::string holds =
      say("its file holds {1} bytes of records of {2} bytes, and its header "
          "counts {3}",
          "文件中有 {1} 字节的记录（每条 {2} 字节），而表头记着 {3}", length - data_start,
          header.record_size, records(counted));
  // Fewer whole records than counted means the open would lower the count. For example, 10 whole
  // records against a count of 12 drops 2.
  if (whole < counted)
    return say("{1}: opening it for writing would drop {2}", "{1}：以写方式打开它会丢掉 {2}", holds,
               records(counted - whole));
  // Two or more whole records past the count cannot be one unfinished append. With 12 counted, 14
  // held is refused here, and 13 held goes on to the descriptor check below.
  if (whole > counted + 1)
    return say("{1}: opening it for writing would cut off {2} past them",
               "{1}：以写方式打开它会截掉其后的 {2}", holds, records(whole - counted));
  // A record_size its fields do not fit is refused by the open, but only after the cut.
  std::string descriptors(static_cast<size_t>(field_count) * storage::kDescriptorSize, '\0');
  // The descriptors matter only when an uncounted record is present. A descriptor area that cannot
  // be read whole gives no message.
  if (whole > counted &&
      file.read_at(storage::kDescriptorsOffset, descriptors.data(), descriptors.size()) ==
          static_cast<int64_t>(descriptors.size()))
    for (int32_t i = 0; i < field_count; ++i) {
      storage::FieldDescriptor d;
      const auto* p = reinterpret_cast<const unsigned char*>(descriptors.data());
      if (!storage::parse_descriptor(p + int64_t{i} * storage::kDescriptorSize, i,
                                     header.record_size, &d, &findings))
        return say(
            "{1}, a record_size its fields do not fit: opening it for writing would cut "
            "off the bytes past them",
            "{1}，而记录长度容不下它的字段：以写方式打开它会截掉其后的字节", holds);
    }
  return "";
}

bool header_opens(const std::string& path, std::string_view password) {
  storage::FileSystem& fs = storage::native_file_system();
  const std::string found = fs.find_ignoring_case(storage::table_file_path(path));
  std::unique_ptr<storage::File> raw;
  if (found.empty() ||
      fs.open(found, storage::OpenMode::read_only, storage::ShareMode::deny_none, &raw) != 0)
    return false;
  storage::EncipheredFile file(std::move(raw), password, storage::kCipherStart);
  unsigned char head[storage::kHeaderSize];
  storage::TableHeader header;
  storage::Findings findings;
  return file.read_at(0, head, sizeof head) == static_cast<int64_t>(sizeof head) &&
         storage::parse_table_header(head, password, &header, &findings);
}

std::string refusal_to_write(const std::string& path, std::string_view password) {
  std::string loss = lossy_length_repair(path, password);
  // Up to three more tries, 100 ms apart, so a loss must last about 300 ms before a write is
  // refused.
  for (int again = 0; again < 3 && !loss.empty(); ++again) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loss = lossy_length_repair(path, password);
  }
  if (loss.empty()) return "";
  return say(
      "{1}: {2}; nothing was written (edb check {1} shows the damage, edb repair {1} "
      "repairs it)",
      "{1}：{2}；未写入任何内容（edb check {1} 显示损坏之处，edb repair {1} 修复它）", path, loss);
}

}  // namespace tools
