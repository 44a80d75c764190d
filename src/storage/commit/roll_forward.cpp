/*
 * Plans and replays the write steps of a journal's redo list, checking by digest that they carry
 * each chunk to the versions the journal records. The chunks of a file are fed to chunk() in order
 * of position, and it keeps a window of the write steps that overlap the current chunk. The byte
 * ranges each step must write are collected as RedoPieces, and chunks touched by a tail write are
 * checked all at once later by plan_tail(). take_pieces() hands the pieces over sorted by step,
 * and redo() replays them and the length steps. flatten() lays one file's pieces over each other
 * in order.
 */
#include "storage/commit/roll_forward.h"

#include <algorithm>
#include <map>

#include "storage/error.h"

namespace storage {
namespace {

constexpr int64_t kPiece = 65536;  // the most a write of a step other than a tail's holds
// How far past a request a step's reader fills its buffer, so chunk-sized reads of one step share
// a journal read.
constexpr size_t kReadAhead = 65536;

}  // namespace

// The stable sort keeps steps with the same start in step order. chunk() and next_ walk these
// lists as cursors, so they are fixed once built.
RedoPlanner::RedoPlanner(File& journal, const Journal& j)
    : journal_(journal), j_(j), last_of_step_(j.redo.size(), -1) {
  for (uint32_t s = 0; s < j.redo.size(); ++s) {
    if (j.redo[s].kind == JournalStep::Kind::write)
      by_pos_[static_cast<int>(j.redo[s].file)].push_back(s);
  }
  for (auto& order : by_pos_) {
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return j.redo[a].pos < j.redo[b].pos; });
  }
}

// A request outside the buffered window refills it from `at` with max(n, min(kReadAhead, bytes
// left in the step)). A short read below n yields kUnknown rather than partial bytes.
int RedoPlanner::read(uint32_t step, int64_t at, char* out, size_t n) {
  Reader& r = readers_[step];
  if (r.at < 0 || at < r.at ||
      at + static_cast<int64_t>(n) > r.at + static_cast<int64_t>(r.buf.size())) {
    const JournalStep& s = j_.redo[step];
    const int64_t left = s.bytes_at + s.len - at;
    r.buf.assign(static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(n),
                                                       std::min<int64_t>(kReadAhead, left))),
                 '\0');
    const int64_t k = journal_.read_at(at, r.buf.data(), r.buf.size());
    if (k < 0) return static_cast<int>(k);
    if (static_cast<size_t>(k) < n) return kUnknown;
    r.buf.resize(static_cast<size_t>(k));
    r.at = at;
  }
  std::copy_n(r.buf.data() + (at - r.at), n, out);
  return 0;
}

// A piece that continues the step's previous piece, in the same file and contiguous in both file
// position and journal offset, only lengthens it. This keeps a step's pieces few.
void RedoPlanner::add_piece(uint32_t step, int file, int64_t pos, int64_t len, int64_t at) {
  int64_t& last = last_of_step_[step];
  if (last >= 0) {
    RedoPiece& p = pieces_[static_cast<size_t>(last)];
    if (p.file == file && p.pos + p.len == pos && p.at + p.len == at) {
      p.len += len;
      return;
    }
  }
  last = static_cast<int64_t>(pieces_.size());
  pieces_.push_back({step, file, pos, len, at});
}

