/*
 * Turns storage error codes and notices about a table into UTF-8 messages for the user.
 * open_failure_message handles a lock conflict on its own and takes every other failure's cause
 * from open_failure_cause. notice_message picks a text for each notice kind and appends the places
 * involved through places_text, which words each place with place_text. Field names arrive in GBK
 * and are converted to UTF-8.
 */
#include "app/table_messages.h"

#include "platform/gbk.h"
#include "storage/error.h"

namespace app {
namespace {

// The cause of a failed open and what to do about it.
std::string open_failure_cause(int code) {
  switch (code) {
    case storage::kFileNotFound:
    case storage::kBadPath:
      return "这个分类的数据库文件不在工具箱的 List 文件夹里。请确认工具箱完整，"
             "或从工具箱的安装包中恢复这个文件。";
    case storage::kAccessDenied:
      return "没有读写这个文件的权限。请以管理员身份运行，或去掉文件的只读属性；"
             "工具箱在光盘等只读介质上时无法修改。";
    case storage::kDiskFull:
      return "磁盘已满。请腾出空间后再试。";
    case storage::kHardwareFault:
      return "读写磁盘时出错。请检查工具箱所在的磁盘或 U 盘是否仍连接完好。";
    case storage::kBadPassword:
      return "这个文件的密码与工具箱的数据库不符，不是本工具箱的数据库。";
    case storage::kNotDatabase:
    case storage::kFileSizeWrong:
      return "这个文件不是数据库文件，或已经损坏。请从备份或工具箱的安装包中恢复它。";
    case storage::kVersionTooHigh:
      return "这个数据库的版本比本程序新。请使用新版的工具管理器。";
    case storage::kSideFileUnreadable:
    case storage::kSideFileVersion:
    case storage::kSideFileDamaged:
      return "存放图标和说明的辅助文件（扩展名 EDT）缺失或已损坏。可用随附的 edb 命令检查"
             "（edb check）并修复（edb repair），或从备份中恢复它。";
    case storage::kOutOfMemory:
      return "内存不足。请关闭其他程序后再试。";
    // Any code without its own case shows its number together with the storage library's text for
    // it.
    default:
      return "错误代码 " + std::to_string(code) + "：" + std::string(storage::error_text(code)) +
             "。";
  }
}

std::string place_text(const storage::NoticePlace& p) {
  using W = storage::NoticePlace::What;
  // Records are named by their stored number, so record 3 becomes "第 3 个工具".
  const std::string number = "第 " + std::to_string(p.record) + " 个工具";
  switch (p.what) {
    case W::value:
      return number + "的“" + platform::gbk_to_utf8(p.field) + "”";
    case W::appended_record:
      return "新添加的" + number;
    case W::mark:
      return number + "的删除标记";
    case W::pack:
      return "删除工具后的整理（可能留下空白的已删除工具，再删除一次任一工具即可清除）";
    case W::repair:
      return "辅助文件的修复（可再修复一次）";
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return "";
}

std::string places_text(const storage::Notice& n) {
  std::string out;
  // Each place goes on its own indented line. An empty list yields an empty string.
  for (const storage::NoticePlace& p : n.places) out += "\n  " + place_text(p);
  return out;
}

// The file name alone, as the user finds it in the List folder.
std::string file_name(const std::string& path) {
  // Both separators count, so "List\\a.dbf" and "List/a.dbf" both give "a.dbf". A path with
  // neither is returned whole.
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

std::string open_failure_message(int code) {
  // Checked before the cause switch, so a lock conflict gets its own try-later text without the
  // "open failed" heading.
  if (storage::is_lock_conflict(code))
    return "这个分类的数据库正被其他程序（例如工具箱本身）使用，请稍后再试。";
  return "打开数据库失败。\n\n" + open_failure_cause(code);
}

std::string notice_message(const storage::Notice& n) {
  using K = storage::Notice::Kind;
  switch (n.kind) {
    case K::journal_set_aside: {
      std::string text =
          n.journal_damaged
              ? "上次修改这个分类时程序被中断，留下的恢复记录已损坏，没有使用它。"
              : "上次修改这个分类时程序被中断，之后数据库又被其他程序（例如工具箱本身）改动过，"
                "为不破坏那些改动，没有自动完成或撤销中断的修改。";
      if (!n.places.empty()) {
        text += "\n\n以下内容可能不完整，请打开这些工具检查，必要时重新保存：" + places_text(n);
      }
      // The path alone decides whether the journal was set aside: one containing "set-aside" is
      // named by its file name, and any other is said to have stayed in place.
      const bool kept = n.journal.find("set-aside") != std::string::npos;
      text += kept ? "\n\n恢复记录已另存为 List 文件夹中的“" + file_name(n.journal) +
                         "”，确认无误后可以删除。"
                   : "\n\n恢复记录留在原处（文件夹不可写）。";
      return text;
    }
    case K::shown_finished:
      return "上次修改这个分类时程序被中断。以只读方式打开时显示的是完成那次修改之后的内容；"
             "以可写方式打开后会自动完成那次中断的修改。";
    case K::shown_before_change:
      return "上次修改这个分类时程序被中断。以只读方式打开时显示的是修改之前的内容；"
             "以可写方式打开后会自动撤销那次中断的修改。";
    case K::not_crash_safe:
      return "工具箱所在的文件夹不允许写入，本程序无法为修改建立恢复记录。修改照常保存，"
             "但如果保存时程序被中断，将无法自动完成或撤销未完成的修改。若要避免，请以管理员身份"
             "运行，或让这个文件夹可写。";
    case K::values_lost:
      return "存放图标和说明的辅助文件（扩展名 EDT）曾被截短。以下内容已丢失，现在为空，"
             "请重新设置：" +
             places_text(n);
  }
  return "";
}

}  // namespace app
