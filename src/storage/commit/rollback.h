// Judging a change's journal (storage/commit/journal.h) against the files, and acting on it: what
// a crash left is finished, or put back, only where the files hold nothing but this change's
// own bytes.
//
// Each chunk the change writes holds its old bytes, one of the versions the change's steps
// leave there, or something else; each file's length lies on the change's way or not; the
// headers of both files are watched as bytes the change may not have written.
//   every written chunk old, every length the change sets at its old value: nothing of the
//     change is on disk (another program may have undone it): the journal goes, nothing is
//     written;
//   every written chunk and such length as the change leaves them: the change is whole
//     (another program may have redone it): the journal goes, nothing is written;
//   some of the change and nothing else: after a crash, the change is finished from its
//     version-3 journal's steps (storage/commit/roll_forward.h), each chunk from the state it
//     holds, so another program's very same edit stays; a version-2 journal, one whose change
//     its own program began to undo, and a failed commit of a program still running put the
//     change's chunks back instead (in the reverse of the order they were written in; a table
//     the change shrank in one write, after the side file) and the files their old lengths;
//   anything else: another program has moved on. Nothing is written; the journal is set
//     aside under a name that says so, and the report says what the change was writing.
// A journal that is cut off (ours, without its trailer) never reached the table and goes; one
// that claims to be whole but is malformed, of another version, names lengths the files
// cannot have, or lengths its own cuts and growth do not explain from the length before, or
// whose steps do not lead a chunk from the state it holds to the versions it names, is set
// aside as well, never obeyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/commit/journal.h"
#include "storage/file.h"

namespace storage {

enum class JournalAction {
  inspect,  // judge only: nothing is written, moved or removed
  recover,  // after a crash, under the table lock and the side file's whole-file lock
  undo,     // a failed commit of ours, whose locks are still held: its own chunks go back,
            // whatever another program changed meanwhile stays
};

struct RollbackReport {
  enum class Journal { none, cut_off, bad, complete } journal = Journal::none;
  enum class Verdict { none, before, after, partial, moved_on } verdict = Verdict::none;
  bool rolls_forward = false;  // a crash's recovery finishes this journal's change
  bool rolled_back = false;
  bool rolled_forward = false;         // finished
  bool removed = false;                // the journal file is gone
  std::string set_aside;               // where it was set aside, "" when it was not
  int64_t restored_bytes[2] = {0, 0};  // written back to the table file and the side file
  int64_t finished_bytes[2] = {0, 0};  // written to finish the change
  std::string why;                     // what is wrong with a bad journal, or what moved on
  std::vector<JournalSubject> subjects;
};

// The files of one table as a rollback sees them: raw (enciphered bytes as stored).
struct TableFiles {
  std::string table_path;    // for the name a journal is set aside under
  std::string journal_path;  // as found
  File* table = nullptr;
  File* side = nullptr;  // none when the table has none
};

// The bytes of a write of ours that failed part-way, which may hold part of it.
struct FailedWrite {
  int file = -1;  // none
  int64_t pos = 0, len = 0;
};

// Judges the journal at f.journal_path and acts as `action` says. 0 when there was no journal,
// or it was dealt with (the report says how), or the code of a failed call. Undoing, the
// chunks of `failed` go back whatever they hold: the write that failed left them so.
[[nodiscard]] int roll_back(FileSystem& fs, const TableFiles& f, JournalAction action,
                            RollbackReport* report, const FailedWrite& failed = {});

// A read of a file as a crash's recovery would leave it, without writing: the bytes of the
// chunks it would write come from the journal (the change's final bytes where it finishes the
// change, its old ones where it puts it back), and the file ends where that leaves it. For a
// read-only open of a table whose change a crash cut off part-way.
struct RecoveredView {
  std::shared_ptr<File> journal;
  bool finished = false;  // the change shown whole; else as before it
  struct Piece {
    int64_t pos, len, at;  // bytes [pos, pos + len) of the file are the journal's from `at` on
  };
  std::vector<Piece> pieces[2];
  int64_t length[2] = {-1, -1};
  bool active() const { return journal != nullptr; }
  // Wraps the raw file `file` (0 table, 1 side) in that view.
  std::unique_ptr<File> wrap(int file, std::unique_ptr<File> raw) const;
};

// For a read-only open: judges the journal; when the change is on disk part-way and nothing
// else moved, *view reads the files as the next read-write open leaves them. 0 or a code.
[[nodiscard]] int view_recovered(FileSystem& fs, const TableFiles& f, RollbackReport* report,
                                 RecoveredView* view);

}  // namespace storage
