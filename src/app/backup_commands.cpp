// 撤销本次全部修改 and 备份…: this run's steps of the open category taken back, keeping what
// another program did meanwhile; the backups listed with what changed since, one put back once
// the user has seen what it would lose.
#include <optional>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/shell.h"
#include "editing/messages.h"
#include "editing/restore_loss.h"
#include "platform/gbk.h"
#include "platform/path_case.h"
#include "storage/error.h"
#include "view/names.h"

namespace app {

namespace names = view::names;
using view::MessageAnswer;
using view::MessageIcon;

namespace {

// At most `most` of `items` (UTF-8) joined by 、, and how many more there are.
std::string joined(const std::vector<std::string>& items, size_t most, std::string_view unit) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < most; ++i) out += (i ? "、" : "") + items[i];
  if (items.size() > most) out += " 等 " + std::to_string(items.size()) + " " + std::string(unit);
  return out;
}

// A storage error's code and text, or that another program holds the table.
std::string error_text(int code) {
  if (storage::is_lock_conflict(code))
    return "这个分类的数据库正被其他程序（例如工具箱本身）使用，请稍后再试。";
  return "错误代码 " + std::to_string(code) + "：" + std::string(storage::error_text(code));
}

std::vector<std::string> utf8_names(const std::vector<std::string>& gbk) {
  std::vector<std::string> out;
  for (const std::string& name : gbk) out.push_back("“" + platform::gbk_to_utf8(name) + "”");
  return out;
}

// What putting a backup back would lose, a line for each kind (UTF-8).
std::string loss_text(const editing::RestoreLoss& loss) {
  if (loss.empty()) return "现在的工具与备份中的完全相同，恢复不会丢失任何修改。";
  constexpr size_t kMost = 20;
  std::string text = "备份之后的以下修改将会丢失：";
  if (!loss.added.empty())
    text += "\r\n  之后添加的工具将被删除：" + joined(utf8_names(loss.added), kMost, "个");
  if (!loss.changed.empty())
    text += "\r\n  之后修改过的工具将恢复为备份中的样子：" +
            joined(utf8_names(loss.changed), kMost, "个");
  if (!loss.removed.empty())
    text += "\r\n  之后删除的工具将重新出现：" + joined(utf8_names(loss.removed), kMost, "个");
  if (loss.reordered) text += "\r\n  工具的顺序将恢复为备份时的顺序。";
  return text;
}

// What changed since a backup, in a few words for its row of the list (UTF-8).
std::string difference_text(const editing::RestoreLoss& d) {
  if (d.empty()) return "与现在相同";
  constexpr size_t kMost = 5;
  std::vector<std::string> parts;
  const auto kind = [&](const char* what, const std::vector<std::string>& names) {
    if (!names.empty())
      parts.push_back(std::string(what) + " " + std::to_string(names.size()) + " 个：" +
                      joined(utf8_names(names), kMost, "个"));
  };
  kind("添加", d.added);
  kind("删除", d.removed);
  kind("修改", d.changed);
  if (d.reordered) parts.push_back("顺序不同");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "；") + p;
  return out;
}

}  // namespace

