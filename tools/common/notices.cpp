/*
 * Turns storage notices and the list of set-aside journals into lines for standard error, in the
 * user's language. place_text names one place. notice_lines gives a heading line and then one line
 * per place, calling each place lost or possibly cut according to the notice's kind.
 * set_aside_note joins the journal names into one note. Notice texts, places, table names and
 * journal names pass through terminal_text, so control characters in them reach the terminal as
 * visible pictures.
 */
#include "notices.h"

#include "platform/gbk.h"
#include "say.h"
#include "terminal_text.h"

namespace tools {

std::string place_text(const storage::NoticePlace& p) {
  using W = storage::NoticePlace::What;
  switch (p.what) {
    case W::value:
      // Field names are held as GBK bytes and converted to UTF-8 for display.
      return say("record {1} (id {2}) field {3}", "第 {1} 条记录（id {2}）的字段 {3}", p.record,
                 p.id, platform::gbk_to_utf8(p.field));
    case W::appended_record:
      return say("the record appended as {1} (id {2})", "追加为第 {1} 条的记录（id {2}）", p.record,
                 p.id);
    case W::mark:
      return say("the delete mark of record {1} (id {2})", "第 {1} 条记录（id {2}）的删除标记",
                 p.record, p.id);
    case W::pack:
      return say("a pack (records may remain marked deleted; pack again)",
                 "一次压缩（可能仍有记录标记为已删除；请再压缩一次）");
    case W::repair:
      return say("a repair of the side file (repair again)", "一次附属文件的修复（请再修复一次）");
  }
  // Reached only for a What value outside the cases above.
  return "";
}

std::vector<std::string> notice_lines(const storage::Notice& n) {
  std::vector<std::string> lines = {say("note: {1}", "注意：{1}", terminal_text(n.text))};
  // Only values_lost notices call their places lost; every other kind reports them as possibly
  // cut.
  const bool lost = n.kind == storage::Notice::Kind::values_lost;
  for (const storage::NoticePlace& p : n.places)
    lines.push_back(
        "  " + (lost ? say("lost: {1}", "已丢失：{1}", terminal_text(place_text(p)))
                     : say("may be cut: {1}", "可能被截断：{1}", terminal_text(place_text(p)))));
  return lines;
}

std::string set_aside_note(const std::string& table, const std::vector<std::string>& journals) {
  if (journals.empty()) return "";
  std::string names;
  // Names are joined in the order given, e.g. "a, b, c".
  for (const std::string& j : journals) names += (names.empty() ? "" : ", ") + j;
  return say(
      "note: {1} has {2} {3} set aside, of changes a crash cut off that were neither finished "
      "nor put back: {4} (edb recover --list shows them, --drop removes them)",
      "注意：{1} 旁有 {2} 个被搁置的日志，记录的是因崩溃中断、既未完成也未撤回的修改：{4}"
      "（edb recover --list 列出它们，--drop 删除它们）",
      terminal_text(table), journals.size(), journals.size() == 1 ? "journal" : "journals",
      terminal_text(names));
}

}  // namespace tools
