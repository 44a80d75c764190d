#include "storage/commit/chunk_versions.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "storage/cipher.h"
#include "storage/commit/plan_files.h"
#include "storage/error.h"
#include "storage/format.h"

namespace storage {
namespace {

// The chunks of the journal's ranges, and the versions the steps leave in them.
class VersionBuilder {
 public:
  VersionBuilder(const PlanFile files[2], const CommitPlan& plan, std::vector<PlanRange>& ranges)
      : files_(files), plan_(plan), ranges_(ranges) {}

  void add_ranges(const TailRewrite* tail);
  // The tail's writes, each a step of the journal's from `first` on; *writes how many.
  int run_tail(const TailRewrite& tail, uint32_t first, uint32_t* writes);
  int run_steps();
  void finish();

 private:
  struct Chunk {
    std::vector<ChunkVersion> versions;
    int pending = 0;      // steps still to write into it
    std::string current;  // its bytes, while a later step needs them
    bool have_current = false;
  };
  // The range and chunk holding byte `pos` of file `file`; false when none does.
  bool locate(int file, int64_t pos, size_t* range, size_t* chunk) const;
  int64_t chunk_start(size_t r, size_t k) const {
    const PlanRange& pr = ranges_[r];
    return k == 0 ? pr.pos : (pr.pos / kJournalChunk + static_cast<int64_t>(k)) * kJournalChunk;
  }
  int64_t chunk_end(size_t r, size_t k) const {
    const PlanRange& pr = ranges_[r];
    return std::min(pr.pos + pr.len,
                    (pr.pos / kJournalChunk + static_cast<int64_t>(k) + 1) * kJournalChunk);
  }
  // What the chunk held before the change: its old bytes, or 0 bytes past the old end.
  int old_bytes(size_t r, size_t k, std::string* out) const;
  // Puts raw bytes [pos, pos + n) of a write of `step` into the chunks they fall in.
  int feed(uint32_t step, int file, int64_t pos, const char* p, size_t n);

