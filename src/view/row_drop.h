// Where dragged rows end up: the windows show an insertion line before a row (or after the
// last) and report where it stands; the selected rows are gathered there in the list's order,
// the rows after their old places closing up.
#pragma once

#include <vector>

namespace view {

// The first row the block of `rows` (ascending) takes once gathered before `insert_before`
// (the row count for after the last): the rows above the line that are not dragged stay above.
inline int first_row_after_drop(const std::vector<int>& rows, int insert_before) {
  int first = insert_before;
  for (int row : rows)
    if (row < insert_before) --first;
  return first;
}

}  // namespace view
