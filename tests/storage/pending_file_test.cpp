// The change buffer under a table's cipher: while it holds a change, reads and the length see
// every write and cut of it, marks take parts of it back, and what it hands the commit
// (ranges, new bytes, final length) turns the file as it was into the file as it reads.
#include "storage/files/pending_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "storage/error.h"
#include "storage/testing/memory_file.h"

namespace storage {
namespace {

std::string contents(File& f) {
  std::string b(static_cast<size_t>(f.length()), '\0');
  EXPECT_EQ(f.read_at(0, b.data(), b.size()), static_cast<int64_t>(b.size()));
  return b;
}

// The commit's view: the old bytes with every range set to its new bytes, at the final length.
std::string committed(PendingFile& p, const std::string& old) {
  std::string out = old;
  const int64_t orig = static_cast<int64_t>(old.size());
  for (const auto& r : p.ranges(orig)) {
    if (out.size() < static_cast<size_t>(r.pos + r.len)) out.resize(r.pos + r.len, '\0');
    // copy_new sets only held bytes; the rest of a range is 0 bytes.
    std::string fresh(static_cast<size_t>(r.len), '\0');
    p.copy_new(r.pos, fresh.data(), fresh.size());
    out.replace(r.pos, r.len, fresh);
  }
  out.resize(static_cast<size_t>(p.final_length(orig)), '\0');
  return out;
}

TEST(PendingFileTest, HeldWritesAndCutsReadBackAndCommitToTheSameBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    MemoryFileSystem fs;
    std::string old(rng() % 3000, '\0');
    for (char& c : old) c = static_cast<char>('a' + rng() % 26);
    fs.add("/f", old);
    std::unique_ptr<File> raw;
    ASSERT_EQ(fs.open("/f", OpenMode::read_write, ShareMode::deny_none, &raw), 0);
    PendingFile p(std::move(raw));
    p.hold();
    std::string model = old;
    std::vector<std::pair<size_t, std::string>> marks;  // (mark, model then)
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
      const int op = static_cast<int>(rng() % 10);
      if (op < 5) {
        const int64_t pos = rng() % (model.size() + 1000);
        std::string bytes(1 + rng() % 1200, rng() % 3 ? static_cast<char>('A' + step) : '\0');
        ASSERT_EQ(p.write_at(pos, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
        if (model.size() < pos + bytes.size()) model.resize(pos + bytes.size(), '\0');
        model.replace(pos, bytes.size(), bytes);
      } else if (op < 7) {
        const int64_t len = rng() % (model.size() + 600);
        ASSERT_EQ(p.truncate(len), 0);
        model.resize(static_cast<size_t>(len), '\0');
      } else if (op < 9) {
        marks.emplace_back(p.mark(), model);
        p.keep_marks(true);
      } else if (!marks.empty()) {
        p.rewind(marks.back().first);
        model = marks.back().second;
        marks.pop_back();
      }
      ASSERT_EQ(p.length(), static_cast<int64_t>(model.size()));
      ASSERT_EQ(contents(p), model);
      const int64_t at = rng() % (model.size() + 10);
      std::string part(rng() % 700, '\0');
      const int64_t got = p.read_at(at, part.data(), part.size());
      ASSERT_EQ(got, std::max<int64_t>(0, std::min<int64_t>(part.size(), model.size() - at)));
      ASSERT_EQ(part.substr(0, got), model.substr(std::min<size_t>(at, model.size()), got));
    }
    EXPECT_EQ(fs.bytes("/f"), old);  // nothing reached the file
    EXPECT_EQ(committed(p, old), model);
    p.discard();
    EXPECT_EQ(contents(p), old);  // and it reads through again
  }
}

// The ranges a commit writes: adjacent writes joined, growth past the old end a range of its
// own, untouched bytes in none.
TEST(PendingFileTest, RangesCoverExactlyTheBytesTheChangeSets) {
  MemoryFileSystem fs;
  fs.add("/f", std::string(1000, 'x'));
  std::unique_ptr<File> raw;
  ASSERT_EQ(fs.open("/f", OpenMode::read_write, ShareMode::deny_none, &raw), 0);
  PendingFile p(std::move(raw));
  p.hold();
  ASSERT_EQ(p.write_at(10, "ab", 2), 2);
  ASSERT_EQ(p.write_at(12, "cd", 2), 2);
  ASSERT_EQ(p.write_at(500, "e", 1), 1);
  ASSERT_EQ(p.write_at(990, "0123456789abcdef", 16), 16);
  auto r = p.ranges(1000);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].pos, 10);
  EXPECT_EQ(r[0].len, 4);
  EXPECT_EQ(r[1].pos, 500);
  EXPECT_EQ(r[2].pos, 990);
  EXPECT_EQ(r[2].len, 10);
  EXPECT_EQ(r[3].pos, 1000);  // the growth
  EXPECT_EQ(r[3].len, 6);
  // Cut below a write and lengthened again: the cut part is set to 0 bytes.
  ASSERT_EQ(p.truncate(800), 0);
  ASSERT_EQ(p.truncate(900), 0);
  r = p.ranges(1000);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2].pos, 800);
  EXPECT_EQ(r[2].len, 100);
  EXPECT_EQ(p.final_length(1000), 900);
}