  const PlanFile* files_;
  const CommitPlan& plan_;
  std::vector<PlanRange>& ranges_;
  std::vector<std::vector<Chunk>> chunks_;  // per range
  std::vector<size_t> tail_chunks_;         // (range, chunk) pairs the last tail write touched
};

bool VersionBuilder::locate(int file, int64_t pos, size_t* range, size_t* chunk) const {
  const auto& rs = ranges_;
  auto it =
      std::upper_bound(rs.begin(), rs.end(), std::make_pair(file, pos),
                       [](const std::pair<int, int64_t>& key, const PlanRange& r) {
                         return key.first < r.file || (key.first == r.file && key.second < r.pos);
                       });
  if (it == rs.begin()) return false;
  --it;
  if (it->file != file || pos >= it->pos + it->len) return false;
  *range = static_cast<size_t>(it - rs.begin());
  *chunk = static_cast<size_t>(pos / kJournalChunk - it->pos / kJournalChunk);
  return true;
}

void VersionBuilder::add_ranges(const TailRewrite* tail) {
  for (int i = 0; i < 2; ++i) {
    const PlanFile& f = files_[i];
    if (!f.pending) continue;
    const int64_t before = f.before_len, after = f.after_len;
    const int64_t tail_start = i == 0 && tail ? tail->start : INT64_MAX;
    std::vector<Span> spans;
    for (const PlanStep& s : plan_.steps) {
      if (s.file == i && s.kind == PlanStep::Kind::write) spans.push_back({s.pos, s.len});
    }
    const int64_t watched = i == 0 ? kHeaderSize : kSideHeaderSize;
    if (before > 0) spans.push_back({0, std::min(before, watched)});
    if (after < before) spans.push_back({after, before - after});
    std::vector<Span> merged;
    std::sort(spans.begin(), spans.end(), [](Span a, Span b) { return a.pos < b.pos; });
    for (Span s : spans) {
      Span c;
      if (!clip(s.pos, s.end(), 0, tail_start, &c)) continue;
      if (!merged.empty() && merged.back().end() >= c.pos) {
        merged.back().len = std::max(merged.back().end(), c.end()) - merged.back().pos;
      } else {
        merged.push_back(c);
      }
    }
    if (tail_start < before) merged.push_back({tail_start, before - tail_start});
    uint32_t cut_step = 0;
    for (size_t k = 0; k < plan_.steps.size(); ++k) {
      const PlanStep& s = plan_.steps[k];
      if (s.file == i && s.kind == PlanStep::Kind::truncate && s.pos < before) {
        cut_step = static_cast<uint32_t>(k);
      }
    }
    // Split at the old and the new end: overwritten, cut off, grown.
    for (Span s : merged) {
      const struct {
        RangeKind kind;
        int64_t lo, hi;
      } parts[] = {{RangeKind::overwrite, 0, std::min(before, after)},
                   {RangeKind::cut, after, before},
                   {RangeKind::grow, before, after}};
      std::vector<PlanRange> pieces;
      for (const auto& part : parts) {
        Span c;
        if (clip(s.pos, s.end(), part.lo, part.hi, &c)) {
          pieces.push_back(
              {part.kind, i, c.pos, c.len, part.kind == RangeKind::cut ? cut_step : 0u, {}});
        }
      }
      std::sort(pieces.begin(), pieces.end(),
                [](const PlanRange& a, const PlanRange& b) { return a.pos < b.pos; });
      for (PlanRange& p : pieces) ranges_.push_back(std::move(p));
    }
  }
  chunks_.resize(ranges_.size());
  for (size_t r = 0; r < ranges_.size(); ++r) {
    chunks_[r].resize(static_cast<size_t>(chunk_count(ranges_[r].pos, ranges_[r].len)));
  }
  // How many writes each chunk takes, so bytes are kept only while another write needs them.
  for (const PlanStep& s : plan_.steps) {
    if (s.kind != PlanStep::Kind::write) continue;
    for_each_chunk(s.pos, s.len, [&](int64_t at, int64_t) {
      size_t r, k;
      if (locate(s.file, at, &r, &k)) ++chunks_[r][k].pending;
    });
  }
}

int VersionBuilder::old_bytes(size_t r, size_t k, std::string* out) const {
  const PlanRange& pr = ranges_[r];
  const int64_t at = chunk_start(r, k), n = chunk_end(r, k) - at;
  out->assign(static_cast<size_t>(n), '\0');
  if (pr.kind == RangeKind::grow) return 0;
  File& raw = files_[pr.file].raw();
  const int64_t got = raw.read_at(at, out->data(), out->size());
  return got < 0 ? static_cast<int>(got) : 0;
}

int VersionBuilder::feed(uint32_t step, int file, int64_t pos, const char* p, size_t n) {
  const int64_t end = pos + static_cast<int64_t>(n);
  for (int64_t at = pos; at < end;) {
    size_t r, k;
    if (!locate(file, at, &r, &k)) return kUnknown;  // a write outside the journal's ranges
    const int64_t cs = chunk_start(r, k), ce = chunk_end(r, k);
    const int64_t stop = std::min(end, ce);
    Chunk& c = chunks_[r][k];
    // A chunk's bytes are kept while another write is still to come into it.
    const bool keep = --c.pending > 0;
    uint64_t digest;
    if (at == cs && stop == ce) {
      digest = chunk_digest(p + (at - pos), static_cast<size_t>(ce - cs));
      if (keep) {
        c.current.assign(p + (at - pos), static_cast<size_t>(ce - cs));
        c.have_current = true;
      }
    } else {
      if (!c.have_current) {
        if (int rc = old_bytes(r, k, &c.current)) return rc;
        c.have_current = true;
      }
      std::memcpy(c.current.data() + (at - cs), p + (at - pos), static_cast<size_t>(stop - at));
      digest = chunk_digest(c.current.data(), c.current.size());
    }
    if (!keep) {
      std::string().swap(c.current);
      c.have_current = false;
    }
    if (c.versions.empty() || c.versions.back().digest != digest) {
      c.versions.push_back({step, digest});
    } else {
      c.versions.back().step = step;
    }
    at = stop;
  }
  return 0;
}

int VersionBuilder::run_steps() {
  std::string buf;
  for (size_t i = 0; i < plan_.steps.size(); ++i) {
    const PlanStep& s = plan_.steps[i];
    if (s.kind != PlanStep::Kind::write) continue;
    const uint32_t step = plan_.journal_step[i];
    if (!s.bytes.empty()) {
      if (int rc = feed(step, s.file, s.pos, s.bytes.data(), s.bytes.size())) return rc;
      continue;
    }
    for (int64_t at = s.pos; at < s.pos + s.len;) {
      const int64_t stop = piece_end(at, s.pos + s.len);
      buf.resize(static_cast<size_t>(stop - at));
      files_[s.file].fresh(at, buf.data(), buf.size());
      if (int rc = feed(step, s.file, at, buf.data(), buf.size())) return rc;
      at = stop;
    }
  }
  return 0;
}

// Where the tail's writes go while the journal is made: into the versions of its chunks.
class TailVersions final : public File {
 public:
  using Feed = std::function<int(int64_t pos, const char* p, size_t n)>;
  explicit TailVersions(Feed feed) : feed_(std::move(feed)) {}
  int64_t write_at(int64_t pos, const void* buf, size_t n) override {
    int rc = feed_(pos, static_cast<const char*>(buf), n);
    return rc != 0 ? rc : static_cast<int64_t>(n);
  }
  int64_t read_at(int64_t, void*, size_t) override { return kUnknown; }
  int64_t length() override { return kUnknown; }
  int truncate(int64_t) override { return kUnknown; }
  int sync() override { return kUnknown; }
  int lock(int64_t, int64_t) override { return kUnknown; }
  int unlock(int64_t, int64_t) override { return kUnknown; }

