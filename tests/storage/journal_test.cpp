// The rollback journal's own soundness: it reads back whole, and a journal cut off at any
// length or with any byte changed is recognised as incomplete, never taken as a change.
#include "storage/journal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/memory_file.h"
#include "support.h"

namespace storage {
namespace {

std::unique_ptr<File> open(MemoryFileSystem& fs, const std::string& path) {
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.open(path, OpenMode::read_write, ShareMode::deny_none, &f), 0);
  return f;
}

// A journal of three ranges over a table file of 3000 bytes and a side file of 2048.
std::string make_journal(MemoryFileSystem& fs) {
  fs.add("/t", testing::pattern(3000, 1));
  fs.add("/s", testing::pattern(2048, 2));
  fs.add("/j", "");
  auto t = open(fs, "/t"), s = open(fs, "/s"), j = open(fs, "/j");
  JournalLengths l;
  l.before[0] = 3000;
  l.after[0] = 3000;
  l.before[1] = 2048;
  l.after[1] = 1536;
  const NewBytes fresh = [](int64_t, char* buf, size_t n) { std::memset(buf, 'n', n); };
  JournalWriter w(*j);
  EXPECT_EQ(w.header(l), 0);
  EXPECT_EQ(w.overwrite(JournalFile::table, 16, 8, *t, fresh), 0);
  EXPECT_EQ(w.overwrite(JournalFile::side, 500, 700, *s, fresh), 0);
  EXPECT_EQ(w.cut(JournalFile::side, 1536, 512, *s), 0);
  EXPECT_EQ(w.finish(), 0);
  return fs.bytes("/j");
}

bool complete(const std::string& bytes, Journal* j = nullptr) {
  MemoryFileSystem fs;
  fs.add("/j", bytes);
  Journal journal;
  bool whole = false;
  EXPECT_EQ(read_journal(*open(fs, "/j"), &journal, &whole), 0);
  if (j) *j = journal;
  return whole;
}

TEST(JournalTest, ReadsBackWhole) {
  MemoryFileSystem fs;
  Journal j;
  ASSERT_TRUE(complete(make_journal(fs), &j));
  ASSERT_EQ(j.ranges.size(), 3u);
  EXPECT_EQ(j.lengths.after[1], 1536);
  EXPECT_EQ(j.ranges[1].kind, RangeKind::overwrite);
  EXPECT_EQ(j.ranges[1].file, JournalFile::side);
  EXPECT_EQ(j.ranges[1].pos, 500);
  EXPECT_EQ(j.ranges[1].len, 700);
  // 700 bytes from 500 touch chunks 0 to 2: three digests after the old bytes.
  EXPECT_EQ(j.ranges[1].digests_at, j.ranges[1].old_at + 700);
  EXPECT_EQ(j.ranges[2].kind, RangeKind::cut);
  EXPECT_EQ(j.ranges[2].digests_at, -1);
  const std::string old = testing::pattern(2048, 2);
  std::string stored = fs.bytes("/j").substr(j.ranges[1].old_at, 700);
  EXPECT_EQ(stored, old.substr(500, 700));
}

TEST(JournalTest, ACutOffOrChangedJournalIsIncomplete) {
  MemoryFileSystem fs;
  const std::string whole = make_journal(fs);
  for (size_t n = 0; n < whole.size(); ++n) {
    ASSERT_FALSE(complete(whole.substr(0, n))) << "cut to " << n;
  }
  EXPECT_FALSE(complete(whole + "x"));
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    changed[at] = static_cast<char>(changed[at] ^ 0x10);
    ASSERT_FALSE(complete(changed)) << "byte " << at;
  }
}

}  // namespace
}  // namespace storage