// Overlays, in step order, the journal bytes of each active step later than `state` onto `bytes`,
// and requires each result to match the first version at or after that step. For example, with
// versions at steps 4 and 9 and active steps 4 and 9, the chunk must match version 4 and then
// version 9. It only counts as reached at the last one.
int RedoPlanner::chunk(int file, int64_t pos, std::string bytes, int64_t state, bool exact,
                       const std::vector<ChunkVersion>& v, std::string* why, bool* journal_bad) {
  why->clear();
  *journal_bad = false;
  const int64_t end = pos + static_cast<int64_t>(bytes.size());
  // The write steps that reach this chunk: the chunks come in order of position.
  const std::vector<uint32_t>& order = by_pos_[file];
  std::vector<uint32_t>& active = active_[file];
  while (next_[file] < order.size() && j_.redo[order[next_[file]]].pos < end) {
    active.push_back(order[next_[file]++]);
  }
  // Steps ending at or before this chunk can reach no later chunk, so their readers are freed too.
  std::erase_if(active, [&](uint32_t s) {
    const bool gone = j_.redo[s].pos + j_.redo[s].len <= pos;
    if (gone) readers_.erase(s);
    return gone;
  });
  if (v.empty() || state >= static_cast<int64_t>(v.back().step)) return 0;
  std::vector<uint32_t> steps;
  bool tail = false;
  for (uint32_t s : active) {
    if (static_cast<int64_t>(s) > state) steps.push_back(s);
    tail = tail || j_.redo[s].tail;
  }
  std::sort(steps.begin(), steps.end());
  // A mismatch goes out through why and journal_bad, with 0 returned. The return code is kept for
  // read failures.
  const auto fail = [&](const std::string& what) {
    *journal_bad = exact;
    *why = std::string(file == 0 ? "table file" : "side file") + ": bytes " + std::to_string(pos) +
           "-" + std::to_string(end) + " " + what;
    return 0;
  };
  // Tail steps cannot be checked chunk by chunk here. Only the earliest needed tail step is
  // remembered.
  if (tail) {
    // Planned with the rest of the tail (plan_tail), from the first write it still needs.
    if (steps.empty()) return fail("are not led by the journal's steps to the versions it names");
    if (first_tail_ < 0 || steps.front() < first_tail_) first_tail_ = steps.front();
    return 0;
  }
  bool reached = false;
  for (uint32_t t : steps) {
    const JournalStep& s = j_.redo[t];
    const int64_t a = std::max(pos, s.pos), b = std::min(end, s.pos + s.len);
    const int64_t at = s.bytes_at + (a - s.pos);
    if (int rc = read(t, at, bytes.data() + (a - pos), static_cast<size_t>(b - a))) return rc;
    // After step t the chunk holds the first version of a step at or after it: equal
    // versions in a row may be kept once, under the last of their steps (a pack's tail keeps
    // one for each of its writes).
    auto it = std::find_if(v.begin(), v.end(), [&](const ChunkVersion& c) { return c.step >= t; });
    if (it == v.end() || chunk_digest(bytes.data(), bytes.size()) != it->digest) {
      return fail(exact ? "are not led by the journal's steps to the versions it names"
                        : "are not led by the change's steps to its end");
    }
    add_piece(t, file, a, b - a, at);
    reached = it + 1 == v.end();
  }
  // This also fails when no later step touches the chunk but the chunk is still short of the last
  // version.
  if (!reached) {
    return fail(exact ? "are not led by the journal's steps to the versions it names"
                      : "are not led by the change's steps to its end");
  }
  return 0;
}

