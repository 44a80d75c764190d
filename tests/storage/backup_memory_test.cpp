// A table of 100 MiB backed up, checked and put back, and a value past 64 MiB written and read,
// in bounded memory. This program counts every allocation the code makes outside the file
// system (operator new is its own), so the files held in memory do not count, only what the
// copy, the check, the restore, the write and the read hold; and its file system refuses a
// read or write of more than 1 MiB at once, as reading a file or a value whole would ask. A
// backup or a restore that held the table, or any large part of it, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "storage/check.h"
#include "storage/cipher.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/error.h"
#include "storage/file_wrapper.h"
#include "storage/filename.h"
#include "storage/format.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace {

// Bytes allocated through operator new and not yet freed, outside the file system's calls.
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
thread_local int t_in_file_system = 0;

constexpr size_t kHead = 16;  // before each block: its size, and whether it counts

void* allocate(size_t n) {
  void* raw = std::malloc(n + kHead);
  if (!raw) throw std::bad_alloc();
  auto* head = static_cast<size_t*>(raw);
  head[0] = n;
  head[1] = t_in_file_system == 0 ? 1 : 0;
  if (head[1]) {
    const int64_t live = g_live += static_cast<int64_t>(n);
    int64_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
  }
  return static_cast<char*>(raw) + kHead;
}

void release(void* p) noexcept {
  if (!p) return;
  auto* head = reinterpret_cast<size_t*>(static_cast<char*>(p) - kHead);
  if (head[1]) g_live -= static_cast<int64_t>(head[0]);
  std::free(head);
}

}  // namespace

void* operator new(size_t n) {
  return allocate(n);
}
void* operator new[](size_t n) {
  return allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, size_t) noexcept {
  release(p);
}
void operator delete[](void* p, size_t) noexcept {
  release(p);
}

namespace storage {
namespace {

using testing::kPassword;
using testing::pattern;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kMostAtOnce = kMiB;        // the most one read or write may ask for
constexpr int64_t kMemoryBound = 16 * kMiB;  // what a backup, a check or a restore may hold

// The memory file system, whose own bytes are not counted, refusing large transfers.
class BoundedFiles final : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int64_t largest = 0;  // the most asked for at once

  int open(const std::string& path, OpenMode mode, ShareMode share,
           std::unique_ptr<File>* out) override {
    Uncounted u;
    return wrap(inner().open(path, mode, share, out), out);
  }
  int create(const std::string& path, std::unique_ptr<File>* out) override {
    Uncounted u;
    return wrap(inner().create(path, out), out);
  }
  int remove(const std::string& path) override {
    Uncounted u;
    return inner().remove(path);
  }
  int rename(const std::string& from, const std::string& to) override {
    Uncounted u;
    return inner().rename(from, to);
  }

 private:
  struct Uncounted {
    Uncounted() { ++t_in_file_system; }
    ~Uncounted() { --t_in_file_system; }
  };
  class Bounded final : public FileWrapper {
   public:
    Bounded(std::unique_ptr<File> f, BoundedFiles& fs) : FileWrapper(std::move(f)), fs_(fs) {}
    ~Bounded() override {
      Uncounted u;
      wrap_inner([](std::unique_ptr<File>) { return std::unique_ptr<File>(); });
    }
    int64_t read_at(int64_t pos, void* buf, size_t n) override {
      if (!fits(n)) return kOutOfMemory;
      Uncounted u;
      return inner().read_at(pos, buf, n);
    }
    int64_t write_at(int64_t pos, const void* buf, size_t n) override {
      if (!fits(n)) return kOutOfMemory;
      Uncounted u;
      return inner().write_at(pos, buf, n);
    }
    int truncate(int64_t length) override {
      Uncounted u;
      return inner().truncate(length);
    }
    int lock(int64_t pos, int64_t len) override {
      Uncounted u;
      return inner().lock(pos, len);
    }
    int unlock(int64_t pos, int64_t len) override {
      Uncounted u;
      return inner().unlock(pos, len);
    }

