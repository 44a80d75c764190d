// toolbox: the tools of a toolbox folder from the command line, through the editing rules and
// table operations the window uses. Exit status 0 done, 1 a storage error (or, for missing,
// import and carry, tools missing, in conflict or not carried), 2 a usage error or bad input.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "editing/display_name.h"
#include "editing/file_tool.h"
#include "editing/path_rules.h"
#include "export_files.h"
#include "imaging/imaging.h"
#include "platform/command_line.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "tools.h"

namespace toolbox {
namespace {

using editing::ToolRecord;
using Json = nlohmann::ordered_json;

constexpr tools::Usage kUsage = {
    "usage: toolbox COMMAND [arguments] [options]\n"
    "  list [CATEGORY]                          the tools of one or every category\n"
    "  missing [CATEGORY]                       tools whose file is not there (exit 1 if any)\n"
    "  add CATEGORY FILE [--name N] [--note T]  add FILE as the add panel would\n"
    "  export (CATEGORY | --all) DIR            one readable file per category into DIR\n"
    "  import DIR [CATEGORY] [--replace | --skip-existing]\n"
    "                                           add the exported tools back\n"
    "  carry OLD NEW [--dry-run | --yes]        the tools of OLD that NEW lacks, into NEW\n"
    "options: --dir FOLDER (the toolbox folder, default .), --json (list, missing);\n"
    "         -- ends the options. CATEGORY is a label of the 分类 menu.\n"
    "exit status: 0 done; 1 a storage error, or tools missing, in conflict or not carried;\n"
    "             2 a usage error or bad input (nothing is written then)\n",
    "用法：toolbox 命令 [参数] [选项]\n"
    "  list [分类]                            列出一个或全部分类的工具\n"
    "  missing [分类]                         列出文件不存在的工具（有则退出码为 1）\n"
    "  add 分类 文件 [--name 名称] [--note 说明]  像添加工具界面那样加入文件\n"
    "  export (分类 | --all) 目录              每个分类导出为目录中的一个文件\n"
    "  import 目录 [分类] [--replace | --skip-existing]\n"
    "                                         把导出的工具加回来\n"
    "  carry 旧目录 新目录 [--dry-run | --yes]   把旧工具箱有而新工具箱没有的工具搬过去\n"
    "选项：--dir 目录（工具箱目录，默认为当前目录），--json（list、missing）；\n"
    "      -- 之后不再是选项。分类是分类菜单中的名称。\n"
    "退出码：0 完成；1 数据库出错，或有工具缺失、冲突、未搬移；\n"
    "        2 用法或输入有误（此时不写入任何内容）\n"};

struct Args {
  std::string command;
  std::vector<std::string> positional;
  std::vector<std::string> options;  // as given, for the check of what each command takes
  std::string dir = ".";
  bool json = false, all = false, replace = false, skip_existing = false, yes = false,
       dry_run = false;
  bool has_name = false, has_note = false;
  std::string name, note;
};

[[noreturn]] void usage(const std::string& why) {
  tools::usage_error(why);
}

bool asks_for_help(const std::vector<std::string>& argv) {
  for (const std::string& t : argv) {
    if (t == "--") return false;
    if (t == "--help" || t == "-h") return true;
  }
  return false;
}

// The options each command takes; any other is a usage error rather than quietly ignored.
void check_options(const Args& a) {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kTaken = {
      {"list", {"--dir", "--json"}},
      {"missing", {"--dir", "--json"}},
      {"add", {"--dir", "--name", "--note"}},
      {"export", {"--dir", "--all"}},
      {"import", {"--dir", "--replace", "--skip-existing"}},
      {"carry", {"--dry-run", "--yes"}},
  };
  for (const auto& [command, taken] : kTaken) {
    if (command != a.command) continue;
    for (const std::string& o : a.options)
      if (std::find(taken.begin(), taken.end(), o) == taken.end())
        usage(command + " does not take " + o);
    return;
  }
  usage("unknown command " + a.command);
}

Args parse(const std::vector<std::string>& argv) {
  static constexpr tools::OptionSpec kOptions[] = {
      {"--json"},    {"--all"},       {"--replace"},    {"--skip-existing"}, {"--yes"},
      {"--dry-run"}, {"--dir", true}, {"--name", true}, {"--note", true},
  };
  const tools::Arguments given = tools::parse_arguments(argv, kOptions);
  Args a;
  a.command = given.command;
  a.positional = given.positional;
  for (const auto& [option, value] : given.options) a.options.push_back(option);
  if (given.has("--dir")) a.dir = given.value("--dir");
  a.json = given.has("--json");
  a.all = given.has("--all");
  a.replace = given.has("--replace");
  a.skip_existing = given.has("--skip-existing");
  a.yes = given.has("--yes");
  a.dry_run = given.has("--dry-run");
  a.has_name = given.has("--name");
  a.name = given.value("--name");
  a.has_note = given.has("--note");
  a.note = given.value("--note");
  check_options(a);
  return a;
}

std::string tools_count(size_t n) {
  return std::to_string(n) + (n == 1 ? " tool" : " tools");
}

int report(const Failure& f) {
  std::cerr << "toolbox: " << f.message << "\n";
  return f.status;
}

std::string icons_stored(const ToolRecord& t) {
  std::string out;
  for (auto [size, bytes] : {std::pair{32, &t.icon32}, {40, &t.icon40}, {48, &t.icon48}})
    if (!bytes->empty()) out += (out.empty() ? "" : ",") + std::to_string(size);
  return out;
}

// Runs `each` on the tools of every category named (all eleven for ""); a category without
// a table is skipped, said on standard error, when all were asked for.
template <class Each>
int for_each_category(const Folder& folder, std::string_view label, bool read_only, Each each) {
  Failure failure;
  std::vector<const app::Category*> wanted;
  if (!categories(label, &wanted, &failure)) return report(failure);
  storage::Database db;
  editing::ToolTable table(db);
  for (const app::Category* c : wanted) {
    if (label.empty() && !folder.has_table(*c)) {
      std::cerr << "toolbox: no table for " << c->label << "\n";
      continue;
    }
    std::vector<ToolRecord> tools;
    if (!folder.open_table(table, *c, read_only, &failure) || !read_tools(table, &tools, &failure))
      return report(failure);
    if (int status = each(*c, table, tools)) return status;
  }
  return kExitDone;
}

std::string optional_category(const Args& a, size_t max) {
  if (a.positional.size() > max)
    usage(a.command + " takes at most " + std::to_string(max) + " argument" +
          (max == 1 ? "" : "s"));
  return a.positional.empty() ? std::string() : a.positional[0];
}

bool open_folder(const std::string& dir, Folder* folder) {
  Failure failure;
  if (folder->open(dir, &failure)) return true;
  report(failure);
  return false;
}

int cmd_list(const Args& a) {
  const std::string label = optional_category(a, 1);
  Folder folder;
  if (!open_folder(a.dir, &folder)) return kExitUsage;
  Json all = Json::array();
  const int status = for_each_category(
      folder, label, true, [&](const app::Category& c, editing::ToolTable&, const auto& tools) {
        Json list = Json::array();
        for (const ToolRecord& t : tools) {
          if (!a.json) {
            std::cout << c.label << "\t" << shown(t.name) << "\t" << shown(t.display_name) << "\t"
                      << shown(t.path) << "\t" << shown(t.directory) << "\t" << shown(t.description)
                      << "\t" << icons_stored(t) << "\n";
            continue;
          }
          Json icons = Json::array();
          for (auto [size, bytes] : {std::pair{32, &t.icon32}, {40, &t.icon40}, {48, &t.icon48}})
            if (!bytes->empty()) icons.push_back(size);
          list.push_back({{"name", shown(t.name)},
                          {"display_name", shown(t.display_name)},
                          {"path", shown(t.path)},
                          {"directory", shown(t.directory)},
                          {"description", shown(t.description)},
                          {"icons", icons}});
        }
        if (a.json) all.push_back({{"category", c.label}, {"tools", list}});
        return 0;
      });
  if (a.json && status == kExitDone) std::cout << Json{{"categories", all}}.dump(2) << "\n";
  return status;
}

// A stored command names an existing file when any program part of it does, once the token
// is the folder again. The host runs in its folder, so a relative path starts there too.
bool names_existing_file(const Folder& folder, const ToolRecord& t) {
  const std::string expanded = editing::expand_host_token(t.path, folder.host_dir());
  for (std::string_view candidate : editing::program_candidates(expanded)) {
    std::string native = platform::host_to_native_path(candidate);
    if (native.empty()) continue;
    if (fs_path(native).is_relative()) native = folder.dir() + "/" + native;
    if (platform::path_kind(native) == platform::PathKind::file) return true;
  }
  return false;
}

int cmd_missing(const Args& a) {
  const std::string label = optional_category(a, 1);
  Folder folder;
  if (!open_folder(a.dir, &folder)) return kExitUsage;
  Json missing = Json::array();
  int count = 0;
  const int status = for_each_category(
      folder, label, true, [&](const app::Category& c, editing::ToolTable&, const auto& tools) {
        for (const ToolRecord& t : tools) {
          if (names_existing_file(folder, t)) continue;
          ++count;
          if (a.json)
            missing.push_back(
                {{"category", c.label}, {"name", shown(t.name)}, {"path", shown(t.path)}});
          else
            std::cout << c.label << "\t" << shown(t.name) << "\t" << shown(t.path) << "\n";
        }
        return 0;
      });
  if (status != kExitDone) return status;
  if (a.json) std::cout << Json{{"missing", missing}}.dump(2) << "\n";
  return count == 0 ? kExitDone : kExitFailed;
}

int cmd_add(const Args& a) {
  if (a.positional.size() != 2) usage("add takes CATEGORY FILE");
  Failure failure;
  std::vector<const app::Category*> wanted;
  if (!categories(a.positional[0], &wanted, &failure)) return report(failure);
  Folder folder;
  if (!open_folder(a.dir, &folder)) return kExitUsage;
  const std::string native = a.positional[1];
  if (platform::path_kind(native) == platform::PathKind::missing) {
    std::cerr << "toolbox: no such file " << native << "\n";
    return kExitUsage;
  }
  const std::string absolute =
      native_string(std::filesystem::absolute(fs_path(native)).lexically_normal());
  // The window's font and the desktop's icons, as the window has them.
  const Desktop desktop;
  imaging::start_imaging();
  editing::FileTool filled;
  std::string refusal;
  const bool filled_in = editing::tool_from_file(absolute, folder.host_dir(), &filled, &refusal);
  imaging::stop_imaging();
  if (!filled_in) {
    std::cerr << "toolbox: " << refusal << "\n";
    return kExitUsage;
  }
  ToolRecord tool;
  tool.name = a.has_name ? tools::to_gbk(a.name) : filled.name;
  tool.description = a.has_note ? tools::to_gbk(a.note) : tool.name;
  tool.path = filled.path;
  tool.directory = filled.directory;
  tool.icon32 = filled.icons[0];
  tool.icon40 = filled.icons[1];
  tool.icon48 = filled.icons[2];
  if (tool.path.empty() || tool.directory.empty() || tool.name.empty()) {
    std::cerr << "toolbox: 不允许添加空数据。 (the tool needs a path, a directory and a name; "
                 "give --name for a file without an extension)\n";
    return kExitUsage;
  }
  storage::Database db;
  editing::ToolTable table(db);
  if (!folder.open_table(table, *wanted[0], false, &failure)) return report(failure);
  if (const std::optional<editing::Cut> cut = table.first_cut(tool)) {
    std::cerr << "toolbox: " << describe(*cut) << "; nothing was added\n";
    return kExitUsage;
  }
  const editing::AddResult result =
      table.add(tool, editing::AddMode::compute_display_name,
                [&desktop](std::string_view t) { return desktop.text_width(t); });
  if (result == editing::AddResult::append_failed || result == editing::AddResult::name_not_written)
    return report(storage_failure(table, "cannot add the tool"));
  std::cout << "added " << wanted[0]->label << ": " << shown(tool.name) << " (" << shown(tool.path)
            << ") as record " << table.count() << "\n";
  if (result == editing::AddResult::partly_written)
    return report(storage_failure(table, "the tool is there, but not every field was written"));
  return kExitDone;
}

int cmd_export(const Args& a) {
  if (a.positional.size() != (a.all ? 1u : 2u)) usage("export takes CATEGORY DIR or --all DIR");
  Folder folder;
  if (!open_folder(a.dir, &folder)) return kExitUsage;
  const std::string out = a.positional.back();
  const std::string label = a.all ? std::string() : a.positional[0];
  std::error_code ec;
  std::filesystem::create_directories(fs_path(out), ec);
  return for_each_category(
      folder, label, true,
      [&](const app::Category& c, editing::ToolTable& table, const auto& tools) {
        Failure failure;
        if (!write_export(out, c, tools, table.layout(), &failure)) return report(failure);
        std::cout << "exported " << c.label << ": " << tools_count(tools.size()) << " to "
                  << export_file(out, c) << "\n";
        return 0;
      });
}

std::string named(const ToolRecord& t) {
  return shown(t.name) + " (" + shown(t.path) + ")";
}

// Writes a planned merge into the open table; `written` hears of each tool once it is in the
// table.
bool apply(editing::ToolTable& table, const editing::MergePlan& plan, Failure* failure,
           const std::function<void(const ToolRecord&)>& written = {}) {
  using Kind = editing::MergeFailure::Kind;
  const std::optional<editing::MergeFailure> f = editing::apply_merge(table, plan, written);
  if (!f) return true;
  const std::string record = "record " + std::to_string(f->record);
  switch (f->kind) {
    case Kind::moved:
      *failure = {kExitFailed,
                  record + " is no longer " + shown(f->tool.name) + "; it was left as it is"};
      break;
    case Kind::not_replaced:
      *failure = storage_failure(
          table, "cannot replace " + record + " (" + shown(f->tool.name) + ") in full");
      break;
    case Kind::partly_added:
      *failure = storage_failure(
          table, shown(f->tool.name) + " was added, but not every field of it was written");
      break;
    case Kind::not_added:
      *failure = storage_failure(table, "cannot add " + shown(f->tool.name));
      break;
  }
  return false;
}

// A category's merge, planned from what both sides hold before anything is written.
struct Step {
  const app::Category* category;
  editing::MergePlan merge;
};

// An export may leave out 处理后的工具名 (written by hand, say): such a tool gets the display
// name the add panel would give it, measured in the window's font.
void fill_missing_display_names(std::vector<ExportedTool>* exported) {
  std::optional<Desktop> desktop;
  for (ExportedTool& e : *exported) {
    if (e.has_display_name) continue;
    if (!desktop) desktop.emplace();
    e.tool.display_name = editing::make_display_name(
        e.tool.name, [&desktop](std::string_view t) { return desktop->text_width(t); });
  }
}

// Reads every export found in `in` (the one of `label` when given) and plans its merge.
bool plan_import(const Args& a, const Folder& folder, const std::string& in,
                 const std::string& label, std::vector<Step>* steps, Failure* failure) {
  std::vector<const app::Category*> wanted;
  if (!categories(label, &wanted, failure)) return false;
  if (platform::path_kind(in) != platform::PathKind::directory) {
    *failure = {kExitUsage, "no export folder " + in + "; nothing was imported"};
    return false;
  }
  storage::Database db;
  editing::ToolTable table(db);
  for (const app::Category* c : wanted) {
    if (label.empty() && platform::path_kind(export_file(in, *c)) != platform::PathKind::file)
      continue;
    std::vector<ExportedTool> exported;
    if (!read_export(in, *c, &exported, failure)) return false;
    fill_missing_display_names(&exported);
    if (!folder.has_table(*c)) {
      *failure = {kExitFailed, folder.dir() + " has no table for " + std::string(c->label) + " (" +
                                   folder.table_path(*c) + "); nothing was imported"};
      return false;
    }
    std::vector<ToolRecord> existing, incoming;
    if (!folder.open_table(table, *c, true, failure) || !read_tools(table, &existing, failure)) {
      failure->message += "; nothing was imported";
      return false;
    }
    for (const ExportedTool& e : exported) incoming.push_back(e.tool);
    const editing::OnExisting on_existing = a.replace         ? editing::OnExisting::replace
                                            : a.skip_existing ? editing::OnExisting::skip
                                                              : editing::OnExisting::conflict;
    editing::MergePlan m = editing::plan_merge(existing, incoming, on_existing);
    if (const std::optional<editing::CutTool> cut = editing::first_cut_tool(table, m)) {
      *failure = {kExitUsage, export_file(in, *c) + ": " + shown(cut->tool->name) + ": " +
                                  describe(cut->cut) + "; nothing was imported"};
      return false;
    }
    steps->push_back({c, std::move(m)});
  }
  if (steps->empty()) {
    *failure = {kExitUsage, in + " holds no export (a <category>.json such as " +
                                export_file(in, app::kCatalogue[0]) + "); nothing was imported"};
    return false;
  }
  return true;
}

int cmd_import(const Args& a) {
  if (a.positional.empty() || a.positional.size() > 2) usage("import takes DIR [CATEGORY]");
  if (a.replace && a.skip_existing) usage("--replace and --skip-existing exclude each other");
  Folder folder;
  if (!open_folder(a.dir, &folder)) return kExitUsage;
  const std::string& in = a.positional[0];
  const std::string label = a.positional.size() == 2 ? a.positional[1] : std::string();
  Failure failure;
  std::vector<Step> steps;
  if (!plan_import(a, folder, in, label, &steps, &failure)) return report(failure);
  bool conflicts = false;
  for (const Step& s : steps)
    for (const editing::PlacedTool& c : s.merge.conflicts) {
      std::cerr << "toolbox: conflict in " << s.category->label << ": " << named(c.tool)
                << " is already there as record " << c.record << "\n";
      conflicts = true;
    }
  if (conflicts) {
    std::cerr << "toolbox: nothing was imported; give --replace or --skip-existing\n";
    return kExitFailed;
  }
  storage::Database db;
  editing::ToolTable table(db);
  for (const Step& s : steps) {
    if (!folder.open_table(table, *s.category, false, &failure) || !apply(table, s.merge, &failure))
      return report(failure);
    std::cout << "imported " << s.category->label << ": " << s.merge.add.size() << " added, "
              << s.merge.replace.size() << " replaced, " << s.merge.skipped.size() << " skipped\n";
  }
  return kExitDone;
}

// What carrying OLD into NEW does, category by category, read from both before anything is
// written. False on a storage error; *all_carried is false when NEW lacks a category whose
// tools would have to go there.
bool plan_carry(const Folder& old_folder, const Folder& new_folder, std::vector<Step>* steps,
                bool* all_carried, Failure* failure) {
  storage::Database old_db, new_db;
  editing::ToolTable old_table(old_db), new_table(new_db);
  *all_carried = true;
  for (const app::Category& c : app::kCatalogue) {
    if (!old_folder.has_table(c)) continue;
    std::vector<ToolRecord> old_tools, new_tools;
    if (!old_folder.open_table(old_table, c, true, failure) ||
        !read_tools(old_table, &old_tools, failure))
      return false;
    if (!new_folder.has_table(c)) {
      if (!old_tools.empty()) {
        std::cerr << "toolbox: " << new_folder.dir() << " has no table for " << c.label << "; "
                  << tools_count(old_tools.size()) << " not carried\n";
        *all_carried = false;
      }
      continue;
    }
    if (!new_folder.open_table(new_table, c, true, failure) ||
        !read_tools(new_table, &new_tools, failure))
      return false;
    editing::MergePlan m = editing::plan_merge(new_tools, old_tools, editing::OnExisting::skip);
    for (const auto& [t, cut] : editing::take_out_cut_tools(new_table, &m)) {
      std::cerr << "toolbox: " << c.label << ": " << shown(t.name)
                << " not carried: " << describe(cut) << "\n";
      *all_carried = false;
    }
    if (!m.add.empty()) steps->push_back({&c, std::move(m)});
  }
  return true;
}

void show_carried(const app::Category& c, const ToolRecord& t, bool done) {
  std::cout << (done ? "carried " : "would carry ") << c.label << ": " << shown(t.name) << " ("
            << shown(t.path) << ")\n";
}

// Carrying copies table records only: the files below the old folder stay where they are.
void show_files(const std::vector<Step>& steps) {
  std::vector<std::string> files;
  for (const Step& s : steps)
    for (const ToolRecord& t : s.merge.add)
      if (t.path.find(editing::kHostDirectoryToken) != std::string::npos)
        files.push_back(shown(t.path));
  if (files.empty()) return;
  std::cout << "files these tools run, below the toolbox folder (not copied):\n";
  for (const std::string& f : files) std::cout << "  " << f << "\n";
}

int cmd_carry(const Args& a) {
  if (a.positional.size() != 2) usage("carry takes OLD NEW");
  if (a.yes && a.dry_run) usage("--dry-run and --yes exclude each other");
  Folder old_folder, new_folder;
  if (!open_folder(a.positional[0], &old_folder) || !open_folder(a.positional[1], &new_folder))
    return kExitUsage;
  Failure failure;
  std::vector<Step> steps;
  bool all_carried = true;
  if (!plan_carry(old_folder, new_folder, &steps, &all_carried, &failure)) {
    failure.message += "; nothing was carried";
    return report(failure);
  }
  if (steps.empty()) std::cout << "nothing to carry into " << new_folder.dir() << "\n";
  if (!a.yes) {
    for (const Step& s : steps)
      for (const ToolRecord& t : s.merge.add) show_carried(*s.category, t, false);
    show_files(steps);
    if (!steps.empty()) std::cout << "dry run: nothing was written; give --yes to carry\n";
    return all_carried ? kExitDone : kExitFailed;
  }
  storage::Database db;
  editing::ToolTable table(db);
  for (const Step& s : steps) {
    // Each tool is shown once it is written, so a failure leaves a true account.
    if (!new_folder.open_table(table, *s.category, false, &failure) ||
        !apply(table, s.merge, &failure,
               [&](const ToolRecord& t) { show_carried(*s.category, t, true); }))
      return report(failure);
  }
  show_files(steps);
  return all_carried ? kExitDone : kExitFailed;
}

}  // namespace
}  // namespace toolbox

int main(int argc, char** argv) {
  using namespace toolbox;
  platform::use_utf8_output();
  return tools::run_command("toolbox", kUsage.shown(), [&] {
    const std::vector<std::string> argv_utf8 = platform::program_arguments(argc, argv);
    if (!argv_utf8.empty() && (argv_utf8[0] == "help" || asks_for_help(argv_utf8))) {
      std::cout << kUsage.shown();
      return kExitDone;
    }
    const Args a = parse(argv_utf8);
    if (a.command == "list") return cmd_list(a);
    if (a.command == "missing") return cmd_missing(a);
    if (a.command == "add") return cmd_add(a);
    if (a.command == "export") return cmd_export(a);
    if (a.command == "import") return cmd_import(a);
    return cmd_carry(a);
  });
}
