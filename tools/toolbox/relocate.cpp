// move --to and relink: a tool into another category, a tool to its program's new place.
#include <filesystem>
#include <iostream>

#include "editing/file_tool.h"
#include "editing/path_rules.h"
#include "editing/picked_file.h"
#include "editing/tool_transfer.h"
#include "options.h"
#include "platform/file_access.h"
#include "terminal_text.h"
#include "tool_name.h"
#include "tools.h"

namespace toolbox {
namespace {

const app::Category& one_category(const std::string& label) {
  std::vector<const app::Category*> wanted;
  Failure failure;
  if (label.empty() || !categories(label, &wanted, &failure))
    tools::usage_error(failure.message.empty() ? "a category is needed" : failure.message);
  return *wanted[0];
}

std::string absolute_path(const std::string& file) {
  // Through u8string: a narrow std::filesystem path is the ANSI code page on Windows.
  const std::u8string normal =
      std::filesystem::absolute(std::filesystem::path(std::u8string(file.begin(), file.end())))
          .lexically_normal()
          .u8string();
  return std::string(normal.begin(), normal.end());
}

}  // namespace

int move_to_command(const Options& o) {
  if (o.positional.size() != 2 || o.to.empty())
    tools::usage_error("move takes CATEGORY TOOL --to OTHER [--copy]");
  const app::Category& source = one_category(o.positional[0]);
  const app::Category& target = one_category(o.to);
  if (&source == &target) tools::usage_error("--to names the category the tool is in");
  Failure failure;
  Folder folder;
  if (!folder.open(o.dir, &failure)) return report(failure);
  storage::Database from_db, to_db;
  editing::ToolTable from(from_db), to(to_db);
  tools::TableWait wait(o.wait);
  if (!folder.open_table(from, source, o.copy ? Access::read : Access::write, wait, &failure) ||
      !folder.open_table(to, target, Access::write, wait, &failure))
    return report(failure);
  editing::ToolRecord tool;
  editing::ToolRef ref;
  if (!named_tool(from, o.positional[1], &tool, &ref, &failure)) return report(failure);
  const std::string what = named(tool);
  const std::string there(target.label), here(source.label);
  editing::ToolRef added;
  switch (editing::transfer_tool(from, ref, to, o.copy, &added)) {
    case editing::TransferResult::done:
      std::cout << (o.copy ? "copied " : "moved ") << here << ": " << what << " to " << there
                << " as record " << added.record << "\n";
      return kExitDone;
    case editing::TransferResult::already_there:
      tools::fail(there + " has " + what + " already; nothing was written");
    case editing::TransferResult::moved:
      tools::fail(here + " changed while the tool was read; nothing was written");
    case editing::TransferResult::not_read:
      return report(storage_failure(from, "cannot read the tool; nothing was written"));
    case editing::TransferResult::not_added:
      return report(
          storage_failure(to, "cannot add the tool to " + there + "; nothing was written"));
    case editing::TransferResult::not_removed:
      return report(storage_failure(from, "the tool was added to " + there +
                                              " but cannot be removed from " + here +
                                              ": it is in both now"));
  }
  return kExitFailed;
}

int relink_command(const Options& o, WindowParts& window) {
  if (o.positional.size() != 3) tools::usage_error("relink takes CATEGORY TOOL FILE");
  const app::Category& category = one_category(o.positional[0]);
  Failure failure;
  Folder folder;
  if (!folder.open(o.dir, &failure)) return report(failure);
  const std::string& file = o.positional[2];
  if (platform::path_kind(file) != platform::PathKind::file)
    tools::bad_input("no such file " + file);
  editing::PickedFile picked;
  std::string refusal;
  if (!editing::resolve_picked_file(absolute_path(file), &picked, &refusal))
    tools::bad_input(refusal);
  editing::Relink relink;
  relink.path = editing::insert_host_token(picked.path, folder.host_dir());
  relink.directory = editing::view_panel_directory(relink.path);
  if (o.icons) window.with_icons([&] { relink.icons = editing::file_icons(picked.native_file); });

  storage::Database db;
  editing::ToolTable table(db);
  tools::TableWait wait(o.wait);
  if (!folder.open_table(table, category, Access::write, wait, &failure)) return report(failure);
  editing::ToolRecord tool;
  editing::ToolRef ref;
  if (!named_tool(table, o.positional[1], &tool, &ref, &failure)) return report(failure);
  editing::ToolRecord texts;
  texts.path = relink.path;
  texts.directory = relink.directory;
  if (const std::optional<editing::Cut> cut = table.first_cut(texts))
    tools::bad_input(describe(*cut) + "; nothing was written");
  if (!table.relink(ref, relink)) {
    if (table.moved())
      tools::fail("the table changed while the tool was read; nothing was written");
    return report(storage_failure(table, "cannot write the new path; nothing was written"));
  }
  std::cout << "relinked " << category.label << ": " << named(tool) << " to " << shown(relink.path)
            << (relink.icons ? " with its icons" : "") << "\n";
  return kExitDone;
}

}  // namespace toolbox