void Shell::undo_run_changes() {
  if (refuse_without_table() || refuse_read_only() || !backups_) return;
  const std::string label = category_label(open_category_);
  const std::string path = table_path(open_category_);
  const std::vector<const editing::Step*> steps = history_.steps_of(path);
  if (steps.empty()) {
    inform(
        backups_->first_of_run(path)
            ? "本次运行对“" + label + "”的修改已没有可撤销的步骤（都已撤销，或已随恢复备份清除）。"
            : "本次运行没有修改过“" + label + "”，没有可撤销的修改。",
        MessageIcon::warning);
    return;
  }
  // The question says what it will do: which steps, those reaching into other categories, and
  // that another program's work stays.
  std::vector<std::string> captions, wider;
  for (const editing::Step* s : steps) {
    captions.push_back(s->caption());
    for (const editing::ToolEdit& e : s->edits)
      if (e.table != path) {
        wider.push_back(s->caption() + "（" + step_labels(*s) + "）");
        break;
      }
  }
  std::string question = "是否撤销本次运行对“" + label +
                         "”的全部修改？\r\n\r\n将从最近的一步起，逐步撤销本程序在“" + label +
                         "”中所做的 " + std::to_string(steps.size()) + " 步修改：" +
                         joined(captions, 10, "步") + "。";
  if (!wider.empty())
    question += "\r\n其中" + joined(wider, 10, "步") + "也改动了其他分类，那里的部分一并撤销。";
  question +=
      "\r\n\r\n其他程序（例如工具箱本身）此后添加或修改的工具都会保留；被其他程序改动过的工具"
      "不撤销，撤销后会逐一说明。撤销的各步可以用“重做”逐步恢复。";
  if (editing::ask(port_, question, MessageAnswer::no) != MessageAnswer::yes) return;
  const editing::TableUndo r = history_.undo_table(path);
  // Nothing was taken and the stick is gone: said as every other command says it.
  if (r.stopped && r.taken == 0 && r.partly == 0 && report_gone_toolbox()) return;
  reload_category();
  if (!r.missed.empty()) report_table_undo(r, label);
}

void Shell::report_table_undo(const editing::TableUndo& r, const std::string& label) {
  using Outcome = editing::StepResult::Outcome;
  const bool gone = r.stopped && toolbox_gone();
  const std::string path = table_path(open_category_);
  std::string text = "撤销本次全部修改没有全部完成：“" + label + "”的 " + std::to_string(r.steps) +
                     " 步修改中，已撤销 " + std::to_string(r.taken) + " 步";
  if (r.partly > 0) text += "，" + std::to_string(r.partly) + " 步只撤销了一部分";
  text += "。以下没有撤销：";
  for (const editing::TableUndo::Miss& m : r.missed) {
    const editing::StepResult& s = m.result;
    const std::string tool = "“" + platform::gbk_to_utf8(s.tool_name) + "”";
    std::string why;
    switch (s.outcome) {
      case Outcome::refused:
        why = s.table == path ? tool + "已被其他程序修改，保留其修改"
                              : tool + "在“" + table_label(s.table) + "”中已被改动，保留原样";
        break;
      case Outcome::already_there:
        why = "“" + table_label(s.table) + "”中已有" + tool + "（工具名和路径相同），未再加入";
        break;
      default:
        why = gone ? "找不到工具箱的 List 文件夹（U 盘可能已被拔出）"
              : storage::is_lock_conflict(s.error)
                  ? "“" + table_label(s.table) + "”的数据库正被其他程序（例如工具箱本身）使用"
                  : "写入失败，请确保程序有对应数据库的写入权限";
        break;
    }
    text += "\r\n  " + m.caption + "：" + why + "。";
  }
  if (r.stopped)
    text += "\r\n\r\n没有撤销的 " + std::to_string(r.left) + " 步仍可再次撤销。";
  else
    text += "\r\n\r\n其他程序所做的修改都已保留。";
  inform(text, r.stopped ? MessageIcon::error : MessageIcon::warning);
}

