// find and duplicates: tools across every category, read only.
#include <iostream>
#include <nlohmann/json.hpp>

#include "editing/tool_search.h"
#include "options.h"
#include "say.h"
#include "tools.h"

namespace toolbox {
namespace {

using editing::IndexedTool;
using editing::ToolRecord;
using Json = nlohmann::ordered_json;

// Every tool of every category the folder holds, indexed; the categories in index order.
struct Indexed {
  // Each entry carries its category as a position in categories, not as a pointer.
  editing::ToolIndex index;
  std::vector<const app::Category*> categories;
  // The categories that could not be opened or read, with the reason for each; they take no
  // position in categories.
  std::vector<Unreadable> unread;
};

// Opens the folder, then reads every category through for_each_category with the all flag set, so
// a category without a table is noted and skipped. A folder or category-list failure stops the
// program. Rows are numbered from 1 in table order, to match list.
Indexed index_toolbox(const Options& o) {
  Folder folder;
  Failure failure;
  std::vector<const app::Category*> all;
  if (!categories("", &all, &failure) || !folder.open(o.dir, &failure))
    tools::stop(failure.status, failure.message);
  tools::TableWait wait(o.wait);
  Indexed out;
  out.unread = for_each_category(
      folder, all, true, wait,
      [&](const app::Category& c, editing::ToolTable&, const std::vector<ToolRecord>& tools) {
        // The index is the count of categories read before this one, so the third category read
        // gets 2 and an unread category never shifts the others.
        const int category = static_cast<int>(out.categories.size());
        out.categories.push_back(&c);
        int64_t row = 0;
        for (const ToolRecord& t : tools)
          out.index.add(category, editing::ToolRef{++row, 0, t.name, t.path}, t.description);
      });
  return out;
}

Json unreadable_json(const std::vector<Unreadable>& unread) {
  Json out = Json::array();
  for (const Unreadable& u : unread)
    out.push_back({{"category", u.category->label}, {"error", u.why}});
  return out;
}

// The English wording picks singular or plural from the count; the Chinese wording needs no
// plural.
void say_unread(const std::vector<Unreadable>& unread) {
  if (!unread.empty())
    std::cerr << "toolbox: "
              << tools::say(unread.size() == 1 ? "{1} category could not be read"
                                               : "{1} categories could not be read",
                            "{1} 个分类无法读取", unread.size())
              << "\n";
}

// Turns a tool's category position back into its label.
std::string_view label_of(const Indexed& x, const IndexedTool& t) {
  return x.categories[static_cast<size_t>(t.category)]->label;
}

}  // namespace

// Lists every tool matching the text, as JSON or as tab-separated lines. The exit status is a
// failure whenever any category was unreadable, even when matches were found.
int find_command(const Options& o) {
  if (o.positional.size() != 1)
    tools::usage_error(tools::say("find takes the text to look for", "find 需要要查找的文字"));
  // A text the host cannot store is in no tool: said as bad input rather than found nowhere.
  const std::string text = tools::to_gbk(o.positional[0]);
  // An empty converted text returns before any table is opened.
  if (text.empty()) return kExitDone;  // finds nothing, so reads nothing
  const Indexed x = index_toolbox(o);
  // The limit is the index's own size, so no match is cut off.
  const std::vector<const IndexedTool*> found = x.index.find(text, x.index.size());
  if (o.json) {
    Json matches = Json::array();
    for (const IndexedTool* t : found)
      matches.push_back({{"category", label_of(x, *t)},
                         {"row", t->ref.record},
                         {"name", utf8(t->ref.name)},
                         {"path", utf8(t->ref.path)},
                         {"description", utf8(t->description)}});
    Json document = {{"matches", matches}};
    if (!x.unread.empty()) document["unreadable"] = unreadable_json(x.unread);
    std::cout << document.dump(2) << "\n";
  } else {
    for (const IndexedTool* t : found)
      std::cout << label_of(x, *t) << "\t" << t->ref.record << "\t" << shown(t->ref.name) << "\t"
                << shown(t->ref.path) << "\t" << shown(t->description) << "\n";
    // The count goes to standard error, so standard output holds only the matching rows.
    std::cerr << "toolbox: " << tools::say("{1} found", "找到 {1}", tools_count(found.size()))
              << "\n";
  }
  say_unread(x.unread);
  return x.unread.empty() ? kExitDone : kExitFailed;
}

// Lists groups of tools kept more than once across categories. The exit status is a failure when
// any group exists or any category was unreadable, so a clean toolbox alone exits done.
int duplicates_command(const Options& o) {
  if (!o.positional.empty())
    tools::usage_error(tools::say("duplicates takes no argument", "duplicates 不接受参数"));
  const Indexed x = index_toolbox(o);
  const std::vector<editing::DuplicateGroup> groups = x.index.duplicates();
  size_t extra = 0;
  if (o.json) {
    Json all = Json::array();
    for (const editing::DuplicateGroup& g : groups) {
      Json copies = Json::array();
      for (const IndexedTool* t : g.copies)
        copies.push_back({{"category", label_of(x, *t)}, {"row", t->ref.record}});
      // The group's name and path are taken from its first copy.
      const IndexedTool& first = *g.copies.front();
      all.push_back(
          {{"name", utf8(first.ref.name)}, {"path", utf8(first.ref.path)}, {"copies", copies}});
    }
    Json document = {{"duplicates", all}};
    if (!x.unread.empty()) document["unreadable"] = unreadable_json(x.unread);
    std::cout << document.dump(2) << "\n";
  }
  // This loop also runs in JSON mode, to total the extra copies; rows are printed only in text
  // mode. Groups are numbered from 1.
  size_t number = 0;
  for (const editing::DuplicateGroup& g : groups) {
    ++number;
    // A group of three copies adds two extras.
    extra += g.copies.size() - 1;
    if (o.json) continue;
    for (const IndexedTool* t : g.copies)
      std::cout << number << "\t" << label_of(x, *t) << "\t" << t->ref.record << "\t"
                << shown(t->ref.name) << "\t" << shown(t->ref.path) << "\n";
  }
  std::cerr << "toolbox: "
            << tools::say("{1} kept more than once, {2} extra", "{1}不止一份，多出 {2} 份",
                          tools_count(groups.size()), extra)
            << "\n";
  say_unread(x.unread);
  return groups.empty() && x.unread.empty() ? kExitDone : kExitFailed;
}

}  // namespace toolbox
