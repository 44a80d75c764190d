// The contract of the file layer, run against every file system the engine may stand on:
// the system's own (POSIX or Windows) and the in-memory one of the tests and fuzzers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "storage/error.h"
#include "storage/file.h"
#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

// A place to make files in, on one file system.
class Place {
 public:
  virtual ~Place() = default;
  virtual FileSystem& fs() = 0;
  virtual std::string file(const std::string& name) const = 0;
  virtual void make_folder(const std::string& name) = 0;
  // Whether the system itself matches folder names ignoring case (Windows does).
  virtual bool folders_ignore_case() const = 0;
};

class NativePlace final : public Place {
 public:
  FileSystem& fs() override { return native_file_system(); }
  // Names are given with "/"; the system's own separator goes between.
  std::string file(const std::string& name) const override {
    std::string path = dir_.file(name);
    for (char& c : path) {
      if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return path;
  }
  void make_folder(const std::string& name) override {
    std::filesystem::create_directory(file(name));
  }
  bool folders_ignore_case() const override {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
  }

 private:
  testing::TempDir dir_;
};

class MemoryPlace final : public Place {
 public:
  FileSystem& fs() override { return fs_; }
  std::string file(const std::string& name) const override { return "/base/" + name; }
  void make_folder(const std::string&) override {}  // names alone make its folders
  bool folders_ignore_case() const override { return false; }

 private:
  MemoryFileSystem fs_;
};

using MakePlace = std::function<std::unique_ptr<Place>()>;

class FileContract : public ::testing::TestWithParam<MakePlace> {
 protected:
  void SetUp() override { place_ = GetParam()(); }
  FileSystem& fs() { return place_->fs(); }
  std::string file(const std::string& name) const { return place_->file(name); }

  std::unique_ptr<File> create(const std::string& path) {
    std::unique_ptr<File> f;
    EXPECT_EQ(fs().create(path, &f), 0) << path;
    return f;
  }
  std::unique_ptr<File> open(const std::string& path, OpenMode mode = OpenMode::read_write) {
    std::unique_ptr<File> f;
    EXPECT_EQ(fs().open(path, mode, ShareMode::deny_none, &f), 0) << path;
    return f;
  }
  std::string contents(File& f) {
    std::string b(static_cast<size_t>(f.length()), '\0');
    EXPECT_EQ(f.read_at(0, b.data(), b.size()), static_cast<int64_t>(b.size()));
    return b;
  }

  std::unique_ptr<Place> place_;
};

TEST_P(FileContract, CreateMakesAnEmptyFileAndNeverReplacesOne) {
  const std::string path = file("t.edb");
  auto f = create(path);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->length(), 0);
  EXPECT_EQ(f->write_at(0, "kept", 4), 4);
  std::unique_ptr<File> again;
  EXPECT_EQ(fs().create(path, &again), kAccessDenied);
  f.reset();
  EXPECT_EQ(contents(*open(path)), "kept");
}

TEST_P(FileContract, PositionedReadsWritesLengthAndTruncation) {
  auto f = create(file("t.edb"));
  EXPECT_EQ(f->write_at(4, "abcd", 4), 4);  // past the end: the gap reads as 0 bytes
  EXPECT_EQ(contents(*f), std::string("\0\0\0\0abcd", 8));
  char buf[8] = {};
  EXPECT_EQ(f->read_at(6, buf, 8), 2);  // short at the end
  EXPECT_EQ(std::string(buf, 2), "cd");
  EXPECT_EQ(f->read_at(8, buf, 8), 0);
  EXPECT_EQ(f->read_at(100, buf, 8), 0);
  EXPECT_EQ(f->read_at(-1, buf, 1), kSeekFailed);
  EXPECT_EQ(f->write_at(-1, buf, 1), kSeekFailed);
  EXPECT_EQ(f->truncate(6), 0);
  EXPECT_EQ(contents(*f), std::string("\0\0\0\0ab", 6));
  EXPECT_EQ(f->truncate(9), 0);  // longer: 0 bytes
  EXPECT_EQ(contents(*f), std::string("\0\0\0\0ab\0\0\0", 9));
  EXPECT_EQ(f->truncate(-1), kSeekFailed);
  EXPECT_EQ(f->sync(), 0);
  // Another open sees the same bytes at once.
  EXPECT_EQ(contents(*open(file("t.edb"), OpenMode::read_only)), contents(*f));
}