std::optional<editing::Backup> Shell::pick_backup(const std::string& label,
                                                  const std::vector<editing::Backup>& all) {
  storage::FileSystem& fs = *options_.file_system;
  const std::optional<editing::Backup> first = backups_->first_of_run(table_path(open_category_));
  view::ListChoice choice;
  choice.caption = platform::gbk_literal("“" + label + "”的备份");
  choice.prompt = platform::gbk_literal("每个备份与现在的“" + label +
                                        "”相比，之后添加、删除或修改了哪些工具；选择一个恢复：");
  for (const char* column : {"时间 (UTC)", "工具数", "之后的修改", "备份名"})
    choice.columns.push_back(platform::gbk_literal(column));
  choice.accept = platform::gbk_literal("恢复…");
  // The table is read once for every row.
  editing::ToolsNow now;
  editing::LossFailure unread;
  const bool read_now = now.read(table_, &unread);
  // Newest first: the one a keeper most often wants.
  for (auto b = all.rbegin(); b != all.rend(); ++b) {
    editing::RestoreLoss d;
    editing::LossFailure failed = unread;
    std::string count, since;
    if (read_now && now.loss_to(fs, *b, &d, &failed)) {
      count = std::to_string(d.tools_then);
      since = difference_text(d);
    } else {
      count = "?";
      since = "无法读取" + std::string(failed.in_backup ? "备份" : "“" + label + "”") + "（" +
              error_text(failed.error) + "）";
    }
    std::string time = editing::utc_text(b->time);
    if (first && first->name == b->name) time += "（本次运行修改前）";
    choice.rows.push_back(
        {platform::gbk_literal(time), count, platform::gbk_literal(since), b->name});
  }
  const std::optional<int> chosen = port_.choose_in_list(choice);
  if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) >= all.size()) return std::nullopt;
  return all[all.size() - 1 - static_cast<size_t>(*chosen)];
}

void Shell::restore_backup() {
  if (refuse_without_table() || refuse_read_only() || !backups_) return;
  const std::string label = category_label(open_category_);
  const std::string path = table_path(open_category_);
  const std::vector<editing::Backup> all = backups_->list(path);
  if (all.empty()) {
    inform("“" + label +
               "”还没有备份。本程序在修改一个分类之前备份它，备份在工具箱文件夹的 "
               "ToolManagerBackups 文件夹里。",
           MessageIcon::warning);
    return;
  }
  const std::optional<editing::Backup> picked = pick_backup(label, all);
  if (!picked) return;
  const editing::Backup* backup = &*picked;
  storage::FileSystem& fs = *options_.file_system;

  // What it would lose, named before the user says yes; asked again when another program
  // changed the table while the question was up.
  std::string before, again;
  for (;;) {
    if (!table_.read_stamp(&before)) before.clear();
    editing::RestoreLoss loss;
    editing::LossFailure failed;
    if (!editing::restore_loss(fs, table_, *backup, &loss, &failed)) {
      if (report_gone_toolbox()) return;
      const std::string what = failed.in_backup ? "备份“" + backup->name + "”" : "“" + label + "”";
      inform("无法读取" + what + "，未做任何更改。\r\n" + error_text(failed.error),
             MessageIcon::error);
      return;
    }
    const std::string question =
        again + "是否用备份“" + backup->name + "”（" + editing::utc_text(backup->time) + " UTC，" +
        std::to_string(loss.tools_then) + " 个工具）恢复“" + label + "”？\r\n\r\n" +
        loss_text(loss) + "\r\n\r\n恢复前会先把现在的内容另存为一个备份；“" + label +
        "”的撤销和重做记录将被清除。";
    if (editing::ask(port_, question, MessageAnswer::no) != MessageAnswer::yes) return;
    // (A table whose stamp cannot be read is not asked about again and again.)
    std::string after;
    if (before.empty() || (table_.read_stamp(&after) && after == before)) break;
    again = "在您确认期间，“" + label + "”又被其他程序修改了，请按现在的内容重新确认。\r\n\r\n";
  }
  std::string why;
  const editing::Backups::Restored restored = backups_->restore(table_, *backup, &why);
  if (restored != editing::Backups::Restored::restored) {
    if (report_gone_toolbox()) return;
    reload_category();
    inform("恢复备份失败，未做任何更改。\r\n" + why, MessageIcon::error);
    return;
  }
  // The history is rebased: the steps were made on what the restore replaced, and taken back
  // or made again over it they would double or drop tools. They go, never replayed.
  history_.forget(path);
  reload_category();
  const std::vector<editing::Backup> now = backups_->list(path);
  inform("已用备份“" + backup->name + "”恢复“" + label + "”。恢复前的内容已另存为备份“" +
             (now.empty() ? std::string() : now.back().name) + "”。",
         MessageIcon::none);
}

}  // namespace app
