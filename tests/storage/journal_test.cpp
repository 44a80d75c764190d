// The journal's own soundness: it reads back whole, and a journal cut off at any length or with
// any byte changed (but its undo mark) is never taken as a change: cut off (ours, before its
// trailer) or bad (set aside). Its steps must be the ones its header counts, give the lengths
// it names, and write only inside its ranges.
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

// A step of make_journal: a write of `len` bytes, or (len 0) a length.
struct Step {
  JournalFile file;
  int64_t pos, len;
  bool tail = false;  // a write of a pack's tail
};

// The four steps the versions below name: two writes of the side file, its cut, a write of the
// table file.
std::vector<Step> steps() {
  return {{JournalFile::side, 500, 100},
          {JournalFile::side, 1000, 100},
          {JournalFile::side, 1536, 0},
          {JournalFile::table, 16, 8}};
}

// Three ranges over a table file of 3000 bytes and a side file of 2048 cut to 1536, then the
// steps (version 3), or none (version 2). `deferred`: the second range's versions are filled
// in after the steps, as a pack's tail's are.
std::string make_journal(MemoryFileSystem& fs, const JournalLengths& l,
                         const std::vector<Step>& redo = steps(),
                         uint32_t version = kJournalVersion, bool deferred = false) {
  fs.add("/t", testing::pattern(3000, 1));
  fs.add("/s", testing::pattern(2048, 2));
  fs.add("/j", "");
  auto t = open(fs, "/t"), s = open(fs, "/s"), j = open(fs, "/j");
  JournalSubject subject;
  subject.record = 3;
  subject.id = 17;
  subject.field = 5;
  subject.field_name = "\xcd\xbc\xb1\xea";
  JournalWriter w(*j, version);
  EXPECT_EQ(w.header(l, 4, {subject}), 0);
  EXPECT_EQ(w.range(RangeKind::overwrite, JournalFile::table, 16, 8, 0, t.get(),
                    versions(16, 8, {{{3, 77}}})),
            0);
  const std::vector<std::vector<ChunkVersion>> side_versions = {{{0, 1}}, {{1, 2}, {2, 3}}, {}};
  JournalWriter::Deferred later;
  if (deferred) {
    EXPECT_EQ(w.begin_range(RangeKind::overwrite, JournalFile::side, 500, 700, 0, s.get()), 0);
    EXPECT_EQ(w.defer_versions(3, &later), 0);
  } else {
    EXPECT_EQ(w.range(RangeKind::overwrite, JournalFile::side, 500, 700, 0, s.get(),
                      versions(500, 700, side_versions)),
              0);
  }
  EXPECT_EQ(
      w.range(RangeKind::cut, JournalFile::side, 1536, 512, 2, s.get(), versions(1536, 512, {{}})),
      0);
  for (const Step& step : version >= 3 ? redo : std::vector<Step>{}) {
    if (step.len == 0) {
      EXPECT_EQ(w.length_step(step.file, step.pos), 0);
      continue;
    }
    const std::string bytes = testing::pattern(static_cast<size_t>(step.len), 9);
    EXPECT_EQ(w.begin_write(step.file, step.pos, step.len, step.tail), 0);
    EXPECT_EQ(w.write_bytes(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(w.end_write(), 0);
  }
  if (deferred) {
    for (const auto& chunk : side_versions) EXPECT_EQ(w.fill_versions(later, chunk), 0);
    EXPECT_EQ(w.end_deferred(later), 0);
  }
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

JournalState state_of(const std::string& bytes, Journal* j = nullptr, std::string* why = nullptr) {
  MemoryFileSystem fs;
  fs.add("/j", bytes);
  Journal journal;
  JournalState state;
  std::string said;
  EXPECT_EQ(read_journal(*open(fs, "/j"), &journal, &state, &said), 0);
  if (j) *j = journal;
  if (why) *why = said;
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
  // The steps, each write with the bytes it puts there.
  EXPECT_TRUE(j.rolls_forward());
  ASSERT_EQ(j.redo.size(), 4u);
  EXPECT_EQ(j.redo[1].kind, JournalStep::Kind::write);
  EXPECT_EQ(j.redo[1].file, JournalFile::side);
  EXPECT_EQ(j.redo[1].pos, 1000);
  EXPECT_EQ(fs.bytes("/j").substr(static_cast<size_t>(j.redo[1].bytes_at), 100),
            testing::pattern(100, 9));
  EXPECT_EQ(j.redo[2].kind, JournalStep::Kind::length);
  EXPECT_EQ(j.redo[2].pos, 1536);
}

// Versions filled in place after the steps (a pack's tail's) make the very same journal; room
// kept for other than the versions given is refused.
TEST(JournalTest, VersionsFilledInLaterMakeTheSameJournal) {
  MemoryFileSystem a, b;
  EXPECT_EQ(make_journal(a, lengths(), steps(), kJournalVersion, true), make_journal(b, lengths()));
  MemoryFileSystem c;
  c.add("/s", testing::pattern(2048, 2));
  c.add("/j", "");
  auto s = open(c, "/s"), j = open(c, "/j");
  JournalWriter w(*j);
  ASSERT_EQ(w.header(lengths(), 4, {}), 0);
  ASSERT_EQ(w.begin_range(RangeKind::overwrite, JournalFile::side, 500, 700, 0, s.get()), 0);
  JournalWriter::Deferred later;
  ASSERT_EQ(w.defer_versions(2, &later), 0);
  EXPECT_EQ(w.fill_versions(later, {{0, 1}}), 0);
  EXPECT_NE(w.fill_versions(later, {{1, 2}, {2, 3}}), 0);  // more than room was kept for
  EXPECT_NE(w.end_deferred(later), 0);                     // and a chunk still to come
}

// A journal an older program left (version 2, no steps) still reads, and is put back rather
// than finished; so is one whose undo mark says its own program began to undo it.
TEST(JournalTest, AVersion2JournalOrAMarkedOneIsPutBack) {
  MemoryFileSystem fs;
  Journal j;
  ASSERT_EQ(state_of(make_journal(fs, lengths(), {}, kJournalVersionRollbackOnly), &j),
            JournalState::complete);
  EXPECT_EQ(j.version, 2u);
  EXPECT_TRUE(j.redo.empty());
  EXPECT_FALSE(j.rolls_forward());
  const std::string whole = make_journal(fs, lengths());
  auto f = open(fs, "/j");
  ASSERT_EQ(mark_journal_undoing(*f), 0);
  const std::string marked = fs.bytes("/j");
  EXPECT_EQ(marked.size(), whole.size());
  ASSERT_EQ(state_of(marked, &j), JournalState::complete);
  EXPECT_TRUE(j.undoing);
  EXPECT_FALSE(j.rolls_forward());
}

// Steps that disagree with the rest of the journal make it bad, whatever their checksums.
TEST(JournalTest, StepsThatDisagreeWithTheJournalMakeItBad) {
  {
    MemoryFileSystem fs;
    EXPECT_EQ(state_of(make_journal(fs, lengths())), JournalState::complete);
    std::vector<Step> tail = steps();
    tail[3].tail = true;
    EXPECT_EQ(state_of(make_journal(fs, lengths(), tail)), JournalState::complete);
  }
  const struct {
    const char* what;
    void (*spoil)(std::vector<Step>*);
    const char* why;
  } cases[] = {
      {"fewer steps than the header counts", [](std::vector<Step>* s) { s->pop_back(); },
       "steps other than the header counts"},
      {"more steps than the header counts",
       [](std::vector<Step>* s) {
         s->push_back({JournalFile::table, 16, 4});
       },
       "steps other than the header counts"},
      {"a write outside the ranges",
       [](std::vector<Step>* s) {
         (*s)[3] = {JournalFile::table, 100, 8};
       },
       "a step that writes outside the journal's ranges"},
      {"a write running out of its range",
       [](std::vector<Step>* s) {
         (*s)[1] = {JournalFile::side, 1100, 200};
       },
       "a step that writes outside the journal's ranges"},
      {"a write past the longest the file gets",
       [](std::vector<Step>* s) {
         (*s)[3] = {JournalFile::table, 2990, 20};
       },
       "a step that writes outside its file's lengths"},
      {"lengths the header does not name",
       [](std::vector<Step>* s) {
         (*s)[2] = {JournalFile::side, 1600, 0};
       },
       "lengths its steps do not give"},
      {"a length below the shortest",
       [](std::vector<Step>* s) {
         (*s)[2] = {JournalFile::side, 100, 0};
       },
       "a step that gives its file a length the change never gives it"},
      {"tail writes that go back",
       [](std::vector<Step>* s) {
         (*s)[0] = {JournalFile::table, 18, 6, true};
         (*s)[3].tail = true;
       },
       "tail writes out of order"},
      {"a cut range that no step cuts",
       [](std::vector<Step>* s) { std::rotate(s->begin(), s->begin() + 2, s->begin() + 3); },
       "a cut range that no step cuts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Step> redo = steps();
    c.spoil(&redo);
    MemoryFileSystem fs;
    std::string why;
    EXPECT_EQ(state_of(make_journal(fs, lengths(), redo), nullptr, &why), JournalState::bad);
    EXPECT_EQ(why, c.why);
  }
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
