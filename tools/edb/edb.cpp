// edb: a command-line companion for the toolbox's tables. It reaches the tables only
// through the storage engine's table operations, like the manager does.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "command.h"
#include "command_table.h"
#include "length_repair.h"
#include "notices.h"
#include "password.h"
#include "platform/command_line.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "storage/check.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/field_codec.h"
#include "storage/filename.h"
#include "storage/format.h"
#include "storage/recovery.h"
#include "table_wait.h"
#include "terminal_text.h"

namespace {

using Json = nlohmann::ordered_json;
// Storage errors end with the same status as any other failure, 1.
constexpr int kExitStorage = tools::kExitFailed;
using tools::kExitUsage;

// Every option any command takes, flattened from the parsed Arguments. The table has already
// refused options the command does not take, so each command reads only its own.
struct Args {
  std::vector<std::string> positional;
  std::string password;
  bool json = false;
  bool created = false;
  bool force = false;
  bool list = false, drop = false;  // recover: the journals set aside
  bool empty = false;
  bool has_hex = false, has_file = false;
  std::string hex, file;
  std::vector<std::string> fields;
  // How long to wait for a table another program holds; set from --wait, or the default.
  std::chrono::milliseconds wait{0};
};

// Throws through tools::usage_error, which shows the reason and then the usage text, with status
// 2.
[[noreturn]] void usage(const std::string& why) {
  tools::usage_error(why);
}

// What the command is given, from the arguments as parsed and checked.
Args args_from(const tools::Arguments& given) {
  Args a;
  a.positional = given.positional;
  // May stop the command here: both password options given together, or a password file that
  // cannot be read.
  a.password = tools::password_from(given);
  a.wait = tools::wait_from(given);
  a.json = given.has("--json");
  a.created = given.has("--created");
  a.force = given.has("--force");
  a.list = given.has("--list");
  a.drop = given.has("--drop");
  a.empty = given.has("--empty");
  a.has_hex = given.has("--hex");
  // value gives "" when the option is absent, so has_hex is what tells a missing --hex from an
  // empty one.
  a.hex = given.value("--hex");
  a.has_file = given.has("--file");
  a.file = given.value("--file");
  // --field may repeat; every value is kept, in the order given.
  a.fields = given.values("--field");
  return a;
}

// Gives two lowercase digits per byte, high nibble first; bytes 0x0A 0xFF give "0aff".
std::string hex_of(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Accepts either case, so "0A" and "0a" both give byte 10. An empty string gives no bytes, and an
// odd length is refused before *out is touched.
bool parse_hex(const std::string& hex, std::string* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nib(hex[i]), lo = nib(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// A real prints with 17 significant digits, enough to bring the same double back; NaN and the
// infinities print as null.
std::string number_text(const storage::Value& v) {
  if (v.kind == storage::Value::Kind::integer) return std::to_string(v.integer);
  if (v.kind == storage::Value::Kind::boolean) return v.boolean ? "true" : "false";
  double d = v.real;
  if (!std::isfinite(d)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// Prints the error with its advice and returns status 1, so callers can write return
// storage_error(...).
int storage_error(int code, const std::string& table) {
  std::cerr << "edb: " << tools::storage_error_text(code, table) << "\n";
  return kExitStorage;
}

// What the storage engine met that the user should hear of, on standard error.
void print_notices(storage::Database& db) {
  // Each notice prints a heading line and one indented line per place, each prefixed "edb: ".
  for (const storage::Notice& n : db.take_notices())
    for (const std::string& line : tools::notice_lines(n)) std::cerr << "edb: " << line << "\n";
}

// Opens the table, trying again while another program holds it. A changing command first
// refuses a table whose length repair at a read-write open would lose records, unless it is
// the repair itself.
bool open(storage::Database& db, const Args& a, bool read_only, bool repairing = false) {
  // The refusal check runs before the open, with the caller's password. Repair skips it, because
  // repair is the command that lets the length repair happen.
  if (!read_only && !repairing) {
    const std::string refusal = tools::refusal_to_write(a.positional[0], a.password);
    if (!refusal.empty()) tools::fail(refusal);
  }
  storage::OpenOptions o;
  o.read_only = read_only;
  tools::TableWait wait(a.wait);
  // Only lock or sharing conflicts are retried, within a.wait. Any other error ends at once, with
  // ok false and db.error() left for the caller.
  const bool ok = wait.retry([&] { return db.open_table(a.positional[0], a.password, o); },
                             [&] { return db.error(); });
  // Notices are printed whether or not the open succeeded.
  print_notices(db);
  return ok;
}

// A change, made again while another program holds what it needs.
bool change(storage::Database& db, const Args& a, const std::function<bool()>& attempt) {
  tools::TableWait wait(a.wait);
  // A failure after the wait leaves db.error() for the caller's message.
  const bool ok = wait.retry(attempt, [&] { return db.error(); });
  print_notices(db);
  return ok;
}

// Fatal misuse cannot happen here: every field read names a field of the table.
int cmd_create(const Args& a) {
  if (a.positional.size() != 1) usage("create takes TABLE");
  if (a.fields.empty()) usage("create needs at least one --field");
  std::vector<storage::NewField> fields;
  for (const std::string& definition : a.fields) {
    std::vector<std::string> parts;
    std::stringstream ss(definition);
    std::string part;
    while (std::getline(ss, part, ':')) parts.push_back(part);
    if (parts.size() < 2 || parts.size() > 3) usage("--field is NAME:TYPE[:SIZE]");
    storage::NewField f;
    f.name = tools::to_gbk(parts[0]);
    // TYPE must be a whole number from kByte to kMemo inclusive; anything else is bad input,
    // quoting the whole definition.
    f.type = static_cast<int32_t>(tools::parse_number(parts[1], storage::kByte, storage::kMemo,
                                                      "TYPE in --field " + definition));
    // Without a third part, f.size stays as NewField starts it, and make_table_bytes judges
    // whether the type needs one.
    if (parts.size() == 3)
      f.size = static_cast<int32_t>(
          tools::parse_number(parts[2], 1, 65536, "SIZE in --field " + definition));
    fields.push_back(f);
  }
  // What the fields say is checked before anything is written, and an existing table is
  // never replaced.
  std::string table, side, error;
  // The definition and password are judged in memory first, so a bad definition is bad input,
  // status 2, before any file is looked at.
  if (!storage::make_table_bytes(fields, a.password, &table, &side, &error))
    tools::bad_input(error);
  const std::string path = storage::table_file_path(a.positional[0]);
  auto& fs = storage::native_file_system();
  // Either file existing, in any letter case, stops the command; both the table file and its side
  // file are checked.
  for (const std::string& file : {path, storage::side_file_path(path)})
    if (!fs.find_ignoring_case(file).empty())
      tools::fail(fs.find_ignoring_case(file) + " exists already; nothing was written");
  // A failure here is a storage failure, status 1, reported with create_table's own message.
  if (!storage::create_table(a.positional[0], fields, a.password, &error)) {
    std::cerr << "edb: " << error << "\n";
    return kExitStorage;
  }
  return 0;
}

int cmd_info(const Args& a) {
  if (a.positional.size() != 1) usage("info takes TABLE");
  storage::Database db;
  // The table is opened read-only, so no refusal check runs.
  if (!open(db, a, true)) return storage_error(db.error(), a.positional[0]);
  int count = db.record_count();
  // record_count has no failure result of its own, so db.error() is checked after it.
  if (db.error()) return storage_error(db.error(), a.positional[0]);
  std::string h, side;
  if (!db.read_headers(&h, &side)) return storage_error(db.error(), a.positional[0]);
  {
    // Reads a 32-bit integer from the raw header text at a byte offset; the printed labels say
    // which value each offset holds.
    auto at = [&](int off) {
      return storage::get_i32(reinterpret_cast<const unsigned char*>(h.data()) + off);
    };
    std::cout << "table: " << (h.compare(0, 4, "WCDB") == 0 ? "protected" : "plain")
              << ", format_version " << at(4) << ", next_record_id " << at(20) << ", record_size "
              << at(24) << "\n";
  }
  std::cout << "records: " << count << "\n";
  std::cout << "fields: " << db.field_count() << "\n";
  int i = 0;
  for (const auto& f : db.fields()) {
    // Fields are numbered from 1, the same numbers that set and get accept in place of a name. The
    // size shown is the width the type and declared size give.
    std::cout << "  " << ++i << " " << tools::terminal_text(platform::gbk_to_utf8(f.name))
              << " type " << f.type << " offset " << f.offset << " size "
              << storage::field_width(f.type, f.size) << "\n";
  }
  int deleted = 0;
  // A negative record id marks a deleted record. A record whose id cannot be read is simply not
  // counted, so this loop does not fail the command.
  for (int64_t r = 1; r <= count; ++r) {
    int32_t id = 0;
    if (db.go_to_record(r) && db.read_record_id(&id) && id < 0) ++deleted;
  }
  std::cout << "marked deleted: " << deleted << "\n";
  // Side file values are shown only when read_headers gave exactly kSideHeaderSize bytes.
  if (side.size() == static_cast<size_t>(storage::kSideHeaderSize)) {
    auto at = [&](int off) {
      return storage::get_i32(reinterpret_cast<const unsigned char*>(side.data()) + off);
    };
    std::cout << "side file: block_count " << at(16) << ", free_block_count " << at(20)
              << ", free_list_head " << at(24) << "\n";
  }
  return 0;
}

// A number's value in JSON: not finite is null.
Json number_json(const storage::Value& v) {
  if (v.kind == storage::Value::Kind::integer) return v.integer;
  if (v.kind == storage::Value::Kind::boolean) return v.boolean;
  if (!std::isfinite(v.real)) return nullptr;
  return v.real;
}

int cmd_dump(const Args& a) {
  if (a.positional.size() != 1) usage("dump takes TABLE");
  storage::Database db;
  if (!open(db, a, true)) return storage_error(db.error(), a.positional[0]);
  int count = db.record_count();
  if (db.error()) return storage_error(db.error(), a.positional[0]);
  const auto& fields = db.fields();
  // Output is gathered in memory and printed only at the end. A restart after a conflict can then
  // throw away what was read, and nothing partial reaches standard output.
  std::ostringstream out;
  Json records = Json::array();
  // Read again from the start while another program holds a record.
  tools::TableWait wait(a.wait);
  int conflict = 0;
  // Clears the gathered text, the JSON and the remembered conflict, so the next pass starts clean.
  // Returns false when the code is no conflict or the wait is over.
  auto again = [&](int code) {
    if (!wait.again(code)) return false;
    out.str("");
    records = Json::array();
    conflict = 0;
    return true;
  };
  for (int64_t r = 1; r <= count; ++r) {
    int32_t id = 0;
    if (!db.go_to_record(r) || !db.read_record_id(&id)) {
      if (again(db.error())) {
        // With r set to 0, the loop's ++r resumes at record 1.
        r = 0;
        continue;
      }
      return storage_error(db.error(), a.positional[0]);
    }
    // The sign only marks deletion, so id -7 prints as id 7 (deleted). Widening to int64_t keeps
    // the negation of the smallest int32 in range.
    int64_t plain_id = id < 0 ? -int64_t{id} : id;
    Json values = Json::object();
    if (!a.json)
      out << "record " << r << " id " << plain_id << (id < 0 ? " (deleted)" : "") << "\n";
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& f = fields[i];
      storage::Value v = db.read_field(static_cast<int>(i) + 1);
      // The error of read_field is taken before read_field_bytes runs, because that call would
      // replace it.
      int err = db.error();
      std::string raw;
      // Text and chain types take their hex from the decoded value; for the other types the stored
      // bytes are read, but only when decoding succeeded.
      bool chain = storage::is_chain_type(f.type);
      if (!err && !chain && f.type != storage::kText &&
          !db.read_field_bytes(static_cast<int>(i) + 1, &raw)) {
        err = db.error();
      }
      // A lock conflict on one field does not stop the record. It is remembered, and the dump
      // restarts once the last record is done.
      if (storage::is_lock_conflict(err)) conflict = err;
      std::string name = platform::gbk_to_utf8(f.name);
      if (a.json) {
        if (err) {
          // A field that cannot be read becomes {"error": code}, and its record still appears.
          values[name] = {{"error", err}};
          continue;
        }
        bool textual = f.type == storage::kText || f.type == storage::kMemo;
        Json value = {{"hex", hex_of(textual || chain ? v.data : raw)}};
        if (textual)
          value["text"] = platform::gbk_to_utf8(v.data);
        else if (!chain)
          value["value"] = number_json(v);
        values[name] = std::move(value);
      } else {
        out << "  " << tools::terminal_text(name) << ": ";
        if (err)
          out << "error " << err << " " << storage::error_text(err);
        else if (f.type == storage::kText || f.type == storage::kMemo)
          out << tools::terminal_text(platform::gbk_to_utf8(v.data));
        else if (chain)
          out << v.data.size() << " bytes"
              << (v.data.size()
                      ? " " + hex_of(v.data.substr(0, 16)) + (v.data.size() > 16 ? "..." : "")
                      : "");
        else
          out << number_text(v);
        out << "\n";
      }
    }
    if (a.json)
      records.push_back(
          {{"number", r}, {"id", plain_id}, {"deleted", id < 0}, {"values", std::move(values)}});
    // After the last record, a conflict seen during the pass restarts the dump from record 1 if
    // the wait allows. Otherwise the output keeps the per-field errors, and the status is still 0.
    if (r == count && conflict && again(conflict)) r = 0;
  }
  if (a.json) {
    // The JSON lists the fields before the records and is printed as one line.
    Json described = Json::array();
    for (const auto& f : fields)
      described.push_back({{"name", platform::gbk_to_utf8(f.name)},
                           {"type", f.type},
                           {"size", storage::field_width(f.type, f.size)},
                           {"offset", f.offset}});
    out << Json{{"fields", std::move(described)}, {"records", std::move(records)}}.dump() << "\n";
  }
  std::cout << out.str();
  return 0;
}

// Names the journals set aside beside the table, which nothing else deals with.
void say_set_aside(const std::string& table) {
  auto& fs = storage::native_file_system();
  const std::string path = fs.find_ignoring_case(storage::table_file_path(table));
  // Without a table file there are no journals to name.
  if (path.empty()) return;
  const std::string note = tools::set_aside_note(path, storage::set_aside_journals(fs, path));
  if (!note.empty()) std::cerr << "edb: " << note << "\n";
}

int cmd_check(const Args& a) {
  if (a.positional.size() != 1) usage("check takes TABLE");
  auto& fs = storage::native_file_system();
  storage::CheckOptions options;
  options.as_created = a.created;
  auto problems = storage::check_table(fs, a.positional[0], a.password, options);
  // Each problem found is one line on standard output; any problem makes the status 1.
  for (const auto& p : problems) std::cout << p << "\n";
  // The note goes to standard error and does not change the status.
  say_set_aside(a.positional[0]);
  return problems.empty() ? 0 : 1;
}

int cmd_append(const Args& a) {
  if (a.positional.size() != 1) usage("append takes TABLE");
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error(), a.positional[0]);
  if (!change(db, a, [&] { return db.append_record(); }))
    return storage_error(db.error(), a.positional[0]);
  // The number printed is current_record plus 1, matching the 1-based RECORD that set, get and
  // delete accept.
  std::cout << db.current_record() + 1 << "\n";
  return 0;
}

// RECORD, which must name a record of the table: the engine would take any number to the
// nearest record, and a typo would change another tool.
int64_t record_number(storage::Database& db, const std::string& s) {
  const int count = db.record_count();
  // With no records, any RECORD is bad input before it is parsed. Otherwise it must lie in
  // 1..count.
  if (count == 0) tools::bad_input("the table has no records; nothing was written");
  return tools::parse_number(s, 1, count, "RECORD");
}

// A value no table could hold whole is refused before it is read.
constexpr std::size_t kValueFileLimit = std::size_t{256} << 20;

void read_value_file(const std::string& path, std::string* bytes) {
  if (platform::read_whole_file(path, kValueFileLimit, bytes)) return;
  // A regular file that cannot be read gets the limit named in its message; any other path gets
  // the plain message.
  if (platform::path_kind(path) == platform::PathKind::file)
    tools::bad_input("cannot read " + path + " (a value file holds at most 256 MiB)");
  tools::bad_input("cannot read " + path);
}

// The raw bytes --hex or --file gives; false when neither does.
bool raw_bytes(const Args& a, std::string* raw) {
  if (a.has_hex) {
    // An empty --hex gives zero bytes. An odd count or a character that is not a hex digit is a
    // usage error.
    if (!parse_hex(a.hex, raw)) usage("--hex needs pairs of hexadecimal digits");
    return true;
  }
  if (!a.has_file) return false;
  read_value_file(a.file, raw);
  return true;
}

storage::Value number_value(const std::string& s) {
  char* end = nullptr;
  errno = 0;
  // Whole numbers become integers: "42" is integer 42, while "4.5" or "1e3" fall through to strtod
  // as reals. "99999999999999999999" overflows strtoll with ERANGE and becomes a real.
  long long n = std::strtoll(s.c_str(), &end, 10);
  if (!s.empty() && !*end && !errno) return storage::Value::of_integer(n);
  double d = std::strtod(s.c_str(), &end);
  // Trailing characters, as in "12abc", or an empty string are a usage error.
  if (s.empty() || *end) usage("not a number: " + s);
  return storage::Value::of_real(d);
}

// The value the command line gives field `f`: VALUE (text as UTF-8, a number), raw bytes
// (--hex, --file: a number's stored bytes at its width) or none (--empty).
storage::Value value_for(const Args& a, const storage::FieldDescriptor& f) {
  // --empty takes priority: the field gets no value whatever its type, and positional[3], which
  // set does not ask for here, is never read.
  if (a.empty) return storage::Value::none();
  std::string raw;
  const bool have_raw = raw_bytes(a, &raw);
  if (f.type == storage::kByteString)
    return storage::Value::bytes(have_raw ? raw : a.positional[3]);
  if (f.type == storage::kText || f.type == storage::kMemo) {
    // VALUE is converted from UTF-8 to GBK, while --hex and --file bytes are taken as the stored
    // bytes themselves.
    const std::string text = have_raw ? raw : tools::to_gbk(a.positional[3]);
    // The field would keep the text cut: refused, as the toolbox refuses it.
    if (text.find('\0') != std::string::npos)
      tools::bad_input(
          "the text holds a 0 byte, where the field would cut it; nothing was written");
    // Only kText has a fixed size to check here. A 20-byte text in a field of size 16 is refused
    // with both numbers.
    if (f.type == storage::kText && text.size() > static_cast<size_t>(f.size))
      tools::bad_input("the text takes " + std::to_string(text.size()) + " bytes and the field " +
                       "keeps " + std::to_string(f.size) + "; nothing was written");
    return storage::Value::text(text);
  }
  // Numbers parse from VALUE. Raw bytes must match the field's stored width exactly (a 4-byte
  // field needs 8 hex digits) and are decoded as the field holds them.
  if (!have_raw) return number_value(a.positional[3]);
  const int32_t width = storage::field_width(f.type, f.size);
  if (static_cast<int32_t>(raw.size()) != width) {
    usage("this field takes exactly " + std::to_string(width) + " bytes");
  }
  return storage::decode_field(f, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// The field FIELD names: by name, else by its number.
int field_number(storage::Database& db, const std::string& given) {
  // A name match wins, so a field literally named "2" is found by name before field number 2 is
  // tried.
  int field = db.find_field(tools::to_gbk(given));
  if (field != 0) return field;
  char* end = nullptr;
  long n = std::strtol(given.c_str(), &end, 10);
  // Numbers outside 1..field_count, trailing characters or an empty string give 0, which callers
  // report as kNoSuchField.
  return !*end && n >= 1 && n <= db.field_count() ? static_cast<int>(n) : 0;
}

// A byte string a file holds, read a piece at a time as its blocks are filled: a value of
// any size a side file holds, never held whole.
class FileValue final : public storage::ValueSource {
 public:
  explicit FileValue(const std::string& path) {
    if (!file_.open(path)) tools::bad_input("cannot read " + path);
  }
  int64_t size() const override { return static_cast<int64_t>(file_.size()); }
  bool read(char* buf, size_t n) override {
    // A failed or short read marks the value failed; rewind does not clear that flag, so no later
    // attempt goes on with it.
    if (!file_.read_at(at_, buf, n)) {
      failed_ = true;
      return false;
    }
    at_ += n;
    return true;
  }
  void rewind() { at_ = 0; }
  // Whether it could not give its bytes (the file changed or went while it was read).
  bool failed() const { return failed_; }

 private:
  platform::ReadOnlyFile file_;
  std::uint64_t at_ = 0;
  bool failed_ = false;
};

int set_byte_string_from_file(storage::Database& db, const Args& a, int64_t record, int field) {
  FileValue value(a.file);
  // The size is checked before the record is located or anything is written.
  if (value.size() > storage::kMaxChainBytes) {
    tools::bad_input(a.file + " holds " + std::to_string(value.size()) +
                     " bytes, more than a side file can hold (" +
                     std::to_string(storage::kMaxChainBytes) + "); nothing was written");
  }
  if (!db.go_to_record(record)) return storage_error(db.error(), a.positional[0]);
  const bool ok = change(db, a, [&] {
    // Each attempt reads the file again from byte 0, because a conflict may come after part of it
    // was read.
    value.rewind();
    return !value.failed() && db.write_field(field, value);
  });
  // The field keeps its value.
  if (value.failed())
    tools::bad_input("cannot read " + a.file + " to its end; nothing was written");
  if (!ok) return storage_error(db.error(), a.positional[0]);
  return 0;
}

int cmd_set(const Args& a) {
  // Counts the value sources; each bool adds 0 or 1.
  int sources = a.has_hex + a.has_file + a.empty;
  // VALUE is a fourth positional only when no option gives the value. With none, four positionals
  // are needed; with one option, three; more than one option is a usage error.
  if (a.positional.size() != 3 + (sources == 0) || sources > 1) {
    usage("set takes TABLE RECORD FIELD and one of VALUE, --hex, --file, --empty");
  }
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error(), a.positional[0]);
  // The record is checked after the open, against the table's count, and may stop the command as
  // bad input.
  int64_t record = record_number(db, a.positional[1]);
  int field = field_number(db, a.positional[2]);
  if (field == 0) return storage_error(storage::kNoSuchField, a.positional[0]);
  // --file into a byte string streams the file rather than reading it whole, so the 256 MiB limit
  // does not apply; kMaxChainBytes does instead.
  if (a.has_file && db.fields()[field - 1].type == storage::kByteString)
    return set_byte_string_from_file(db, a, record, field);
  // The value is built, and may stop the command, before the record is positioned, so bad input
  // writes nothing.
  storage::Value value = value_for(a, db.fields()[field - 1]);
  if (!db.go_to_record(record)) return storage_error(db.error(), a.positional[0]);
  if (!change(db, a, [&] { return db.write_field(field, value); }))
    return storage_error(db.error(), a.positional[0]);
  return 0;
}

// Where `get` puts a value as it is read: a new file, or standard output (its failure is
// said when the program ends).
class ValueOut final : public storage::ValueSink {
 public:
  explicit ValueOut(const std::string& path) : path_(path) {
    // An empty path means standard output. On Windows, standard output is flushed and switched to
    // binary so the bytes go out unchanged.
    if (path_.empty()) {
#ifdef _WIN32
      std::cout.flush();
      _setmode(_fileno(stdout), _O_BINARY);
#endif
      return;
    }
    const int rc = storage::native_file_system().create(path_, &file_);
    // When create is denied on a path that exists, the message says the file is already there
    // rather than giving a plain failure.
    if (rc == storage::kAccessDenied && storage::native_file_system().exists(path_) == 1)
      tools::bad_input(path_ + " is there already; nothing was written");
    if (rc != 0) tools::bad_input("cannot make " + path_);
  }
  ~ValueOut() override {
    // A value cut short is no value: its file goes.
    if (file_ && !done_) {
      file_.reset();
      (void)storage::native_file_system().remove(path_);
    }
  }
  ValueOut(const ValueOut&) = delete;
  ValueOut& operator=(const ValueOut&) = delete;

  bool write(const char* p, size_t n) override {
    if (!file_) {
      std::cout.write(p, static_cast<std::streamsize>(n));
      at_ += static_cast<int64_t>(n);
      // A failure on standard output is not kept in failed_; run_command reports it when the
      // program ends.
      return static_cast<bool>(std::cout);
    }
    const int64_t k = file_->write_at(at_, p, n);
    if (k != static_cast<int64_t>(n)) {
      failed_ = true;
      return false;
    }
    at_ += k;
    return true;
  }
  // For another attempt: from the start again, where nothing went out yet or a file takes it.
  bool restart() {
    // Bytes already sent to standard output cannot be taken back, so restart fails once any went
    // out there; a file is truncated to 0 instead.
    if (at_ == 0) return true;
    if (!file_ || file_->truncate(0) != 0) return false;
    at_ = 0;
    return true;
  }
  bool failed() const {
    return failed_;
  }
  void done() {
    done_ = true;
  }

 private:
  std::string path_;
  std::unique_ptr<storage::File> file_;
  int64_t at_ = 0;
  bool failed_ = false, done_ = false;
};

// The field's value as `set --file` takes it: a byte string's or memo's bytes (read a block at
// a time), a text's stored bytes, a number's stored bytes at its width.
bool put_value(storage::Database& db, int field, ValueOut& out) {
  // field is counted from 1, and fields() is indexed from 0.
  const int type = db.fields()[field - 1].type;
  // Chain values stream block by block into out through the sink form of read_field.
  if (storage::is_chain_type(type)) return db.read_field(field, out);
  std::string bytes;
  // Text comes from the decoded value. Every other non-chain type writes its raw stored bytes at
  // the field's width, which value_for accepts back through --hex or --file.
  if (type == storage::kText) {
    storage::Value v = db.read_field(field);
    if (db.error() != 0) return false;
    bytes = std::move(v.data);
  } else if (!db.read_field_bytes(field, &bytes)) {
    return false;
  }
  return out.write(bytes.data(), bytes.size());
}

int cmd_get(const Args& a) {
  if (a.positional.size() != 3) usage("get takes TABLE RECORD FIELD");
  storage::Database db;
  if (!open(db, a, true)) return storage_error(db.error(), a.positional[0]);
  const int count = db.record_count();
  if (count == 0) tools::bad_input("the table has no records");
  const int64_t record = tools::parse_number(a.positional[1], 1, count, "RECORD");
  const int field = field_number(db, a.positional[2]);
  if (field == 0) return storage_error(storage::kNoSuchField, a.positional[0]);
  if (!db.go_to_record(record)) return storage_error(db.error(), a.positional[0]);
  // The output file is made before anything is read, so an existing file stops the command first.
  ValueOut out(a.has_file ? a.file : "");
  bool gave_up = false;
  tools::TableWait wait(a.wait);
  const bool ok = wait.retry(
      [&] {
        // gave_up marks a restart that cannot happen; the error function then reports
        // kReadFieldFailed in place of the table's code.
        gave_up = !out.restart();
        return !gave_up && put_value(db, field, out);
      },
      [&] { return gave_up ? storage::kReadFieldFailed : db.error(); });
  // A write failure to the file is status 1 and is reported ahead of any storage error; out's
  // destructor then removes the partial file.
  if (out.failed()) tools::fail("cannot write " + a.file);
  if (!ok) return storage_error(db.error(), a.positional[0]);
  // Only done() keeps the file. Any earlier exit, including a thrown Stop, lets the destructor
  // remove it.
  out.done();
  return 0;
}

int cmd_delete(const Args& a) {
  if (a.positional.size() != 2) usage("delete takes TABLE RECORD");
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error(), a.positional[0]);
  // The record is chosen after the refusal check and the open, and record_number may stop the
  // command before anything is marked.
  if (!db.go_to_record(record_number(db, a.positional[1])))
    return storage_error(db.error(), a.positional[0]);
  if (!change(db, a, [&] { return db.mark_deleted(); }))
    return storage_error(db.error(), a.positional[0]);
  return 0;
}

// "YYYY-MM-DD HH:MM:SS UTC" of a file's last change, "" when it cannot be read.
std::string file_time(const std::filesystem::path& file) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  // A time that cannot be read gives "", which prints as an empty column.
  if (ec) return "";
  // The file clock is converted to the system clock for time_t, and the time is shown in UTC.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(written)));
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

// recover --list and --drop: the journals set aside beside the table, each with its size and
// time, or removed.
int cmd_set_aside(const Args& a) {
  auto& fs = storage::native_file_system();
  const std::string table = fs.find_ignoring_case(storage::table_file_path(a.positional[0]));
  // The table file must exist for its journals to be found.
  if (table.empty()) return storage_error(storage::kFileNotFound, a.positional[0]);
  const std::vector<std::string> journals = storage::set_aside_journals(fs, table);
  // With --drop and no journals set aside, this line still prints and the status stays 0.
  if (journals.empty()) std::cout << "no journals set aside\n";
  int status = tools::kExitDone;
  for (const std::string& j : journals) {
    // Journal names are UTF-8 bytes, and building the path from a u8string keeps them from being
    // read in the local code page.
    const std::filesystem::path file(std::u8string(j.begin(), j.end()));
    if (a.drop) {
      const int rc = fs.remove(j);
      if (rc == 0) {
        std::cout << "removed " << tools::terminal_text(j) << "\n";
      } else {
        std::cerr << "edb: cannot remove " << tools::terminal_text(j) << ": "
                  << storage::error_text(rc) << "\n";
        // A failed removal does not stop the rest; the whole run then ends with status 1.
        status = kExitStorage;
      }
      continue;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A size that cannot be read prints as "?".
    std::cout << tools::terminal_text(j) << "\t" << (ec ? std::string("?") : std::to_string(size))
              << " bytes\t" << file_time(file) << "\n";
  }
  return status;
}

// Declared ahead because cmd_recover, defined above it, calls it.
void say_recovery(const storage::RecoveryReport& report);

// Deals with a change a crash cut off as the next read-write open would, and says what it
// found and did.
int cmd_recover(const Args& a) {
  if (a.positional.size() != 1) usage("recover takes TABLE");
  // The parser accepts --force only so this message can explain it; giving it always ends with a
  // usage error.
  if (a.force) {
    usage(
        "recover --force is gone: recover never writes over another program's bytes; a "
        "journal it cannot obey is set aside");
  }
  if (a.list && a.drop) usage("recover takes --list or --drop, not both");
  // --list or --drop replaces recovery entirely.
  if (a.list || a.drop) return cmd_set_aside(a);
  storage::RecoveryReport report;
  const int rc = storage::recover_table(storage::native_file_system(), a.positional[0],
                                        storage::JournalAction::recover, &report);
  if (rc != 0) return storage_error(rc, a.positional[0]);
  say_recovery(report);
  return 0;
}

// What recover_table found and did.
void say_recovery(const storage::RecoveryReport& report) {
  const storage::RollbackReport& r = report.rollback;
  using J = storage::RollbackReport::Journal;
  using V = storage::RollbackReport::Verdict;
  const std::string where = "journal " + report.journal_path + ": ";
  const std::string gone = r.removed ? "removed" : "not removed";
  // An empty set_aside path means the journal could not be moved, and the message then says it
  // stayed where it is.
  const std::string aside = r.set_aside.empty() ? "it stays where it is (the folder cannot be "
                                                  "written)"
                                                : "set aside as " + r.set_aside;
  // Every journal state but complete ends the report here; only a complete journal reaches the
  // verdict below.
  switch (r.journal) {
    case J::none:
      std::cout << "no journal: nothing to roll back\n";
      return;
    case J::cut_off:
      std::cout << where << "cut off before the change reached the table; " << gone << "\n";
      return;
    case J::bad:
      std::cout << where << "damaged (" << r.why << "), not used; " << aside << "\n";
      return;
    case J::complete:
      break;
  }
  switch (r.verdict) {
    case V::before:
      std::cout << where << "none of the change is on disk; " << gone << "\n";
      break;
    case V::after:
      std::cout << where << "the change is whole on disk; " << gone << "\n";
      break;
    case V::partial:
      // finished_bytes and restored_bytes hold the table file at index 0 and the side file at
      // index 1.
      if (r.rolled_forward) {
        std::cout << where << "the change finished, " << r.finished_bytes[0]
                  << " bytes of the table file and " << r.finished_bytes[1]
                  << " of the side file written; journal " << gone << "\n";
      } else {
        std::cout << where << "rolled back, " << r.restored_bytes[0]
                  << " bytes of the table file and " << r.restored_bytes[1]
                  << " of the side file written back; journal " << gone << "\n";
      }
      break;
    case V::moved_on:
    case V::none:
      // When the table moved on, each subject of the journal is named as a place that may be cut.
      // Each known kind maps to its place kind, and any other is shown as a repair.
      std::cout << where << "the table changed since the crash (" << r.why
                << "), so nothing was written; " << aside << "\n";
      for (const storage::JournalSubject& s : r.subjects) {
        storage::NoticePlace p;
        p.what = s.kind == storage::JournalSubject::Kind::field ? storage::NoticePlace::What::value
                 : s.kind == storage::JournalSubject::Kind::append
                     ? storage::NoticePlace::What::appended_record
                 : s.kind == storage::JournalSubject::Kind::mark ? storage::NoticePlace::What::mark
                 : s.kind == storage::JournalSubject::Kind::pack
                     ? storage::NoticePlace::What::pack
                     : storage::NoticePlace::What::repair;
        // place_text prints p.record as it stands, so the subject's record is shifted by one for
        // display, as notices number records.
        p.record = s.record + 1;
        p.id = s.id;
        p.field = s.field_name;
        std::cout << "  may be cut: " << tools::place_text(p) << "\n";
      }
      break;
  }
}

// Mends the side file's structure under the table lock, and says what it did.
int cmd_repair(const Args& a) {
  if (a.positional.size() != 1) usage("repair takes TABLE");
  storage::Database db;
  // A change a crash cut off goes back (or its journal aside) before anything else, as the
  // open would do it, and is said as edb recover says it; the password first, since a wrong
  // one writes nothing, not even a rollback (the open then says why it fails).
  storage::RecoveryReport recovered;
  // Recovery runs only when the password opens the header. With a wrong password nothing is
  // recovered here, and the open below reports the failure.
  if (tools::header_opens(a.positional[0], a.password)) {
    const int rc = storage::recover_table(storage::native_file_system(), a.positional[0],
                                          storage::JournalAction::recover, &recovered);
    if (rc != 0) return storage_error(rc, a.positional[0]);
    // A table with no journal says nothing here, unlike edb recover's "no journal" line.
    if (recovered.rollback.journal != storage::RollbackReport::Journal::none)
      say_recovery(recovered);
  }
  // What the open's length repair cuts, said before it is gone.
  const std::string cut = tools::lossy_length_repair(a.positional[0], a.password);
  // Passing repairing as true skips the refusal, because this command accepts the length repair.
  if (!open(db, a, false, true)) return storage_error(db.error(), a.positional[0]);
  if (!cut.empty()) std::cout << "cut: " << cut << "; the open did so\n";
  storage::RepairReport report;
  const bool ok = db.repair_table(&report);
  print_notices(db);
  if (!ok) return storage_error(db.error(), a.positional[0]);
  // Each lost value is named by its record and field.
  for (const storage::NoticePlace& p : report.lost) {
    std::cout << "cleared: " << tools::place_text(p)
              << " named blocks that are gone; its value is lost\n";
  }
  if (report.blocks_freed) {
    std::cout << "freed: " << report.blocks_freed << " block(s) in no chain\n";
  }
  if (report.blocks_cut) {
    std::cout << "cut: " << report.blocks_cut << " free block(s) at the end of the side file\n";
  }
  if (report.bytes_cut) {
    std::cout << "cut: " << report.bytes_cut << " byte(s) past the side file's last block\n";
  }
  for (const std::string& left : report.left) std::cout << "left: " << left << "\n";
  // "nothing to repair" prints only when the engine changed nothing, nothing was left, no length
  // cut was predicted and no journal was met.
  if (!report.changed() && report.left.empty() && cut.empty() &&
      recovered.rollback.journal == storage::RollbackReport::Journal::none)
    std::cout << "nothing to repair\n";
  return 0;
}

int cmd_pack(const Args& a) {
  if (a.positional.size() != 1) usage("pack takes TABLE");
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error(), a.positional[0]);
  if (!change(db, a, [&] { return db.pack_table(); }))
    return storage_error(db.error(), a.positional[0]);
  return 0;
}

using Run = int (*)(const Args& a);

// Each command with the options it takes besides the password and --wait (any other is a
// usage error rather than quietly ignored), what runs it and its lines of the usage text.
const tools::CommandTable<Run>& commands() {
  // A function-local static is built on first use and never moves, which the table needs because
  // its Program points into its own strings. Building it runs the table's checks, so a malformed
  // table throws std::logic_error before any argument is parsed.
  static const tools::CommandTable<Run> kTable(
      "edb", {"usage: edb COMMAND TABLE [options]\n", "用法：edb 命令 表 [选项]\n"},
      {tools::kPasswordOptions[0], tools::kPasswordOptions[1], tools::kWaitOption},
      {
          {"create",
           {{"--field", true}},
           cmd_create,
           {"  create TABLE --field NAME:TYPE[:SIZE] ...   make a new table (TYPE 1-12, SIZE for "
            "text)\n",
            "  create 表 --field 名称:类型[:长度] ...   新建表（类型为 "
            "1-12，文本字段给出长度）\n"}},
          {"info",
           {},
           cmd_info,
           {"  info TABLE                                  header, fields and counts\n",
            "  info 表                              文件头、字段和记录数\n"}},
          {"dump",
           {{"--json"}},
           cmd_dump,
           {"  dump TABLE [--json]                         every record\n",
            "  dump 表 [--json]                     列出每条记录\n"}},
          {"check",
           {{"--created"}},
           cmd_check,
           {"  check TABLE [--created]                     verify the table and its side file\n",
            "  check 表 [--created]                 检查表及其附属文件\n"}},
          {"append",
           {},
           cmd_append,
           {"  append TABLE                                append an empty record, print its "
            "number\n",
            "  append 表                            追加一条空记录并输出其编号\n"}},
          {"set",
           {{"--hex", true}, {"--file", true}, {"--empty"}},
           cmd_set,
           {"  set TABLE RECORD FIELD (VALUE | --hex HEX | --file PATH | --empty)\n",
            "  set 表 记录 字段 (值 | --hex 十六进制 | --file 文件 | --empty)\n"}},
          {"get",
           {{"--file", true}},
           cmd_get,
           {"  get TABLE RECORD FIELD [--file PATH]        a field's value as set --file takes "
            "it,\n"
            "                                              to standard output or a new file\n",
            "  get 表 记录 字段 [--file 文件]       输出字段的值（与 set --file 所取相同），\n"
            "                                       写到标准输出或新文件\n"}},
          {"delete",
           {},
           cmd_delete,
           {"  delete TABLE RECORD                         mark a record deleted\n",
            "  delete 表 记录                       给记录加删除标记\n"}},
          {"pack",
           {},
           cmd_pack,
           {"  pack TABLE                                  remove the records marked deleted\n",
            "  pack 表                              移除带删除标记的记录\n"}},
          // --force only to say that it is gone.
          {"recover",
           {{"--list"}, {"--drop"}, {"--force"}},
           cmd_recover,
           {"  recover TABLE [--list | --drop]             deal with a change a crash cut off;\n"
            "                                              --list, --drop: the journals set "
            "aside\n",
            "  recover 表 [--list | --drop]         处理被崩溃中断的修改；\n"
            "                                       --list、--drop：列出或删除搁置的日志\n"}},
          {"repair",
           {},
           cmd_repair,
           {"  repair TABLE                                free leaked blocks, clear broken "
            "references,\n"
            "                                              cut what the header does not count\n",
            "  repair 表                            收回泄漏的块，清除失效的引用，\n"
            "                                       截去文件头未计入的部分\n"}},
      },
      {"options: --password P, or --password-file FILE (its first line), or else the\n"
       "         environment variable EDB_PASSWORD (default empty); --wait SECONDS (for a table\n"
       "         in use, default 10); --help, -h; --version; -- ends the options.\n"
       "RECORD is 1 to the number of records. Exit status: 0 done; 1 failed (a storage error,\n"
       "a table in use or damaged, problems found); 2 a usage error or bad input.\n",
       "选项：--password 密码，或 --password-file 文件（取其第一行），否则取环境变量\n"
       "      EDB_PASSWORD（默认为空）；--wait 秒数（表被占用时等待，默认 10）；\n"
       "      --help, -h；--version；-- 之后不再是选项。\n"
       "记录为 1 到记录数。退出状态：0 完成；1 失败（存储错误、表被占用或已损坏、发现问题）；\n"
       "2 用法错误或输入有误。\n"});
  return kTable;
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 output is set up before anything is printed, including usage text and errors.
  platform::use_utf8_output();
  const tools::CommandTable<Run>& table = commands();
  return tools::run_command(table.program(), [&] {
    // Parsing runs inside run_command, so a usage error, --help or --version ends through a Stop
    // with its status.
    const auto given = table.parse(platform::program_arguments(argc, argv));
    return given.command.run(args_from(given.arguments));
  });
}