// Rebuilds each table chunk of the journal's ranges from the file's current bytes plus every tail
// write from first_tail_ on. Each stage must match the versions and end at the last. Only then are
// whole pieces added for all of those writes.
int RedoPlanner::plan_tail(File& table, std::string* why) {
  why->clear();
  if (first_tail_ < 0) return 0;
  std::vector<uint32_t> writes;  // from the first needed on, in order (their starts go up)
  for (uint32_t s = static_cast<uint32_t>(first_tail_); s < j_.redo.size(); ++s) {
    if (j_.redo[s].tail) writes.push_back(s);
  }
  size_t next = 0;
  std::vector<uint32_t> active;
  std::vector<ChunkVersion> v;
  std::string bytes;
  const int64_t length = table.length();
  if (length < 0) return static_cast<int>(length);
  for (const JournalRange& r : j_.ranges) {
    if (r.file != JournalFile::table) continue;
    VersionReader versions(journal_, r);
    for (int64_t at = r.pos; at < r.pos + r.len;) {
      // Ends cut at chunk boundaries. Were kJournalChunk 512, a range at 1000 of length 600 would
      // give 1000-1024, 1024-1536 and 1536-1600.
      const int64_t end = std::min(r.pos + r.len, (at / kJournalChunk + 1) * kJournalChunk);
      if (int rc = versions.next(&v)) return rc;
      while (next < writes.size() && j_.redo[writes[next]].pos < end)
        active.push_back(writes[next++]);
      std::erase_if(active, [&](uint32_t s) {
        const bool gone = j_.redo[s].pos + j_.redo[s].len <= at;
        if (gone) readers_.erase(s);
        return gone;
      });
      // A chunk past the file's end in a cut range is removed by its cut, so it is not checked.
      const bool cut_off = r.kind == RangeKind::cut && end > length;  // its cut takes it
      if (!active.empty() && !cut_off) {
        bytes.assign(static_cast<size_t>(end - at), '\0');
        // Bytes past the file's current length stay zero.
        if (at < length) {
          const int64_t k =
              table.read_at(at, bytes.data(), static_cast<size_t>(std::min(end, length) - at));
          if (k < 0) return static_cast<int>(k);
        }
        std::vector<uint32_t> steps = active;
        std::sort(steps.begin(), steps.end());
        bool led = !v.empty();
        for (uint32_t t : steps) {
          const JournalStep& s = j_.redo[t];
          const int64_t a = std::max(at, s.pos), b = std::min(end, s.pos + s.len);
          if (int rc = read(t, s.bytes_at + (a - s.pos), bytes.data() + (a - at),
                            static_cast<size_t>(b - a))) {
            return rc;
          }
          auto it =
              std::find_if(v.begin(), v.end(), [&](const ChunkVersion& c) { return c.step >= t; });
          led = led && it != v.end() && chunk_digest(bytes.data(), bytes.size()) == it->digest;
        }
        // `led` fails at the first mismatch. The last digest must also be the final version's,
        // even when no step reached it.
        if (!led || chunk_digest(bytes.data(), bytes.size()) != v.back().digest) {
          *why = "table file: bytes " + std::to_string(at) + "-" + std::to_string(end) +
                 " are not led by the pack's writes to its end";
          return 0;
        }
      }
      at = end;
    }
  }
  for (uint32_t t : writes) add_piece(t, 0, j_.redo[t].pos, j_.redo[t].len, j_.redo[t].bytes_at);
  return 0;
}

// Sorts by step, then file, then position, which is the order redo() consumes them in.
std::vector<RedoPiece> RedoPlanner::take_pieces() {
  std::stable_sort(pieces_.begin(), pieces_.end(), [](const RedoPiece& a, const RedoPiece& b) {
    return a.step != b.step ? a.step < b.step
                            : (a.file != b.file ? a.file < b.file : a.pos < b.pos);
  });
  // Indices into pieces_ are void once it is moved out, so later add_piece calls must not merge
  // into them.
  std::fill(last_of_step_.begin(), last_of_step_.end(), -1);
  return std::move(pieces_);
}

