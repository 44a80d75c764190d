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
    // The tail's come from its writes (TailVersions).
    ranges_[r].tail = tail && ranges_[r].file == 0 && ranges_[r].pos >= tail->start;
    if (ranges_[r].tail) continue;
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

void VersionBuilder::finish() {
  for (size_t r = 0; r < ranges_.size(); ++r) {
    RangeVersions& v = ranges_[r].versions;
    v = {};
    if (ranges_[r].tail) continue;
    for (size_t k = 0; k < chunks_[r].size(); ++k) {
      if (k > 0) v.next_chunk();
      for (const ChunkVersion& c : chunks_[r][k].versions) v.add(c);
    }
  }
  chunks_.clear();
}

}  // namespace

TailVersions::TailVersions(File& raw_table, const std::vector<PlanRange>& ranges,
                           const TailRewrite& tail, uint32_t first_step, Emit emit)
    : raw_(raw_table), ranges_(ranges), tail_(tail), first_(first_step), emit_(std::move(emit)) {
  for (size_t r = 0; r < ranges_.size(); ++r) {
    if (ranges_[r].tail) tail_ranges_.push_back(r);
  }
  // Emitting starts at the first chunk of the first tail range.
  skip_to_chunk();
}

int64_t TailVersions::chunk_start() const {
  const PlanRange& r = ranges_[tail_ranges_[range_]];
  return chunk_ == 0 ? r.pos : (r.pos / kJournalChunk + chunk_) * kJournalChunk;
}

int64_t TailVersions::chunk_end() const {
  const PlanRange& r = ranges_[tail_ranges_[range_]];
  return std::min(r.pos + r.len, (r.pos / kJournalChunk + chunk_ + 1) * kJournalChunk);
}

void TailVersions::skip_to_chunk() {
  while (range_ < tail_ranges_.size() && chunk_ >= chunk_count(ranges_[tail_ranges_[range_]].pos,
                                                               ranges_[tail_ranges_[range_]].len)) {
    ++range_;
    chunk_ = 0;
  }
}

// Hands on every chunk that ends at or before `pos`: no later write reaches it.
int TailVersions::emit_before(int64_t pos) {
  for (skip_to_chunk(); range_ < tail_ranges_.size() && chunk_end() <= pos; skip_to_chunk()) {
    const int64_t start = chunk_start();
    auto it = open_.find(start);
    std::vector<ChunkVersion> none;
    if (int rc = emit_(tail_ranges_[range_], it == open_.end() ? none : it->second.versions)) {
      return rc;
    }
    if (it != open_.end()) open_.erase(it);
    ++chunk_;
  }
  return 0;
}

int TailVersions::old_bytes(int64_t start, int64_t end, RangeKind kind, std::string* out) {
  out->assign(static_cast<size_t>(end - start), '\0');
  if (kind == RangeKind::grow) return 0;
  const int64_t got = raw_.read_at(start, out->data(), out->size());
  return got < 0 ? static_cast<int>(got) : 0;
}

int TailVersions::write(int64_t pos, const char* p, size_t n) {
  const int64_t end = pos + static_cast<int64_t>(n);
  // The writes come as scheduled: each starts at or after the last one's start and ends past
  // its end, so a chunk below a write's start is done.
  if (writes_ >= tail_.writes.size() || tail_.writes[writes_].pos != pos ||
      tail_.writes[writes_].len != static_cast<int64_t>(n)) {
    return kUnknown;
  }
  if (int rc = emit_before(pos)) return rc;
  const uint32_t step = first_ + static_cast<uint32_t>(writes_);
  const TailRewrite::Write* next =
      writes_ + 1 < tail_.writes.size() ? &tail_.writes[writes_ + 1] : nullptr;
  // Whole chunks are digested four at a time; each chunk takes one version of this write.
  struct Whole {
    Chunk* chunk;
    const char* bytes;
  } whole[4];
  int wholes = 0;
  const auto digest_wholes = [&] {
    const char* bytes[4];
    uint64_t digests[4];
    for (int l = 0; l < 4; ++l) bytes[l] = whole[std::min(l, wholes - 1)].bytes;
    chunk_digests_four(bytes, digests);
    for (int l = 0; l < wholes; ++l) whole[l].chunk->versions.push_back({step, digests[l]});
    wholes = 0;
  };
  for (int64_t at = pos; at < end;) {
    // The tail range holding `at`, and its chunk there.
    const PlanRange* range = nullptr;
    for (size_t r : tail_ranges_) {
      if (ranges_[r].pos <= at && at < ranges_[r].pos + ranges_[r].len) range = &ranges_[r];
    }
    if (!range) return kUnknown;  // a write outside the journal's ranges
    const int64_t cs = std::max(range->pos, at / kJournalChunk * kJournalChunk);
    const int64_t ce = std::min(range->pos + range->len, (at / kJournalChunk + 1) * kJournalChunk);
    const int64_t stop = std::min(end, ce);
    Chunk& c = open_[cs];
    if (at == cs && stop == ce) {
      if (ce - cs == kJournalChunk) {
        whole[wholes++] = {&c, p + (at - pos)};
        if (wholes == 4) digest_wholes();
      } else {
        c.versions.push_back({step, chunk_digest(p + (at - pos), static_cast<size_t>(ce - cs))});
      }
      c.bytes.clear();
      // The next write covers it in part: it starts or ends inside it.
      if (next && ((cs < next->pos && next->pos < ce) ||
                   (cs < next->pos + next->len && next->pos + next->len < ce))) {
        c.bytes.assign(p + (at - pos), static_cast<size_t>(ce - cs));
      }
    } else {
      // Covered in part: on the bytes the chunk holds now.
      if (c.bytes.empty()) {
        if (int rc = old_bytes(cs, ce, range->kind, &c.bytes)) return rc;
      }
      std::memcpy(c.bytes.data() + (at - cs), p + (at - pos), static_cast<size_t>(stop - at));
      c.versions.push_back({step, chunk_digest(c.bytes.data(), c.bytes.size())});
    }
    at = stop;
  }
  if (wholes > 0) digest_wholes();
  ++writes_;
  return 0;
}

int TailVersions::finish() {
  if (writes_ != tail_.writes.size()) return kUnknown;
  return emit_before(INT64_MAX);
}

int plan_versions(Table& t, const TailRewrite* tail, CommitPlan* plan,
                  std::vector<PlanRange>* ranges) {
  PlanFile files[2];
  if (int rc = load_plan_files(t, tail, files)) return rc;
  ranges->clear();
  VersionBuilder b(files, *plan, *ranges);
  b.add_ranges(tail);
  // The tail's writes number the steps after them; they touch no chunk another step writes
  // (the tail stands for every held write in it). Their versions come as they are made.
  uint32_t tail_writes = 0;
  if (tail) {
    tail_writes = static_cast<uint32_t>(tail->writes.size());
    // Each tail write leaves a version in every chunk of the tail's ranges it reaches.
    for (PlanRange& r : *ranges) {
      if (!r.tail) continue;
      for (const TailRewrite::Write& w : tail->writes) {
        Span c;
        if (clip(w.pos, w.pos + w.len, r.pos, r.pos + r.len, &c)) {
          r.tail_versions += static_cast<uint64_t>(chunk_count(c.pos, c.len));
        }
      }
    }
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