TEST_P(FileContract, RemoveTakesTheNameAway) {
  const std::string path = file("t.edb-journal");
  create(path)->write_at(0, "x", 1);
  EXPECT_EQ(fs().sync_folder(path), 0);
  EXPECT_EQ(fs().exists(path), 1);
  EXPECT_EQ(fs().remove(path), 0);
  EXPECT_EQ(fs().sync_folder(path), 0);
  EXPECT_EQ(fs().exists(path), 0);
  std::unique_ptr<File> f;
  EXPECT_EQ(fs().open(path, OpenMode::read_only, ShareMode::deny_none, &f), kFileNotFound);
  EXPECT_EQ(fs().remove(path), kFileNotFound);
  EXPECT_EQ(fs().find_ignoring_case(path), "");
  // The name is free for a new file, which starts empty.
  EXPECT_EQ(create(path)->length(), 0);
}

// A journal that is not obeyed is set aside under another name; a name already taken (an
// earlier set-aside journal) is never replaced.
TEST_P(FileContract, RenameMovesAFileAndNeverReplacesOne) {
  const std::string from = file("t.edb.journal"), taken = file("t.edb.journal-set-aside");
  create(from)->write_at(0, "journal", 7);
  create(taken)->write_at(0, "earlier", 7);
  EXPECT_EQ(fs().rename(from, taken), kAccessDenied);
  EXPECT_EQ(contents(*open(taken)), "earlier");
  const std::string free = file("t.edb.journal-set-aside-2");
  EXPECT_EQ(fs().rename(from, free), 0);
  EXPECT_EQ(fs().exists(from), 0);
  EXPECT_EQ(contents(*open(free)), "journal");
  EXPECT_EQ(fs().rename(from, file("elsewhere")), kFileNotFound);
}

TEST_P(FileContract, OpenNeverCreates) {
  std::unique_ptr<File> f;
  EXPECT_EQ(fs().open(file("none.edb"), OpenMode::read_write, ShareMode::deny_none, &f),
            kFileNotFound);
  EXPECT_EQ(fs().open("", OpenMode::read_only, ShareMode::deny_none, &f), kFileNotFound);
  EXPECT_EQ(fs().find_ignoring_case(file("none.edb")), "");
  EXPECT_EQ(fs().exists(file("none.edb")), 0);
  EXPECT_EQ(fs().exists(file("no folder/none.edb")), 0);
}

TEST_P(FileContract, LocksConflictBetweenOpensAndEndWithThem) {
  create(file("t.edb"))->write_at(0, std::string(600, 'x').data(), 600);
  auto a = open(file("t.edb"));
  auto b = open(file("t.edb"), OpenMode::read_only);
  ASSERT_EQ(a->lock(16, 1), 0);
  EXPECT_EQ(b->lock(16, 1), kLockViolation);
  EXPECT_EQ(b->lock(0, 0x7fffffff), kLockViolation);  // a range over the held byte
  EXPECT_EQ(b->lock(17, 1), 0);
  EXPECT_EQ(a->lock(5000, 1), 0);  // past the end of the file
  EXPECT_EQ(a->unlock(16, 1), 0);
  EXPECT_EQ(b->lock(16, 1), 0);
  b.reset();  // closing releases its locks
  EXPECT_EQ(a->lock(16, 2), 0);
}

// Only the last component ignores case; folders are matched as the system matches them.
TEST_P(FileContract, NamesAreFoundIgnoringTheCaseOfTheLastComponent) {
  place_->make_folder("Sub");
  const std::string path = file("Sub/CPU.EDT");
  create(path)->write_at(0, "side", 4);
  EXPECT_EQ(fs().find_ignoring_case(path), path);
  // Another case finds a path that opens the same file (a system that ignores case itself
  // may give the name as asked).
  const std::string found = fs().find_ignoring_case(file("Sub/cpu.edt"));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(contents(*open(found, OpenMode::read_only)), "side");
  EXPECT_EQ(fs().find_ignoring_case(file("Sub/cpu.edtx")), "");
  EXPECT_EQ(fs().find_ignoring_case(file("Sub/cpu.ed")), "");
  EXPECT_EQ(fs().find_ignoring_case(file("sub/CPU.EDT")).empty(), !place_->folders_ignore_case());
  EXPECT_EQ(fs().absolute_path(path), path);
}

INSTANTIATE_TEST_SUITE_P(Native, FileContract, ::testing::Values(MakePlace([] {
                           return std::make_unique<NativePlace>();
                         })));
INSTANTIATE_TEST_SUITE_P(Memory, FileContract, ::testing::Values(MakePlace([] {
                           return std::make_unique<MemoryPlace>();
                         })));

}  // namespace
}  // namespace storage