// Replays every step in order. Length steps and writes are both repeatable, so a rerun after a
// partial one gives the same files.
int redo(File& journal, const Journal& j, const std::vector<RedoPiece>& pieces, File* files[2],
         int64_t written[2]) {
  // Each file's length before each step, as the steps give it.
  std::vector<int64_t> was(j.redo.size(), 0);
  // was[t] is the file's length before step t. A length step sets the length to its pos, and a
  // write extends it to its end.
  int64_t len[2] = {j.lengths.before[0], j.lengths.before[1]};
  for (size_t t = 0; t < j.redo.size(); ++t) {
    const JournalStep& s = j.redo[t];
    int64_t& l = len[static_cast<int>(s.file)];
    was[t] = l;
    l = s.kind == JournalStep::Kind::length ? s.pos : std::max(l, s.pos + s.len);
  }
  bool touched[2] = {false, false};
  std::string buf;
  size_t p = 0;
  for (uint32_t t = 0; t < j.redo.size(); ++t) {
    const JournalStep& s = j.redo[t];
    const int i = static_cast<int>(s.file);
    File* f = files[i];
    if (!f) return kUnknown;
    if (s.kind == JournalStep::Kind::length) {
      // A cut the file has not had yet, or growth it has not reached yet.
      const int64_t cur = f->length();
      if (cur < 0) return static_cast<int>(cur);
      // The length is changed only if the cut or growth is not yet there. For example, with was
      // 100 and pos 60, a file at 100 is cut while one at 60 is left. With was 40 and pos 80, a
      // file at 50 is grown to 80.
      if ((was[t] > s.pos && cur > s.pos) || (was[t] < s.pos && cur < s.pos)) {
        if (int rc = f->truncate(s.pos)) return rc;
        touched[i] = true;
      }
      continue;
    }
    // The step's pieces, neighbours joined: a tail's write in one call, as the change made it.
    while (p < pieces.size() && pieces[p].step == t) {
      int64_t from = pieces[p].pos, at = pieces[p].at, n = pieces[p].len;
      // Contiguous pieces of a step join up to kPiece. Two 40000-byte neighbours make two writes,
      // since 80000 exceeds 65536. A tail's pieces join without limit.
      for (++p; p < pieces.size() && pieces[p].step == t && pieces[p].file == i &&
                pieces[p].pos == from + n && pieces[p].at == at + n &&
                (s.tail || n + pieces[p].len <= kPiece);
           ++p) {
        n += pieces[p].len;
      }
      buf.resize(static_cast<size_t>(n));
      const int64_t k = journal.read_at(at, buf.data(), buf.size());
      if (k < 0) return static_cast<int>(k);
      if (k != n) return kUnknown;
      const int64_t put = f->write_at(from, buf.data(), buf.size());
      if (put < 0) return static_cast<int>(put);
      if (put != n) return kDiskFull;
      touched[i] = true;
      written[i] += n;
    }
  }
  // Pieces left over are ones whose step did not match the order of the steps.
  if (p != pieces.size()) return kUnknown;
  for (int i = 0; i < 2; ++i) {
    if (touched[i]) {
      if (int rc = files[i]->sync()) return rc;
    }
  }
  return 0;
}

// Later pieces win where they overlap earlier ones. For example, {0,100 at 500} then {40,20 at
// 900} give 0-40 at 500, 40-60 at 900 and 60-100 at 560.
std::vector<ViewPiece> flatten(const std::vector<RedoPiece>& pieces, int file) {
  std::map<int64_t, ViewPiece> m;
  for (const RedoPiece& p : pieces) {
    if (p.file != file) continue;
    const int64_t a = p.pos, b = p.pos + p.len;
    // A piece from before `a` that reaches into [a, b) keeps only its part before `a` (and
    // after `b`).
    auto it = m.lower_bound(a);
    if (it != m.begin()) {
      ViewPiece& before = std::prev(it)->second;
      const int64_t before_end = before.pos + before.len;
      if (before_end > a) {
        before.len = a - before.pos;
        if (before_end > b) m[b] = {b, before_end - b, before.at + (b - before.pos)};
      }
    }
    // Pieces starting inside [a, b) are dropped. The one that runs past b keeps its part from b
    // with a shifted journal offset, and no later piece can start inside [a, b).
    for (it = m.lower_bound(a); it != m.end() && it->first < b;) {
      const ViewPiece q = it->second;
      it = m.erase(it);
      if (q.pos + q.len > b) {
        m[b] = {b, q.pos + q.len - b, q.at + (b - q.pos)};
        break;
      }
    }
    m[a] = {a, p.len, p.at};
  }
  std::vector<ViewPiece> out;
  for (const auto& [pos, piece] : m) out.push_back(piece);
  return out;
}

}  // namespace storage