   private:
    bool fits(size_t n) {
      fs_.largest = std::max(fs_.largest, static_cast<int64_t>(n));
      return static_cast<int64_t>(n) <= kMostAtOnce;
    }
    BoundedFiles& fs_;
  };
  int wrap(int rc, std::unique_ptr<File>* out) {
    if (rc == 0) *out = std::make_unique<Bounded>(std::move(*out), *this);
    return rc;
  }
};

// The most held at once, above what was held before, while `run` runs.
template <typename Fn>
int64_t held_while(Fn run) {
  const int64_t before = g_live.load();
  g_peak = before;
  run();
  return g_peak.load() - before;
}

TEST(BackupMemoryTest, A100MiBTableIsBackedUpCheckedAndPutBackInBoundedMemory) {
  MemoryFileSystem disk;
  // Twenty tools of 5 MiB icons: a side file of over 100 MiB (made outside the count).
  ASSERT_NO_FATAL_FAILURE(
      testing::make_tools_directly(disk, "/big.edb", 20, static_cast<size_t>(5 * kMiB)));
  ASSERT_GT(static_cast<int64_t>(disk.bytes("/big.edt").size()), 100 * kMiB);

  BoundedFiles files(disk);
  Database db(files);
  ASSERT_TRUE(db.open_table("/big.edb", kPassword)) << db.error();

  bool copied = false;
  const int64_t backup = held_while([&] { copied = db.copy_table_files("/b.edb", "/b.edt"); });
  ASSERT_TRUE(copied) << db.error();
  EXPECT_TRUE(disk.bytes("/b.edt") == disk.bytes("/big.edt"));
  EXPECT_LE(backup, kMemoryBound) << "a backup held " << backup << " bytes";

  // Changed since: one icon rewritten, one tool added.
  ASSERT_TRUE(db.go_to_record(7) && db.write_field(5, Value::bytes(pattern(3 * kMiB, 99))));
  ASSERT_TRUE(db.append_record() && db.write_field(1, Value::text("later")));

  std::vector<std::string> problems;
  const int64_t check = held_while([&] { problems = check_table(files, "/b.edb", kPassword); });
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_LE(check, kMemoryBound) << "the check held " << check << " bytes";

  bool restored = false, safety = false;
  const int64_t restore = held_while([&] {
    restored = db.replace_table_files(
        "/b.edb", "/b.edt", [&] { return safety = db.copy_table_files("/s.edb", "/s.edt"); });
  });
  ASSERT_TRUE(restored) << db.error();
  EXPECT_TRUE(safety);
  EXPECT_LE(restore, kMemoryBound) << "the restore held " << restore << " bytes";
  EXPECT_TRUE(disk.bytes("/big.edb") == disk.bytes("/b.edb"));
  EXPECT_TRUE(disk.bytes("/big.edt") == disk.bytes("/b.edt"));
  // What it replaced is the safety copy: 21 tools, the rewritten icon.
  Database copy(disk);
  ASSERT_TRUE(copy.open_table("/s.edb", kPassword));
  EXPECT_EQ(copy.record_count(), 21);
  ASSERT_TRUE(db.open_table("/big.edb", kPassword));
  EXPECT_EQ(db.record_count(), 20);
  EXPECT_LE(files.largest, kMostAtOnce);
  std::printf("held at most: backup %lld KiB, check %lld KiB, restore %lld KiB\n",
              static_cast<long long>(backup >> 10), static_cast<long long>(check >> 10),
              static_cast<long long>(restore >> 10));
}

// A value past 64 MiB handed over a piece at a time goes into an empty field, and comes back
// a block at a time, byte for byte, each holding a bounded part of it.
TEST(BackupMemoryTest, A64MiBValueIsWrittenAndReadInBoundedMemory) {
  MemoryFileSystem disk;
  ASSERT_NO_FATAL_FAILURE(testing::make_tools_directly(disk, "/v.edb", 2, 3000));
  BoundedFiles files(disk);
  Database db(files);
  ASSERT_TRUE(db.open_table("/v.edb", kPassword)) << db.error();
  ASSERT_TRUE(db.go_to_record(2));
  const int64_t size = 64 * kMiB + 1;
  const auto byte_at = [](int64_t at) { return static_cast<char>((at * 2654435761u) >> 13); };
  struct Source final : ValueSource {
    int64_t n, at = 0;
    char (*byte)(int64_t);
    int64_t size() const override { return n; }
    bool read(char* buf, size_t k) override {
      for (size_t i = 0; i < k; ++i) buf[i] = byte(at + static_cast<int64_t>(i));
      at += static_cast<int64_t>(k);
      return true;
    }
  } source;
  source.n = size;
  source.byte = byte_at;
  bool wrote = false;
  const int64_t write = held_while([&] { wrote = db.write_field(5, source); });
  ASSERT_TRUE(wrote) << db.error();
  EXPECT_LE(write, kMemoryBound) << "the write held " << write << " bytes";

  struct Sink final : ValueSink {
    int64_t at = 0, wrong = -1;
    char (*byte)(int64_t);
    bool write(const char* p, size_t k) override {
      for (size_t i = 0; i < k; ++i) {
        if (p[i] != byte(at + static_cast<int64_t>(i)) && wrong < 0) wrong = at;
      }
      at += static_cast<int64_t>(k);
      return true;
    }
  } sink;
  sink.byte = byte_at;
  bool read = false;
  const int64_t reading = held_while([&] { read = db.read_field(5, sink); });
  ASSERT_TRUE(read) << db.error();
  EXPECT_EQ(sink.at, size);
  EXPECT_EQ(sink.wrong, -1);
  EXPECT_LE(reading, kMemoryBound) << "the read held " << reading << " bytes";
  EXPECT_LE(files.largest, kMostAtOnce);
  std::printf("held at most: write %lld KiB, read %lld KiB\n", static_cast<long long>(write >> 10),
              static_cast<long long>(reading >> 10));
}

}  // namespace
}  // namespace storage
