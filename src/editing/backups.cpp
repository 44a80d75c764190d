#include "editing/backups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <tuple>

#include "editing/messages.h"
#include "platform/ascii.h"
#include "platform/folder.h"
#include "platform/host_path.h"
#include "storage/check.h"
#include "storage/error.h"
#include "storage/filename.h"

namespace editing {
namespace {

constexpr std::string_view kTableExt = ".EDB", kSideExt = ".EDT", kPartial = ".partial";
constexpr std::string_view kInUse = ".in-use-";
constexpr std::time_t kDay = 24 * 60 * 60;

std::string stamp(std::time_t time) {
  using namespace std::chrono;
  const sys_seconds s{seconds{time}};
  const sys_days day = floor<days>(s);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{s - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A backup's name, "YYYYMMDD-HHMMSS-n": its time and n; false for any other name.
bool parse_name(std::string_view name, std::time_t* time, long* n) {
  if (name.size() < 17 || name[8] != '-' || name[15] != '-' || !all_digits(name.substr(0, 8)) ||
      !all_digits(name.substr(9, 6)) || !all_digits(name.substr(16)) || name.size() > 24)
    return false;
  auto num = [&](size_t at, size_t len) { return std::stoi(std::string(name.substr(at, len))); };
  using namespace std::chrono;
  const year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(4, 2))},
                           day{static_cast<unsigned>(num(6, 2))}};
  if (!ymd.ok() || num(9, 2) > 23 || num(11, 2) > 59 || num(13, 2) > 59) return false;
  const sys_seconds s =
      sys_days{ymd} + hours{num(9, 2)} + minutes{num(11, 2)} + seconds{num(13, 2)};
  *time = static_cast<std::time_t>(s.time_since_epoch().count());
  *n = std::stol(std::string(name.substr(16)));
  return true;
}

bool ends_with_ignoring_case(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && platform::ascii_iequal(s.substr(s.size() - end.size()), end);
}

}  // namespace

std::string utc_text(std::time_t time) {
  const std::string s = stamp(time);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) + ":" +
         s.substr(11, 2) + ":" + s.substr(13, 2);
}

std::vector<bool> kept_by_age(const std::vector<Backup>& all, std::time_t now,
                              const BackupPolicy& policy) {
  // Days and weeks by UTC; the epoch was a Thursday, so +3 days starts weeks on Monday.
  const auto day_of = [](std::time_t t) { return t >= 0 ? t / kDay : (t - kDay + 1) / kDay; };
  const auto week_of = [&](std::time_t t) {
    const std::time_t d = day_of(t) + 3;
    return d >= 0 ? d / 7 : (d - 6) / 7;
  };
  const std::time_t all_until = static_cast<std::time_t>(policy.keep_all_days) * kDay;
  const std::time_t daily_until = static_cast<std::time_t>(policy.daily_days) * kDay;
  const std::time_t weekly_until = static_cast<std::time_t>(policy.weekly_weeks) * 7 * kDay;
  std::vector<bool> kept(all.size(), false);
  std::optional<size_t> newest_older;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::time_t t = all[i].time, age = now - t;
    if (age < all_until) {
      kept[i] = true;
      continue;
    }
    newest_older = i;
    if (age < daily_until)
      kept[i] = i == 0 || day_of(all[i - 1].time) != day_of(t);
    else if (policy.weekly_weeks == 0 || age < weekly_until)
      kept[i] = i == 0 || week_of(all[i - 1].time) != week_of(t);
  }
  if (newest_older) {
    bool any = false;
    for (size_t i = 0; i <= *newest_older; ++i) any = any || kept[i];
    if (!any) kept[*newest_older] = true;
  }
  return kept;
}

Backups::Backups(storage::FileSystem& fs, std::string toolbox_dir, Clock clock, BackupPolicy policy)
    : fs_(fs), dir_(std::move(toolbox_dir)), clock_(std::move(clock)), policy_(policy) {
  if (!clock_) clock_ = [] { return std::time(nullptr); };
}

Backups::~Backups() {
  for (Marker& m : markers_) {
    (void)m.file->unlock(0, 1);
    m.file.reset();
    (void)fs_.remove(m.path);
  }
}

std::string Backups::folder_of(const std::string& table_path) const {
  return platform::native_join(platform::native_join(dir_, kBackupFolderName),
                               storage::file_title(table_path));
}

// A folder made now has its entry in its parent made durable, once, before anything goes in.
bool Backups::make_folder(const std::string& path) {
  const bool there = platform::entry_exists(path);
  if (!platform::make_folder(path)) return false;
  return there || fs_.sync_folder(path) == 0;
}