// A change holds at most kMaxHeld bytes: past it a write fails and holds nothing more, so a
// damaged record size cannot fill the memory. Runs of 0 bytes cost nothing.
TEST(PendingFileTest, AChangeTooLargeToHoldFails) {
  MemoryFileSystem fs;
  fs.add("/f", "");
  std::unique_ptr<File> raw;
  ASSERT_EQ(fs.open("/f", OpenMode::read_write, ShareMode::deny_none, &raw), 0);
  PendingFile p(std::move(raw));
  p.hold();
  const std::string piece(1 << 20, 'x'), zeros(1 << 20, '\0');
  int64_t at = 0;
  for (; at < PendingFile::kMaxHeld; at += piece.size()) {
    ASSERT_EQ(p.write_at(at, piece.data(), piece.size()), static_cast<int64_t>(piece.size()));
  }
  EXPECT_EQ(p.write_at(at, piece.data(), piece.size()), kOutOfMemory);
  EXPECT_EQ(p.length(), at);
  for (int i = 0; i < 100; ++i, at += zeros.size()) {
    ASSERT_EQ(p.write_at(at, zeros.data(), zeros.size()), static_cast<int64_t>(zeros.size()));
  }
  EXPECT_EQ(p.length(), at);
  // Written over, the same bytes count once.
  EXPECT_EQ(p.truncate(0), 0);
  EXPECT_EQ(p.write_at(0, piece.data(), piece.size()), static_cast<int64_t>(piece.size()));
}

// With growth written through, a write that starts exactly at the file's end, past every held
// byte, reaches the file at once (and the length it had before is kept); every other write is
// held as ever: below the end, past it with a gap, over held growth, or after a cut.
TEST(PendingFileTest, GrowthWrittenThroughReachesTheFileAtOnce) {
  const struct {
    const char* what;
    std::function<void(PendingFile&)> before;  // what the change did first
    int64_t pos;
    bool through;
  } cases[] = {
      {"at the end", [](PendingFile&) {}, 8, true},
      {"below the end", [](PendingFile&) {}, 4, false},
      {"past the end", [](PendingFile&) {}, 9, false},
      {"after held growth", [](PendingFile& p) { (void)p.write_at(8, "gg", 2); }, 10, false},
      {"after a cut", [](PendingFile& p) { (void)p.truncate(8); }, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.add("/f", "01234567");
    std::unique_ptr<File> raw;
    ASSERT_EQ(fs.open("/f", OpenMode::read_write, ShareMode::deny_none, &raw), 0);
    PendingFile p(std::move(raw));
    p.hold();
    c.before(p);
    p.write_growth_through(true);
    ASSERT_EQ(p.write_at(c.pos, "new", 3), 3);
    p.write_growth_through(false);
    const std::string on_disk = fs.bytes("/f");
    EXPECT_EQ(on_disk.size() > 8 && on_disk.substr(static_cast<size_t>(c.pos), 3) == "new",
              c.through)
        << on_disk;
    EXPECT_EQ(p.grown_from(), c.through ? 8 : -1);
    std::string back(3, '\0');
    ASSERT_EQ(p.read_at(c.pos, back.data(), 3), 3);
    EXPECT_EQ(back, "new");
    // Off again, growth is held.
    ASSERT_EQ(p.write_at(p.length(), "x", 1), 1);
    EXPECT_EQ(fs.bytes("/f"), on_disk);
  }
}

}  // namespace
}  // namespace storage
