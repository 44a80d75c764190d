#include "storage/files/locks.h"

#include <algorithm>

#include "storage/error.h"

namespace storage {
namespace {

constexpr int kOnce = -2;  // a wait: one attempt

}  // namespace

int Locks::change_wait_ms() {
  const int wait = lock_wait_ms();
  return wait == -1 ? -1 : std::max(wait, kChangeWaitMs);
}

int Locks::lock(LockedFile file, int64_t pos, int64_t len) {
  return take(file, pos, len, lock_wait_ms());
}

int Locks::try_lock(LockedFile file, int64_t pos, int64_t len) {
  return take(file, pos, len, kOnce);
}

int Locks::lock_or_wait(LockedFile file, int64_t pos, int64_t len) {
  return take(file, pos, len, change_wait_ms());
}

bool Locks::in_ahead(LockedFile file, int64_t pos, int64_t len) const {
  for (const Ahead& a : ahead_) {
    if (a.file == file && a.pos <= pos && pos + len <= a.end) return true;
  }
  return false;
}

int Locks::take(LockedFile file, int64_t pos, int64_t len, int wait) {
  if (pos < 0) return kLockFailed;
  Key key{static_cast<int>(file), pos, len};
  auto it = held_.find(key);
  // Taken ahead: held until the change's locks go, with no count of its own.
  if (it == held_.end() && in_ahead(file, pos, len)) return 0;
  if (it != held_.end()) {
    ++it->second.count;
    return 0;
  }
  Held h{1, false};
  if (file == LockedFile::table && (exempt_ || table_depth_ > 0 || table_kept_)) {
    held_.emplace(key, h);
    return 0;
  }
  File* f = file_of(file);
  if (!f) return kNotOpen;
  int rc =
      wait == kOnce ? f->lock(pos, len) : with_wait(fs_, wait, [&] { return f->lock(pos, len); });
  if (rc != 0) return rc;
  h.on_disk = true;
  held_.emplace(key, h);
  return 0;
}

int Locks::unlock(LockedFile file, int64_t pos, int64_t len) {
  auto it = held_.find(Key{static_cast<int>(file), pos, len});
  if (it == held_.end()) return in_ahead(file, pos, len) ? 0 : kUnlockFailed;
  if (--it->second.count > 0 || keeping_) return 0;
  bool on_disk = it->second.on_disk;
  held_.erase(it);
  if (on_disk) {
    File* f = file_of(file);
    // The table no longer counts the lock either way; a byte the system failed to release
    // goes with the file when it is closed.
    if (f) (void)f->unlock(pos, len);
  }
  return 0;
}

bool Locks::holds(LockedFile file, int64_t pos, int64_t len) const {
  auto it = held_.find(Key{static_cast<int>(file), pos, len});
  return it != held_.end() ? it->second.count > 0 : in_ahead(file, pos, len);
}

int Locks::lock_table(bool waiting) {
  if (table_depth_ > 0 || exempt_ || table_kept_) {
    table_kept_ = false;
    ++table_depth_;
    return 0;
  }
  // The gaps between the table-file bytes this table already holds.
  std::vector<std::pair<int64_t, int64_t>> held;
  for (const auto& [key, h] : held_) {
    auto [file, pos, len] = key;
    if (file == static_cast<int>(LockedFile::table) && h.on_disk && pos < kWholeFile) {
      held.emplace_back(pos, len);
    }
  }
  std::sort(held.begin(), held.end());
  std::vector<std::pair<int64_t, int64_t>> gaps;
  int64_t at = 0;
  for (auto [pos, len] : held) {
    if (pos > at) gaps.emplace_back(at, pos - at);
    at = std::max(at, pos + len);
  }
  if (at < kWholeFile) gaps.emplace_back(at, kWholeFile - at);
  size_t taken = 0;
  int rc = 0;
  for (; taken < gaps.size(); ++taken) {
    int64_t pos = gaps[taken].first, len = gaps[taken].second;
    rc = with_wait(fs_, waiting ? change_wait_ms() : lock_wait_ms(),
                   [&] { return table_->lock(pos, len); });
    if (rc != 0) break;
  }
  if (rc != 0) {
    // Giving back what was taken: nothing more to do if that fails (see unlock).
    for (size_t k = 0; k < taken; ++k) (void)table_->unlock(gaps[k].first, gaps[k].second);
    return rc;
  }
  table_ranges_ = std::move(gaps);
  table_depth_ = 1;
  return 0;
}

int Locks::unlock_table() {
  if (table_depth_ == 0) return kUnlockFailed;
  if (--table_depth_ > 0) return 0;
  if (keeping_ && !exempt_) {
    table_kept_ = true;
    return 0;
  }
  for (auto [pos, len] : table_ranges_) (void)table_->unlock(pos, len);  // as in unlock
  table_ranges_.clear();
  return 0;
}

// Gives locks back in file order: the system keeps a run of neighbouring locks as one range,
// and one given back from its middle splits it, so another order makes the list it searches
// long. Each goes back as it was taken: Windows gives back only a range exactly as locked.
void Locks::unlock_in_order(std::vector<Key> keys) {
  std::sort(keys.begin(), keys.end());
  for (const auto& [file, pos, len] : keys) {
    File* f = file_of(static_cast<LockedFile>(file));
    if (f) (void)f->unlock(pos, len);  // as in unlock
  }
}

int Locks::lock_ahead(LockedFile file, int64_t pos, int64_t len, int64_t count) {
  if (!keeping_ || pos < 0 || len <= 0 || count <= 0) return kLockFailed;
  if (file == LockedFile::table) return kLockFailed;  // its locks follow the table lock
  File* f = file_of(file);
  if (!f) return kNotOpen;
  if (int rc = f->lock(pos, len * count)) return rc;
  // Kept apart from a neighbour: Windows gives back only a range exactly as locked.
  ahead_.push_back({file, pos, pos + len * count});
  return 0;
}

void Locks::take_ahead_back(std::vector<Key>* keys) {
  for (const Ahead& a : ahead_)
    keys->push_back(Key{static_cast<int>(a.file), a.pos, a.end - a.pos});
  ahead_.clear();
}

void Locks::release_all() {
  std::vector<Key> keys;
  for (const auto& [key, h] : held_) {
    if (h.on_disk) keys.push_back(key);
  }
  held_.clear();
  take_ahead_back(&keys);
  unlock_in_order(std::move(keys));
  if ((table_depth_ > 0 || table_kept_) && !exempt_) {
    for (auto [pos, len] : table_ranges_) (void)table_->unlock(pos, len);  // as in unlock
  }
  table_ranges_.clear();
  table_depth_ = 0;
  keeping_ = table_kept_ = false;
}

void Locks::keep_releases() {
  keeping_ = true;
}

void Locks::release_kept() {
  keeping_ = false;
  std::vector<Key> keys;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second.count > 0) {
      ++it;
      continue;
    }
    if (it->second.on_disk) keys.push_back(it->first);
    it = held_.erase(it);
  }
  take_ahead_back(&keys);
  unlock_in_order(std::move(keys));
  if (table_kept_) {
    table_kept_ = false;
    for (auto [pos, len] : table_ranges_) (void)table_->unlock(pos, len);  // as in unlock
    table_ranges_.clear();
  }
}

}  // namespace storage