std::string Backups::key(const std::string& table_path) const {
  std::string k = fs_.absolute_path(table_path);
  for (char& c : k) c = platform::ascii_lower(c);
  return k;
}

std::vector<Backup> Backups::list(const std::string& table_path) const {
  const std::string folder = folder_of(table_path);
  std::vector<std::pair<long, Backup>> found;
  for (const std::string& entry : platform::folder_entries(folder)) {
    if (!ends_with_ignoring_case(entry, kTableExt)) continue;
    Backup b;
    long n = 0;
    b.name = entry.substr(0, entry.size() - kTableExt.size());
    if (!parse_name(b.name, &b.time, &n)) continue;
    b.table_file = platform::native_join(folder, entry);
    b.side_file =
        fs_.find_ignoring_case(platform::native_join(folder, b.name + std::string(kSideExt)));
    found.emplace_back(n, std::move(b));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second.time, a.first) < std::tie(b.second.time, b.first);
  });
  std::vector<Backup> out;
  for (auto& [n, b] : found) out.push_back(std::move(b));
  return out;
}

std::optional<Backup> Backups::find(const std::string& table_path, std::string_view name) const {
  for (Backup& b : list(table_path))
    if (b.name == name) return std::move(b);
  return std::nullopt;
}

bool Backups::take(ToolTable& table, Backup* made, std::string* why, const Backup* keep) {
  const std::string folder = folder_of(table.path());
  if (!make_folder(platform::native_join(dir_, kBackupFolderName)) || !make_folder(folder)) {
    *why = "无法建立备份文件夹 " + folder;
    return false;
  }
  Backup b;
  b.time = clock_();
  // The next free n of this second: two backups in one second keep apart.
  for (long n = 1;; ++n) {
    b.name = stamp(b.time) + "-" + std::to_string(n);
    if (fs_.find_ignoring_case(platform::native_join(folder, b.name + std::string(kTableExt)))
            .empty())
      break;
  }
  b.table_file = platform::native_join(folder, b.name + std::string(kTableExt));
  const std::string side = platform::native_join(folder, b.name + std::string(kSideExt));
  const std::string table_partial = b.table_file + std::string(kPartial);
  const std::string side_partial = side + std::string(kPartial);
  // What a crash left under these names is no backup.
  (void)fs_.remove(table_partial);
  (void)fs_.remove(side_partial);
  const auto drop_partials = [&] {
    (void)fs_.remove(table_partial);
    (void)fs_.remove(side_partial);
  };
  // The copy holds the whole table, which another program's change of any tool holds part
  // of for a moment: it is waited for, a few seconds at most.
  const uint32_t start = fs_.tick_count();
  bool copied = table.copy_files(table_partial, side_partial);
  while (!copied && storage::is_lock_conflict(table.error()) &&
         fs_.tick_count() - start < kBackupWaitMs) {
    drop_partials();
    fs_.sleep_ms(100);
    copied = table.copy_files(table_partial, side_partial);
  }
  if (!copied) {
    *why = storage::is_lock_conflict(table.error())
               ? "这个分类的数据库正被其他程序（例如工具箱本身）使用，等了几秒仍未用完，"
                 "请稍后再试。"
               : failure_text("无法备份 " + table.path(), table.error());
    drop_partials();
    return false;
  }
  // Each file's bytes are durable (the copy made them so); their names, with the folder's one
  // sync.
  const bool has_side = fs_.exists(side_partial) == 1;
  int rc = has_side ? fs_.rename(side_partial, side) : 0;
  if (rc == 0) rc = fs_.rename(table_partial, b.table_file);
  if (rc == 0) rc = fs_.sync_folder(b.table_file);
  if (rc != 0) {
    *why = failure_text("无法写入备份 " + b.table_file, rc);
    drop_partials();
    (void)fs_.remove(b.table_file);
    (void)fs_.remove(side);
    return false;
  }
  if (has_side) b.side_file = side;
  // Only once the new one is whole do the old ones go.
  prune(table.path(), keep);
  *made = std::move(b);
  return true;
}

