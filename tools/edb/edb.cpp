// edb: a command-line companion for the toolbox's tables. It reaches the tables only
// through the storage engine's table operations, like the manager does.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "platform/command_line.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "storage/check.h"
#include "storage/cipher.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/field_codec.h"
#include "storage/filename.h"
#include "storage/format.h"
#include "storage/recovery.h"

namespace {

using Json = nlohmann::ordered_json;
constexpr int kExitStorage = tools::kExitFailed;
using tools::kExitUsage;

constexpr tools::Usage kUsage = {
    "usage: edb COMMAND TABLE [options]\n"
    "  create TABLE --field NAME:TYPE[:SIZE] ...   make a new table (TYPE 1-12, SIZE for text)\n"
    "  info TABLE                                  header, fields and counts\n"
    "  dump TABLE [--json]                         every record\n"
    "  check TABLE [--created]                     verify the table and its side file\n"
    "  append TABLE                                append an empty record, print its number\n"
    "  set TABLE RECORD FIELD (VALUE | --hex HEX | --file PATH | --empty)\n"
    "  delete TABLE RECORD                         mark a record deleted\n"
    "  pack TABLE                                  remove the records marked deleted\n"
    "  recover TABLE [--force]                     roll back a change a crash cut off\n"
    "options: --password P (default empty); -- ends the options\n",
    "用法：edb 命令 表 [选项]\n"
    "  create 表 --field 名称:类型[:长度] ...   新建表（类型为 1-12，文本字段给出长度）\n"
    "  info 表                              文件头、字段和记录数\n"
    "  dump 表 [--json]                     列出每条记录\n"
    "  check 表 [--created]                 检查表及其附属文件\n"
    "  append 表                            追加一条空记录并输出其编号\n"
    "  set 表 记录 字段 (值 | --hex 十六进制 | --file 文件 | --empty)\n"
    "  delete 表 记录                       给记录加删除标记\n"
    "  pack 表                              移除带删除标记的记录\n"
    "  recover 表 [--force]                 撤销被崩溃中断的修改\n"
    "选项：--password 密码（默认为空）；-- 之后不再是选项\n"};

struct Args {
  std::string command;
  std::vector<std::string> positional;
  std::string password;
  bool json = false;
  bool created = false;
  bool force = false;
  bool empty = false;
  bool has_hex = false, has_file = false;
  std::string hex, file;
  std::vector<std::string> fields;
};

[[noreturn]] void usage(const std::string& why) {
  tools::usage_error(why);
}

// The arguments after the program's name.
Args parse(const std::vector<std::string>& argv) {
  static constexpr tools::OptionSpec kOptions[] = {
      {"--password", true}, {"--json"},      {"--created"},    {"--force"},
      {"--empty"},          {"--hex", true}, {"--file", true}, {"--field", true},
  };
  const tools::Arguments given = tools::parse_arguments(argv, kOptions);
  Args a;
  a.command = given.command;
  a.positional = given.positional;
  a.password = given.value("--password");
  a.json = given.has("--json");
  a.created = given.has("--created");
  a.force = given.has("--force");
  a.empty = given.has("--empty");
  a.has_hex = given.has("--hex");
  a.hex = given.value("--hex");
  a.has_file = given.has("--file");
  a.file = given.value("--file");
  a.fields = given.values("--field");
  return a;
}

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

std::string number_text(const storage::Value& v) {
  if (v.kind == storage::Value::Kind::integer) return std::to_string(v.integer);
  if (v.kind == storage::Value::Kind::boolean) return v.boolean ? "true" : "false";
  double d = v.real;
  if (!std::isfinite(d)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

int storage_error(int code) {
  std::cerr << "edb: " << code << " " << storage::error_text(code) << "\n";
  if (code == storage::kHotJournal || code == storage::kTableMovedOn) {
    std::cerr << "edb: edb check shows it, edb recover TABLE rolls it back\n";
  }
  return kExitStorage;
}

bool open(storage::Database& db, const Args& a, bool read_only) {
  storage::OpenOptions o;
  o.read_only = read_only;
  return db.open_table(a.positional[0], a.password, o);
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
    char* end = nullptr;
    f.type = static_cast<int32_t>(std::strtol(parts[1].c_str(), &end, 10));
    if (*end) usage("bad type in --field " + definition);
    if (parts.size() == 3) {
      f.size = static_cast<int32_t>(std::strtol(parts[2].c_str(), &end, 10));
      if (*end) usage("bad size in --field " + definition);
    }
    fields.push_back(f);
  }
  std::string error;
  if (!storage::create_table(a.positional[0], fields, a.password, &error)) {
    std::cerr << "edb: " << error << "\n";
    return kExitStorage;
  }
  return 0;
}

// The deciphered first `n` bytes of a file, for showing its header.
std::string read_head(const std::string& path, const std::string& password, size_t n) {
  std::unique_ptr<storage::File> raw;
  auto& fs = storage::native_file_system();
  std::string found = fs.find_ignoring_case(path);
  if (found.empty() ||
      fs.open(found, storage::OpenMode::read_only, storage::ShareMode::deny_none, &raw) != 0) {
    return {};
  }
  storage::EncipheredFile f(std::move(raw), password, storage::kCipherStart);
  std::string b(n, '\0');
  int64_t got = f.read_at(0, b.data(), n);
  b.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return b;
}

int cmd_info(const Args& a) {
  if (a.positional.size() != 1) usage("info takes TABLE");
  storage::Database db;
  if (!open(db, a, true)) return storage_error(db.error());
  int count = db.record_count();
  if (db.error()) return storage_error(db.error());
  std::string path = storage::table_file_path(a.positional[0]);
  std::string h = read_head(path, a.password, storage::kHeaderSize);
  if (h.size() == static_cast<size_t>(storage::kHeaderSize)) {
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
    std::cout << "  " << ++i << " " << platform::gbk_to_utf8(f.name) << " type " << f.type
              << " offset " << f.offset << " size " << storage::field_width(f.type, f.size) << "\n";
  }
  int deleted = 0;
  for (int64_t r = 1; r <= count; ++r) {
    int32_t id = 0;
    if (db.go_to_record(r) && db.read_record_id(&id) && id < 0) ++deleted;
  }
  std::cout << "marked deleted: " << deleted << "\n";
  std::string side = read_head(storage::side_file_path(path), a.password, storage::kSideHeaderSize);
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
  if (!open(db, a, true)) return storage_error(db.error());
  int count = db.record_count();
  if (db.error()) return storage_error(db.error());
  const auto& fields = db.fields();
  std::ostringstream out;
  Json records = Json::array();
  for (int64_t r = 1; r <= count; ++r) {
    if (!db.go_to_record(r)) return storage_error(db.error());
    int32_t id = 0;
    if (!db.read_record_id(&id)) return storage_error(db.error());
    int64_t plain_id = id < 0 ? -int64_t{id} : id;
    Json values = Json::object();
    if (!a.json)
      out << "record " << r << " id " << plain_id << (id < 0 ? " (deleted)" : "") << "\n";
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& f = fields[i];
      storage::Value v = db.read_field(static_cast<int>(i) + 1);
      int err = db.error();
      std::string raw;
      bool chain = storage::is_chain_type(f.type);
      if (!err && !chain && f.type != storage::kText &&
          !db.read_field_bytes(static_cast<int>(i) + 1, &raw)) {
        err = db.error();
      }
      std::string name = platform::gbk_to_utf8(f.name);
      if (a.json) {
        if (err) {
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
        out << "  " << name << ": ";
        if (err)
          out << "error " << err << " " << storage::error_text(err);
        else if (f.type == storage::kText || f.type == storage::kMemo)
          out << platform::gbk_to_utf8(v.data);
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
  }
  if (a.json) {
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

int cmd_check(const Args& a) {
  if (a.positional.size() != 1) usage("check takes TABLE");
  auto& fs = storage::native_file_system();
  storage::CheckOptions options;
  options.as_created = a.created;
  auto problems = storage::check_table(fs, a.positional[0], a.password, options);
  for (const auto& p : problems) std::cout << p << "\n";
  return problems.empty() ? 0 : 1;
}

int cmd_append(const Args& a) {
  if (a.positional.size() != 1) usage("append takes TABLE");
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error());
  if (!db.append_record()) return storage_error(db.error());
  std::cout << db.current_record() + 1 << "\n";
  return 0;
}

int64_t record_number(const std::string& s) {
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end || errno) usage("RECORD must be a whole number: " + s);
  return n;
}

// A value no table could hold whole is refused before it is read.
constexpr std::size_t kValueFileLimit = std::size_t{256} << 20;

void read_value_file(const std::string& path, std::string* bytes) {
  if (platform::read_whole_file(path, kValueFileLimit, bytes)) return;
  if (platform::path_kind(path) == platform::PathKind::file)
    tools::bad_input("cannot read " + path + " (a value file holds at most 256 MiB)");
  tools::bad_input("cannot read " + path);
}

// The raw bytes --hex or --file gives; false when neither does.
bool raw_bytes(const Args& a, std::string* raw) {
  if (a.has_hex) {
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
  long long n = std::strtoll(s.c_str(), &end, 10);
  if (!s.empty() && !*end && !errno) return storage::Value::of_integer(n);
  double d = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) usage("not a number: " + s);
  return storage::Value::of_real(d);
}

// The value the command line gives field `f`: VALUE (text as UTF-8, a number), raw bytes
// (--hex, --file: a number's stored bytes at its width) or none (--empty).
storage::Value value_for(const Args& a, const storage::FieldDescriptor& f) {
  if (a.empty) return storage::Value::none();
  std::string raw;
  const bool have_raw = raw_bytes(a, &raw);
  if (f.type == storage::kByteString)
    return storage::Value::bytes(have_raw ? raw : a.positional[3]);
  if (f.type == storage::kText || f.type == storage::kMemo) {
    return storage::Value::text(have_raw ? raw : tools::to_gbk(a.positional[3]));
  }
  if (!have_raw) return number_value(a.positional[3]);
  const int32_t width = storage::field_width(f.type, f.size);
  if (static_cast<int32_t>(raw.size()) != width) {
    usage("this field takes exactly " + std::to_string(width) + " bytes");
  }
  return storage::decode_field(f, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// The field FIELD names: by name, else by its number.
int field_number(storage::Database& db, const std::string& given) {
  int field = db.find_field(tools::to_gbk(given));
  if (field != 0) return field;
  char* end = nullptr;
  long n = std::strtol(given.c_str(), &end, 10);
  return !*end && n >= 1 && n <= db.field_count() ? static_cast<int>(n) : 0;
}

int cmd_set(const Args& a) {
  int sources = a.has_hex + a.has_file + a.empty;
  if (a.positional.size() != 3 + (sources == 0) || sources > 1) {
    usage("set takes TABLE RECORD FIELD and one of VALUE, --hex, --file, --empty");
  }
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error());
  int64_t record = record_number(a.positional[1]);
  int field = field_number(db, a.positional[2]);
  if (field == 0) return storage_error(storage::kNoSuchField);
  storage::Value value = value_for(a, db.fields()[field - 1]);
  if (!db.go_to_record(record)) return storage_error(db.error());
  if (!db.write_field(field, value)) return storage_error(db.error());
  return 0;
}

int cmd_delete(const Args& a) {
  if (a.positional.size() != 2) usage("delete takes TABLE RECORD");
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error());
  if (!db.go_to_record(record_number(a.positional[1]))) return storage_error(db.error());
  if (!db.mark_deleted()) return storage_error(db.error());
  return 0;
}

// Rolls back a change a crash cut off, and says what it found and did.
int cmd_recover(const Args& a) {
  if (a.positional.size() != 1) usage("recover takes TABLE");
  const auto mode = a.force ? storage::RollbackMode::forced : storage::RollbackMode::automatic;
  storage::RecoveryReport report;
  const int rc =
      storage::recover_table(storage::native_file_system(), a.positional[0], mode, &report);
  const storage::RollbackReport& r = report.rollback;
  if (r.journal == storage::RollbackReport::Journal::none && rc == 0) {
    std::cout << "no journal: nothing to roll back\n";
    return 0;
  }
  if (r.journal == storage::RollbackReport::Journal::incomplete) {
    std::cout << "journal " << report.journal_path
              << ": cut off before the change reached the table; "
              << (r.removed ? "removed" : "not removed") << "\n";
    return rc == 0 ? 0 : storage_error(rc);
  }
  if (r.moved_on) {
    std::cout << "journal " << report.journal_path << ": the table changed since the crash ("
              << r.why << ")\n";
  }
  if (!r.rolled_back) {
    if (rc == storage::kTableMovedOn) {
      std::cerr << "edb: " << rc << " " << storage::error_text(rc) << "\n"
                << "edb: nothing was written; edb recover --force writes the old bytes back "
                   "over what stands there now\n";
      return kExitStorage;
    }
    return storage_error(rc);
  }
  std::cout << "journal " << report.journal_path << ": rolled back"
            << (r.moved_on ? " by force" : "") << ", " << r.restored_bytes[0]
            << " bytes of the table file and " << r.restored_bytes[1]
            << " of the side file written back; journal " << (r.removed ? "removed" : "not removed")
            << "\n";
  return rc == 0 ? 0 : storage_error(rc);
}

int cmd_pack(const Args& a) {
  if (a.positional.size() != 1) usage("pack takes TABLE");
  storage::Database db;
  if (!open(db, a, false)) return storage_error(db.error());
  if (!db.pack_table()) return storage_error(db.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::use_utf8_output();
  return tools::run_command("edb", kUsage.shown(), [&] {
    Args a = parse(platform::program_arguments(argc, argv));
    if (a.command == "create") return cmd_create(a);
    if (a.command == "info") return cmd_info(a);
    if (a.command == "dump") return cmd_dump(a);
    if (a.command == "check") return cmd_check(a);
    if (a.command == "append") return cmd_append(a);
    if (a.command == "set") return cmd_set(a);
    if (a.command == "delete") return cmd_delete(a);
    if (a.command == "pack") return cmd_pack(a);
    if (a.command == "recover") return cmd_recover(a);
    if (a.command == "--help" || a.command == "help") {
      std::cout << kUsage.shown();
      return 0;
    }
    usage("unknown command " + a.command);
  });
}