 private:
  Feed feed_;
};

int VersionBuilder::run_tail(const TailRewrite& tail, uint32_t first, uint32_t* writes) {
  *writes = 0;
  // A tail write may cover a chunk only in part, and the next one starts inside the last one.
  // A chunk holds, exactly: the bytes it was left with when a write last covered it in part
  // (kept until one covers it whole), else the last write's when that one covered it whole
  // (no earlier write can have: each write starts at or after the last one's start and ends
  // past its end), else its old bytes.
  std::map<std::pair<size_t, size_t>, std::string> in_part;
  std::string last;
  int64_t last_at = 0;
  std::string chunk;
  auto sink = std::make_unique<TailVersions>([&](int64_t pos, const char* p, size_t n) -> int {
    const int64_t end = pos + static_cast<int64_t>(n);
    // Each write starts at or after the last one's start and ends past its end, as a pack's
    // batches do.
    if (pos < tail.start ||
        (*writes > 0 && (pos < last_at || end <= last_at + static_cast<int64_t>(last.size())))) {
      return kUnknown;
    }
    const uint32_t step = first + *writes;
    for (int64_t at = pos; at < end;) {
      size_t r, k;
      if (!locate(0, at, &r, &k)) return kUnknown;
      const int64_t cs = chunk_start(r, k), ce = chunk_end(r, k), stop = std::min(end, ce);
      uint64_t digest;
      if (at == cs && stop == ce) {
        digest = chunk_digest(p + (at - pos), static_cast<size_t>(ce - cs));
        in_part.erase({r, k});
      } else {
        auto it = in_part.find({r, k});
        if (it != in_part.end()) {
          chunk = it->second;
        } else if (*writes > 0 && last_at <= cs &&
                   ce <= last_at + static_cast<int64_t>(last.size())) {
          chunk.assign(last, static_cast<size_t>(cs - last_at), static_cast<size_t>(ce - cs));
        } else if (int rc = old_bytes(r, k, &chunk)) {
          return rc;
        }
        std::memcpy(chunk.data() + (at - cs), p + (at - pos), static_cast<size_t>(stop - at));
        digest = chunk_digest(chunk.data(), chunk.size());
        in_part[{r, k}] = chunk;
      }
      auto& v = chunks_[r][k].versions;
      if (v.empty() || v.back().digest != digest) {
        v.push_back({step, digest});
      } else {
        v.back().step = step;
      }
      at = stop;
    }
    last.assign(p, n);
    last_at = pos;
    ++*writes;
    return 0;
  });
  return tail.write(*sink);
}

void VersionBuilder::finish() {
  for (size_t r = 0; r < ranges_.size(); ++r) {
    RangeVersions& v = ranges_[r].versions;
    v = {};
    for (size_t k = 0; k < chunks_[r].size(); ++k) {
      if (k > 0) v.next_chunk();
      for (const ChunkVersion& c : chunks_[r][k].versions) v.add(c);
    }
  }
  chunks_.clear();
}

}  // namespace

int plan_versions(Table& t, const TailRewrite* tail, CommitPlan* plan,
                  std::vector<PlanRange>* ranges) {
  PlanFile files[2];
  if (int rc = load_plan_files(t, tail, files)) return rc;
  ranges->clear();
  VersionBuilder b(files, *plan, *ranges);
  b.add_ranges(tail);
  // The tail's writes first, to number the steps after them; they touch no chunk another step
  // writes (the tail stands for every held write in it).
  uint32_t tail_at = 0, tail_writes = 0;
  for (size_t i = 0; i < plan->steps.size(); ++i) {
    if (plan->steps[i].kind == PlanStep::Kind::tail) tail_at = static_cast<uint32_t>(i);
  }
  if (tail) {
    if (int rc = b.run_tail(*tail, tail_at, &tail_writes)) return rc;
  }
  plan->journal_step.clear();
  uint32_t n = 0;
  for (const PlanStep& s : plan->steps) {
    plan->journal_step.push_back(n);
    n += s.kind == PlanStep::Kind::tail ? tail_writes : 1;
  }
  plan->journal_steps = n;
  for (PlanRange& r : *ranges) {
    if (r.kind == RangeKind::cut) r.cut_step = plan->journal_step[r.cut_step];
  }
  if (int rc = b.run_steps()) return rc;
  b.finish();
  return 0;
}

}  // namespace storage
