// Finishing a change a crash cut off, from the steps its version-3 journal keeps
// (storage/commit/journal.h): the judgment (storage/commit/rollback.h) hands over each chunk the
// change writes, with the state it found it in (before the change, or after one of its steps);
// the planner works out which of the steps' bytes take it from there to the change's end,
// checking on the way that they leave exactly the versions the journal names; then the files
// get those bytes, step by step in the change's own order, and the lengths its steps give.
//
// Redoing writes only what the change itself writes at that point, each chunk from where it
// stands: a chunk already further on (another program made the same edit, or a disk kept
// writes out of order) is never taken back. So whatever a redo cut off by a crash wrote is one
// of the change's states, and the next open redoes from there: finishing twice, or again after
// a crash while finishing, is harmless. Another program that opens the table in the middle of
// a redo meets what it would have met in the middle of the change itself: every write of a
// pack's tail goes to the file in one call, as the change made it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/commit/journal.h"
#include "storage/file.h"

namespace storage {

// Bytes of a step, as the redo puts them: from the journal at `at`.
struct RedoPiece {
  uint32_t step;
  int file;
  int64_t pos, len, at;
};

class RedoPlanner {
 public:
  RedoPlanner(File& journal, const Journal& j);

  // The chunk [pos, pos + bytes.size()) of `file`, holding `bytes` (0 bytes past the file's
  // end), in `state`: the journal step whose version it holds, or -1 for the change not yet
  // there. `exact`: the state was told by the chunk's digest or old bytes, so steps that
  // lead elsewhere than the versions say break the journal; else (growth not yet written)
  // they mean the chunk is not the change's. 0 with *why empty, 0 with *why saying what is
  // wrong (*journal_bad: with the journal), or a read's code.
  [[nodiscard]] int chunk(int file, int64_t pos, std::string bytes, int64_t state, bool exact,
                          const std::vector<ChunkVersion>& versions, std::string* why,
                          bool* journal_bad);

  // The chunks of a pack's tail are planned last, once every chunk is judged: from the first
  // tail write that some chunk still needs, every tail write whole, as the change made them
  // (a write moves records down and leaves husks where they stood, so a part of one would
  // show another program a record twice); the bytes of every chunk they reach, `table`'s now,
  // must be led by them to the versions the journal names. 0 with *why empty, 0 with *why
  // saying which chunk they do not lead there, or a read's code.
  [[nodiscard]] int plan_tail(File& table, std::string* why);

  // The pieces, in step order and, within a step, in order of position.
  std::vector<RedoPiece> take_pieces();

 private:
  struct Reader {
    int64_t at = -1;
    std::string buf;
  };
  // Bytes [at, at + n) of the journal, read ahead per step.
  int read(uint32_t step, int64_t at, char* out, size_t n);
  void add_piece(uint32_t step, int file, int64_t pos, int64_t len, int64_t at);

  File& journal_;
  const Journal& j_;
  std::vector<uint32_t> by_pos_[2];  // write steps of each file, by position
  size_t next_[2] = {0, 0};
  std::vector<uint32_t> active_[2];  // write steps that reach the chunks still to come
  std::unordered_map<uint32_t, Reader> readers_;
  std::vector<RedoPiece> pieces_;
  std::vector<int64_t> last_of_step_;  // the last piece of each step, -1 for none
  int64_t first_tail_ = -1;            // the first tail write some chunk still needs
};

// Redoes the steps the pieces stand for, in order, and gives each file the lengths its steps
// give it; then makes the files written durable. written[i] counts the bytes written to each
// file. 0 or a code.
[[nodiscard]] int redo(File& journal, const Journal& j, const std::vector<RedoPiece>& pieces,
                       File* files[2], int64_t written[2]);

// The file as the redo leaves it, without writing: `pieces` flattened, each byte from the last
// step that writes it. For a read-only open of a table whose change a crash cut off part-way.
struct ViewPiece {
  int64_t pos, len, at;
};
std::vector<ViewPiece> flatten(const std::vector<RedoPiece>& pieces, int file);

}  // namespace storage
