// What an open or a change did or met, besides its result, that the user should hear of: a
// journal that was not obeyed, a table shown as a cut-off change leaves it whole (or as it was
// before it), values a damaged side file lost, a folder where changes cannot be made
// crash-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

// A record and field a notice is about.
struct NoticePlace {
  enum class What { value, appended_record, mark, pack, repair };
  What what = What::value;
  int64_t record = -1;  // 1-based; -1 for none
  int32_t id = 0;       // the record's id, which stays while others move
  std::string field;    // the field's name as stored (GBK); "" for none
};

struct Notice {
  enum class Kind {
    // A change a crash cut off was neither finished nor put back: another program changed the
    // table since, or the journal is damaged. The journal was set aside (journal: its new name) or,
    // where the
    // folder cannot be written, left where it is; places may hold a cut value.
    journal_set_aside,
    // Opened read-only: a change a crash cut off part-way is shown undone, read through its
    // journal; a read-write open puts it back for good (a journal an older program left).
    shown_before_change,
    // Opened read-only: a change a crash cut off part-way is shown whole, read through its
    // journal; a read-write open finishes it for good.
    shown_finished,
    // The table's folder cannot be written: changes go on without a journal, in an order that
    // keeps the table sound, but one cut off by a crash is neither finished nor put back.
    not_crash_safe,
    // The side file was cut short: values whose blocks were cut are lost and now stored empty.
    values_lost,
  };
  Kind kind;
  bool journal_damaged = false;  // journal_set_aside: the journal itself could not be used
  std::string table;             // the table file's path
  std::string journal;           // the journal's path now, when there is one
  std::string text;              // what happened, in English (UTF-8), for edb
  std::vector<NoticePlace> places;
};

}  // namespace storage