void Backups::prune(const std::string& table_path, const Backup* keep) {
  const std::vector<Backup> all = list(table_path);
  const std::vector<bool> kept = kept_by_age(all, clock_(), policy_);
  // The backups in use: a marker some run holds locked. One no one holds is left from a crash.
  const std::string folder = folder_of(table_path);
  std::vector<std::string> in_use;
  for (const std::string& entry : platform::folder_entries(folder)) {
    const size_t at = entry.find(kInUse);
    if (at == std::string::npos) continue;
    const std::string path = platform::native_join(folder, entry);
    std::unique_ptr<storage::File> f;
    bool held =
        fs_.open(path, storage::OpenMode::read_write, storage::ShareMode::deny_none, &f) != 0;
    if (!held) {
      held = f->lock(0, 1) != 0;
      if (!held) (void)f->unlock(0, 1);
    }
    if (held) {
      in_use.push_back(entry.substr(0, at));
      continue;
    }
    f.reset();
    (void)fs_.remove(path);
  }
  const auto pinned = [&](const Backup& b) {
    return (keep && b.name == keep->name) ||
           std::find(in_use.begin(), in_use.end(), b.name) != in_use.end();
  };
  for (size_t i = 0; i < all.size(); ++i) {
    if (kept[i] || pinned(all[i])) continue;
    // The table file first: without it what is left is no backup.
    (void)fs_.remove(all[i].table_file);
    if (!all[i].side_file.empty()) (void)fs_.remove(all[i].side_file);
  }
}

void Backups::mark_in_use(const Backup& b) {
  const std::string folder = platform::native_parent(b.table_file);
  std::random_device random;
  for (int attempt = 0; attempt < 4; ++attempt) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", random(), random());
    const std::string path = platform::native_join(folder, b.name + std::string(kInUse) + hex);
    std::unique_ptr<storage::File> f;
    if (fs_.create(path, &f) != 0) continue;
    if (f->lock(0, 1) != 0) {
      f.reset();
      (void)fs_.remove(path);
      continue;
    }
    markers_.push_back({path, std::move(f)});
    return;
  }
  // Without a marker the backup is still kept by its age for a day at least: no change waits
  // for it.
}

bool Backups::newest_serves(ToolTable& table, const Backup& newest) {
  const std::time_t age = clock_() - newest.time;
  if (age >= 0 && age < static_cast<std::time_t>(policy_.interval_minutes) * 60) return true;
  // Unchanged since: the same headers and records, read without writing anything.
  std::string now_stamp, then_stamp;
  if (!table.read_stamp(&now_stamp)) return false;
  storage::Database db(fs_);
  ToolTable copy(db);
  return copy.open(newest.table_file, true) == OpenResult::opened && copy.read_stamp(&then_stamp) &&
         then_stamp == now_stamp;
}

bool Backups::run_started(const std::string& table_path, Backup b) {
  mark_in_use(b);
  first_of_run_.emplace(key(table_path), std::move(b));
  return true;
}

bool Backups::before_change(ToolTable& table, std::string* why) {
  if (table.read_only() || first_of_run_.count(key(table.path()))) return true;
  const std::vector<Backup> all = list(table.path());
  if (!all.empty() && newest_serves(table, all.back()))
    return run_started(table.path(), all.back());
  Backup made;
  if (!take(table, &made, why)) return false;
  return run_started(table.path(), std::move(made));
}

void Backups::guard(ToolTable& table, std::function<void(const std::string& why)> failed) {
  table.set_before_change([this, &table, failed = std::move(failed)] {
    std::string why;
    if (before_change(table, &why)) return true;
    if (failed) failed(why);
    return false;
  });
}

std::optional<Backup> Backups::first_of_run(const std::string& table_path) const {
  const auto it = first_of_run_.find(key(table_path));
  if (it == first_of_run_.end()) return std::nullopt;
  return it->second;
}

Backups::Restored Backups::restore(ToolTable& table, const Backup& backup, std::string* why) {
  // The backup is read whole first (a piece at a time): one that fails the check writes nothing.
  const std::vector<std::string> problems =
      storage::check_table(fs_, backup.table_file, kTablePassword);
  if (!problems.empty()) {
    *why = "备份 " + backup.name + " 已损坏：" + problems.front();
    return Restored::unsound;
  }
  // What it replaces is kept too, once the replace holds the table, has read both pairs and
  // made its journal, so a restore that cannot be made leaves no backup behind; as this run's
  // first change of the table, its backup is the run's.
  Backup made;
  bool asked = false, backed_up = false;
  const bool replaced = table.replace_files(backup.table_file, backup.side_file, [&] {
    asked = true;
    backed_up = take(table, &made, why, &backup);
    return backed_up;
  });
  if (asked && !backed_up) return Restored::not_backed_up;
  if (!replaced) {
    *why = storage::is_lock_conflict(table.error())
               ? "这个分类的数据库正被其他程序（例如工具箱本身）使用，请稍后再试。"
               : failure_text("无法恢复备份 " + backup.name, table.error());
    return Restored::failed;
  }
  run_started(table.path(), std::move(made));
  return Restored::restored;
}

}  // namespace editing
