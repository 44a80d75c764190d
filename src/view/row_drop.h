// Where a dragged row ends up: the windows show an insertion line before a row (or after the
// last) and report the row the tool takes once the rows after its old place close up.
#pragma once

namespace view {

// `from`: the dragged row; `insert_before`: the row the line stands before (the row count for
// after the last).
constexpr int row_after_drop(int from, int insert_before) {
  return insert_before > from ? insert_before - 1 : insert_before;
}

}  // namespace view
