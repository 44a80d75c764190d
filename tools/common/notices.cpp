#include "notices.h"

#include "platform/gbk.h"
#include "terminal_text.h"

namespace tools {

std::string place_text(const storage::NoticePlace& p) {
  using W = storage::NoticePlace::What;
  switch (p.what) {
    case W::value:
      return "record " + std::to_string(p.record) + " (id " + std::to_string(p.id) + ") field " +
             platform::gbk_to_utf8(p.field);
    case W::appended_record:
      return "the record appended as " + std::to_string(p.record) + " (id " + std::to_string(p.id) +
             ")";
    case W::mark:
      return "the delete mark of record " + std::to_string(p.record) + " (id " +
             std::to_string(p.id) + ")";
    case W::pack:
      return "a pack (records may remain marked deleted; pack again)";
    case W::repair:
      return "a repair of the side file (repair again)";
  }
  return "";
}

std::vector<std::string> notice_lines(const storage::Notice& n) {
  std::vector<std::string> lines = {"note: " + terminal_text(n.text)};
  const bool lost = n.kind == storage::Notice::Kind::values_lost;
  for (const storage::NoticePlace& p : n.places)
    lines.push_back(std::string("  ") + (lost ? "lost: " : "may be cut: ") +
                    terminal_text(place_text(p)));
  return lines;
}

std::string set_aside_note(const std::string& table, const std::vector<std::string>& journals) {
  if (journals.empty()) return "";
  std::string names;
  for (const std::string& j : journals) names += (names.empty() ? "" : ", ") + j;
  return "note: " + terminal_text(table) + " has " + std::to_string(journals.size()) +
         (journals.size() == 1 ? " journal" : " journals") +
         " set aside, of changes a crash cut off that were neither finished nor put back: " +
         terminal_text(names) + " (edb recover --list shows them, --drop removes them)";
}

}  // namespace tools
