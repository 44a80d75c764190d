// list and missing: what a toolbox holds, read only.
#include <iostream>
#include <nlohmann/json.hpp>

#include "options.h"
#include "say.h"
#include "tool_files.h"
#include "tools.h"

namespace toolbox {
namespace {

using editing::ToolRecord;
using Json = nlohmann::ordered_json;

// Returns the first positional argument as the category, or an empty string when none is given.
// More than `max` positionals is a usage error, worded in the singular only when max is 1. With
// max 1, "list A" gives "A", "list" gives "" and "list A B" is refused.
std::string optional_category(const Options& o, size_t max) {
  if (o.positional.size() > max)
    tools::usage_error(
        tools::say(max == 1 ? "{1} takes at most {2} argument" : "{1} takes at most {2} arguments",
                   "{1} 最多接受 {2} 个参数", o.command, max));
  return o.positional.empty() ? std::string() : o.positional[0];
}

// Collects the sizes whose icon bytes are not empty, in the order 32, 40, 48. A tool with only a
// 48-pixel icon gives {48}, and one with none gives an empty list.
std::vector<int> icon_sizes(const ToolRecord& t) {
  std::vector<int> sizes;
  // The pairs hold pointers to the record's fields, so no icon bytes are copied.
  for (auto [size, bytes] : {std::pair{32, &t.icon32}, {40, &t.icon40}, {48, &t.icon48}})
    if (!bytes->empty()) sizes.push_back(size);
  return sizes;
}

// Any reason other than windows_path gets the code-page message.
std::string unchecked_because(ProgramFile::Unknown why) {
  return why == ProgramFile::Unknown::windows_path
             ? tools::say("a Windows path, which only Windows can look for",
                          "这是 Windows 路径，只有 Windows 能查找")
             : tools::say("the toolbox folder's path cannot be written in the host's code page",
                          "工具箱目录的路径无法用工具箱的代码页写出");
}

// One object per category that could not be read, with its label and error text, in the order
// for_each_category gave them.
Json unreadable_json(const std::vector<Unreadable>& unread) {
  Json out = Json::array();
  for (const Unreadable& u : unread)
    out.push_back({{"category", u.category->label}, {"error", u.why}});
  return out;
}

}  // namespace

int list_command(const Options& o) {
  Scope s = open_scope(o, optional_category(o, 1));
  Json all = Json::array();
  // The row heading fills {1} only with --numbers, so the header's columns line up with the data
  // lines below.
  if (!o.json)
    std::cout << tools::say(
        "category\t{1}name\tdisplay_name\tpath\tdirectory\tdescription\ticons\n",
        "分类\t{1}工具名\t处理后的工具名\t路径\t目录\t说明\t图标\n",
        o.numbers ? tools::say("row\t", "行号\t") : "");
  const std::vector<Unreadable> unread = for_each_category(
      s.folder, s.wanted, s.all, s.wait,
      [&](const app::Category& c, editing::ToolTable&, const std::vector<ToolRecord>& tools) {
        Json list = Json::array();
        size_t row = 0;
        for (const ToolRecord& t : tools) {
          ++row;
          const std::vector<int> sizes = icon_sizes(t);
          if (o.json) {
            // Because ordered_json keeps insertion order, "row" is put into the object before
            // update adds the other keys, which makes it lead each object when present.
            Json tool = Json::object();
            if (o.numbers) tool["row"] = row;
            list.push_back(tool);
            list.back().update({{"name", utf8(t.name)},
                                {"display_name", utf8(t.display_name)},
                                {"path", utf8(t.path)},
                                {"directory", utf8(t.directory)},
                                {"description", utf8(t.description)},
                                {"icons", sizes}});
            continue;
          }
          std::string icons;
          // Joins the sizes with commas: {32, 48} gives "32,48", and no icons leaves the column
          // empty.
          for (int size : sizes) icons += (icons.empty() ? "" : ",") + std::to_string(size);
          std::cout << c.label << "\t" << (o.numbers ? std::to_string(row) + "\t" : "")
                    << shown(t.name) << "\t" << shown(t.display_name) << "\t" << shown(t.path)
                    << "\t" << shown(t.directory) << "\t" << shown(t.description) << "\t" << icons
                    << "\n";
        }
        // Every visited category gets an entry, and one with no tools gets an empty list.
        if (o.json) all.push_back({{"category", c.label}, {"tools", list}});
      });
  if (o.json) {
    Json document = {{"categories", all}};
    if (!unread.empty()) document["unreadable"] = unreadable_json(unread);
    std::cout << document.dump(2) << "\n";
  }
  // A single unreadable category makes the exit status failed, even though the readable ones were
  // listed.
  return unread.empty() ? kExitDone : kExitFailed;
}

int missing_command(const Options& o) {
  Scope s = open_scope(o, optional_category(o, 1));
  Json missing = Json::array(), unchecked = Json::array();
  size_t missing_count = 0, unchecked_count = 0;
  const std::vector<Unreadable> unread = for_each_category(
      s.folder, s.wanted, s.all, s.wait,
      [&](const app::Category& c, editing::ToolTable&, const std::vector<ToolRecord>& tools) {
        for (const ToolRecord& t : tools) {
          const ProgramFile f = locate_program(s.folder, t.path);
          // Only found programs are skipped. Unknown ones are counted apart from missing ones and
          // never count as missing.
          if (f.state == ProgramFile::State::found) continue;
          if (f.state == ProgramFile::State::unknown) {
            ++unchecked_count;
            if (o.json)
              unchecked.push_back({{"category", c.label},
                                   {"name", utf8(t.name)},
                                   {"path", utf8(t.path)},
                                   {"why", unchecked_because(f.why)}});
            else
              std::cerr << "toolbox: "
                        << tools::say("not checked: {1}: {2}: {3}", "未检查：{1}：{2}：{3}",
                                      c.label, named(t), unchecked_because(f.why))
                        << "\n";
            continue;
          }
          ++missing_count;
          if (o.json)
            missing.push_back(
                {{"category", c.label}, {"name", utf8(t.name)}, {"path", utf8(t.path)}});
          else
            std::cout << c.label << "\t" << shown(t.name) << "\t" << shown(t.path) << "\n";
        }
      });
  if (o.json) {
    Json document = {{"missing", missing}};
    // "not_checked" appears only when at least one tool could not be checked, and "unreadable"
    // only when a category could not be read.
    if (unchecked_count) document["not_checked"] = unchecked;
    if (!unread.empty()) document["unreadable"] = unreadable_json(unread);
    std::cout << document.dump(2) << "\n";
  }
  // The summary keeps what is missing apart from what could not be read or checked.
  std::cerr << "toolbox: " << tools::say("{1} missing", "缺失 {1}", tools_count(missing_count));
  if (unchecked_count)
    std::cerr << tools::say(", {1} not checked", "，未检查 {1}", tools_count(unchecked_count));
  if (!unread.empty())
    std::cerr << tools::say(unread.size() == 1 ? "; {1} category could not be read"
                                               : "; {1} categories could not be read",
                            "；{1} 个分类无法读取", unread.size());
  std::cerr << "\n";
  // Tools that could not be checked do not fail the command; only missing tools or unreadable
  // categories do.
  return missing_count == 0 && unread.empty() ? kExitDone : kExitFailed;
}

}  // namespace toolbox
