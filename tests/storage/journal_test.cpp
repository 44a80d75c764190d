// The rollback journal's own soundness: it reads back whole, and a journal cut off at any
// length or with any byte changed is never taken as a change: cut off (ours, before its
// trailer) or bad (set aside).
#include "storage/commit/journal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/testing/memory_file.h"
#include "support.h"

namespace storage {
namespace {

std::unique_ptr<File> open(MemoryFileSystem& fs, const std::string& path) {
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.open(path, OpenMode::read_write, ShareMode::deny_none, &f), 0);
  return f;
}

RangeVersions versions(int64_t pos, int64_t len, std::vector<std::vector<ChunkVersion>> per) {
  RangeVersions v;
  EXPECT_EQ(static_cast<int64_t>(per.size()), chunk_count(pos, len));
  for (size_t k = 0; k < per.size(); ++k) {
    if (k > 0) v.next_chunk();
    for (ChunkVersion c : per[k]) v.add(c);
  }
  return v;
}

// Three ranges over a table file of 3000 bytes and a side file of 2048 cut to 1536.
std::string make_journal(MemoryFileSystem& fs, const JournalLengths& l) {
  fs.add("/t", testing::pattern(3000, 1));
  fs.add("/s", testing::pattern(2048, 2));
  fs.add("/j", "");
  auto t = open(fs, "/t"), s = open(fs, "/s"), j = open(fs, "/j");
  JournalSubject subject;
  subject.record = 3;
  subject.id = 17;
  subject.field = 5;
  subject.field_name = "\xcd\xbc\xb1\xea";
  JournalWriter w(*j);
  EXPECT_EQ(w.header(l, 4, {subject}), 0);
  EXPECT_EQ(w.range(RangeKind::overwrite, JournalFile::table, 16, 8, 0, t.get(),
                    versions(16, 8, {{{3, 77}}})),
            0);
  EXPECT_EQ(w.range(RangeKind::overwrite, JournalFile::side, 500, 700, 0, s.get(),
                    versions(500, 700, {{{0, 1}}, {{1, 2}, {2, 3}}, {}})),
            0);
  EXPECT_EQ(
      w.range(RangeKind::cut, JournalFile::side, 1536, 512, 2, s.get(), versions(1536, 512, {{}})),
      0);
  EXPECT_EQ(w.finish(), 0);
  return fs.bytes("/j");
}

JournalLengths lengths() {
  JournalLengths l;
  l.before[0] = l.after[0] = l.low[0] = l.high[0] = 3000;
  l.before[1] = l.high[1] = 2048;
  l.after[1] = l.low[1] = 1536;
  return l;
}

JournalState state_of(const std::string& bytes, Journal* j = nullptr) {
  MemoryFileSystem fs;
  fs.add("/j", bytes);
  Journal journal;
  JournalState state;
  std::string why;
  EXPECT_EQ(read_journal(*open(fs, "/j"), &journal, &state, &why), 0);
  if (j) *j = journal;
  return state;
}

TEST(JournalTest, ReadsBackWhole) {
  MemoryFileSystem fs;
  Journal j;
  ASSERT_EQ(state_of(make_journal(fs, lengths()), &j), JournalState::complete);
  ASSERT_EQ(j.ranges.size(), 3u);
  EXPECT_EQ(j.steps, 4u);
  EXPECT_EQ(j.lengths.after[1], 1536);
  ASSERT_EQ(j.subjects.size(), 1u);
  EXPECT_EQ(j.subjects[0].id, 17);
  EXPECT_EQ(j.subjects[0].field_name, "\xcd\xbc\xb1\xea");
  const JournalRange& r = j.ranges[1];
  EXPECT_EQ(r.kind, RangeKind::overwrite);
  EXPECT_EQ(r.file, JournalFile::side);
  EXPECT_EQ(r.pos, 500);
  EXPECT_EQ(r.len, 700);
  EXPECT_EQ(fs.bytes("/j").substr(r.old_at, 700), testing::pattern(2048, 2).substr(500, 700));
  // 700 bytes from 500 touch chunks 0 to 2, each with its versions in order.
  auto jf = open(fs, "/j");
  VersionReader reader(*jf, r);
  std::vector<ChunkVersion> v;
  ASSERT_EQ(reader.next(&v), 0);
  EXPECT_EQ(v, (std::vector<ChunkVersion>{{0, 1}}));
  ASSERT_EQ(reader.next(&v), 0);
  EXPECT_EQ(v, (std::vector<ChunkVersion>{{1, 2}, {2, 3}}));
  ASSERT_EQ(reader.next(&v), 0);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(j.ranges[2].kind, RangeKind::cut);
  EXPECT_EQ(j.ranges[2].cut_step, 2u);
}

TEST(JournalTest, ACutOffOrChangedJournalIsNeverTakenAsAChange) {
  MemoryFileSystem fs;
  const std::string whole = make_journal(fs, lengths());
  for (size_t n = 0; n < whole.size(); ++n) {
    ASSERT_EQ(state_of(whole.substr(0, n)), JournalState::cut_off) << "cut to " << n;
  }
  EXPECT_NE(state_of(whole + "x"), JournalState::complete);
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    changed[at] = static_cast<char>(changed[at] ^ 0x10);
    ASSERT_NE(state_of(changed), JournalState::complete) << "byte " << at;
  }
  EXPECT_EQ(state_of("not a journal at all"), JournalState::bad);
}

// Lengths that no change can give, even under a sound checksum, make the journal bad.
TEST(JournalTest, ImpossibleLengthsMakeItBad) {
  const struct {
    const char* what;
    void (*spoil)(JournalLengths*);
  } cases[] = {
      {"negative", [](JournalLengths* l) { l->before[0] = -5; }},
      {"shortest above before", [](JournalLengths* l) { l->low[1] = 2000; }},
      {"longest below after", [](JournalLengths* l) { l->high[0] = 10; }},
      {"a range past its file", [](JournalLengths* l) { l->before[1] = l->high[1] = 1600; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JournalLengths l = lengths();
    c.spoil(&l);
    MemoryFileSystem fs;
    EXPECT_EQ(state_of(make_journal(fs, l)), JournalState::bad);
  }
}

}  // namespace
}  // namespace storage
