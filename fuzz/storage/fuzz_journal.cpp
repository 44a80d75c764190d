// Arbitrary bytes as the journal beside a sound table: opening the table read-only
// and read-write, recovering and checking it may set the journal aside or mend, never crash,
// hang or grow without bound. The first byte picks the table's password, the rest is the journal.
#include <map>
#include <string>

#include "storage/check.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/filename.h"
#include "storage/recovery.h"
#include "storage/testing/memory_file.h"

namespace {

constexpr char kPassword[] = "kestrova907";

// A small tool table with two icons and a free block, made once.
const std::map<std::string, std::string>& sample(bool protected_table) {
  static std::map<std::string, std::string> tables[2];
  auto& files = tables[protected_table];
  if (files.empty()) {
    storage::MemoryFileSystem fs;
    std::string error;
    const std::string pw = protected_table ? kPassword : "";
    storage::create_table("/t.edb",
                          {{"name", storage::kText, 40},
                           {"icon", storage::kByteString, 0},
                           {"note", storage::kMemo, 0}},
                          pw, &error, fs);
    storage::Database db(fs);
    db.open_table("/t.edb", pw);
    for (int i = 0; i < 3; ++i) {
      db.append_record();
      db.write_field(1, storage::Value::text("tool" + std::to_string(i)));
      db.write_field(2, storage::Value::bytes(std::string(700 + 300 * i, static_cast<char>(i))));
    }
    db.go_to_record(2);
    db.write_field(2, storage::Value::bytes(""));
    for (const auto& [name, data] : fs.files) files[name] = *data;
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool protected_table = data[0] & 1;
  const std::string pw = protected_table ? kPassword : "";
  storage::MemoryFileSystem fs;
  fs.max_length = 8 << 20;
  for (const auto& [name, bytes] : sample(protected_table)) fs.add(name, bytes);
  fs.add(storage::journal_file_path("/t.edb"),
         std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  {
    storage::Database db(fs);
    storage::OpenOptions ro;
    ro.read_only = true;
    db.open_table("/t.edb", pw, ro);
    db.close_table();
    if (db.open_table("/t.edb", pw)) {
      db.go_to_record(2);
      db.read_field(2);
    }
  }
  storage::RecoveryReport report;
  (void)storage::recover_table(fs, "/t.edb", storage::JournalAction::recover, &report);
  storage::check_table(fs, "/t.edb", pw);
  return 0;
}
