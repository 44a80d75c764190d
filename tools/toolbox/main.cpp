// toolbox: the tools of a toolbox folder from the command line, through the editing rules and
// table operations the window uses. Exit status 0 done, 1 failed (a storage error, a table in
// use or damaged, tools missing, kept twice, in conflict or not carried), 2 a usage error or bad
// input.
#include <memory>

#include "command_table.h"
#include "desktop.h"
#include "options.h"
#include "platform/command_line.h"
#include "say.h"
#include "table_wait.h"
#include "tools.h"

namespace toolbox {
namespace {

using Run = int (*)(const Options& o, WindowParts& window);

// `true` marks exactly the options whose value options_from reads with value(), such as --dir
// FOLDER. The plain flags leave it out.
constexpr tools::OptionRule kDir = {"--dir", true}, kWait = tools::kWaitOption;
constexpr tools::OptionRule kJson = {"--json"}, kCopy = {"--copy"}, kDryRun = {"--dry-run"};

// Each command with the options it takes (any other is a usage error rather than quietly
// ignored), what runs it and its lines of the usage text.
const tools::CommandTable<Run>& commands() {
  // The function-local static builds the table once, on the first call. Each entry gives the
  // command's name, the options it accepts, its runner and its usage lines, English first and then
  // Chinese. add, import and relink take WindowParts and are passed as they are, while the other
  // runners are lambdas that drop it.
  static const tools::CommandTable<Run> kTable(
      "toolbox",
      {"usage: toolbox COMMAND [arguments] [options]\n", "用法：toolbox 命令 [参数] [选项]\n"},
      {},  // carry takes no --dir, settings no --wait
      {
          {"list",
           {kDir, kWait, kJson, {"--numbers"}},
           [](const Options& o, WindowParts&) { return list_command(o); },
           {"  list [CATEGORY] [--numbers] [--json]     the tools of one or every category\n",
            "  list [分类] [--numbers] [--json]         列出一个或全部分类的工具\n"}},
          {"missing",
           {kDir, kWait, kJson},
           [](const Options& o, WindowParts&) { return missing_command(o); },
           {"  missing [CATEGORY] [--json]              tools whose file is not there\n",
            "  missing [分类] [--json]                  列出文件不存在的工具\n"}},
          {"find",
           {kDir, kWait, kJson},
           [](const Options& o, WindowParts&) { return find_command(o); },
           {"  find TEXT [--json]                       the tools of every category whose 工具名, "
            "说明\n"
            "                                           or 路径 holds TEXT, letter case ignored\n",
            "  find 文字 [--json]                       "
            "在全部分类中查找工具名、说明或路径含有文字的\n"
            "                                           工具，不分大小写\n"}},
          {"duplicates",
           {kDir, kWait, kJson},
           [](const Options& o, WindowParts&) { return duplicates_command(o); },
           {"  duplicates [--json]                      tools kept in two categories or twice in "
            "one\n",
            "  duplicates [--json]                      "
            "列出在两个分类中或在一个分类中出现两次的工具\n"}},
          {"add",
           {kDir, kWait, {"--name", true}, {"--note", true}, kCopy},
           add_command,
           {"  add CATEGORY FILE [--name N] [--note T] [--copy]\n"
            "                                           add FILE as the add panel would\n",
            "  add 分类 文件 [--name 名称] [--note 说明] [--copy]\n"
            "                                           像添加工具界面那样加入文件\n"}},
          {"move",
           {kDir, kWait, {"--to", true}, kCopy},
           [](const Options& o, WindowParts&) {
             // The choice rests on whether o.to is empty. Without --to, or with an empty value, it
             // is a row move within the category, which then needs three positionals; otherwise
             // the tool goes into another category.
             return o.to.empty() ? move_command(o) : move_to_command(o);
           },
           {"  move CATEGORY TOOL TO                    move TOOL to row TO, the rows between "
            "shifting\n"
            "                                           by one (rows counted from 1, as list "
            "shows)\n"
            "  move CATEGORY TOOL --to OTHER [--copy]   TOOL into the category OTHER (--copy: a "
            "copy)\n",
            "  move 分类 工具 到                        "
            "把工具移到第“到”行，其间的工具依次挪动一行\n"
            "                                           （行号按 list 的顺序，从 1 起）\n"
            "  move 分类 工具 --to 另一分类 [--copy]    把工具移到另一分类（--copy 为复制）\n"}},
          {"export",
           {kDir, kWait, {"--all"}},
           [](const Options& o, WindowParts&) { return export_command(o); },
           {"  export (CATEGORY | --all) DIR            one readable file per category into DIR\n",
            "  export (分类 | --all) 目录               每个分类导出为目录中的一个文件\n"}},
          {"import",
           {kDir, kWait, {"--replace"}, {"--skip-existing"}, kDryRun},
           import_command,
           {"  import DIR [CATEGORY] [--replace | --skip-existing] [--dry-run]\n"
            "                                           add the exported tools back\n",
            "  import 目录 [分类] [--replace | --skip-existing] [--dry-run]\n"
            "                                           把导出的工具加回来\n"}},
          {"carry",
           {kWait, kDryRun, {"--yes"}, {"--baseline", true}},
           [](const Options& o, WindowParts&) { return carry_command(o); },
           {"  carry OLD NEW [--dry-run | --yes] [--baseline FOLDER]\n"
            "                                           the user's tools of OLD that NEW lacks, "
            "into NEW\n",
            "  carry 旧目录 新目录 [--dry-run | --yes] [--baseline 目录]\n"
            "                                           "
            "把旧工具箱中用户的、新工具箱没有的工具搬过去\n"}},
          {"relink",
           {kDir, kWait, {"--icons"}},
           relink_command,
           {"  relink CATEGORY TOOL FILE [--icons]      TOOL runs FILE now (--icons: takes its "
            "icons)\n",
            "  relink 分类 工具 文件 [--icons]          工具改为运行这个文件（--icons "
            "同时换图标）\n"}},
          {"remove",
           {kDir, kWait},
           [](const Options& o, WindowParts&) { return remove_command(o); },
           {"  remove CATEGORY TOOL                     remove one tool\n",
            "  remove 分类 工具                         删除一个工具\n"}},
          {"backups",
           {kDir, kWait, kJson, {"--diff", true}},
           [](const Options& o, WindowParts&) { return backups_command(o); },
           {"  backups [CATEGORY] [--json]              the backups taken before changes, oldest "
            "first\n"
            "  backups CATEGORY --diff BACKUP [--json]  the tools added, removed or changed "
            "since\n",
            "  backups [分类] [--json]                  列出修改前的备份，最早的在前\n"
            "  backups 分类 --diff 备份 [--json]        列出备份之后添加、删除或修改的工具\n"}},
          {"restore",
           {kDir, kWait, {"--force"}},
           [](const Options& o, WindowParts&) { return restore_command(o); },
           {"  restore CATEGORY BACKUP [--force]        put a backup back (what it replaces is "
            "kept);\n"
            "                                           first lists the tools added, changed or "
            "removed\n"
            "                                           since, whose changes it would lose: then "
            "only\n"
            "                                           with --force\n",
            "  restore 分类 备份 [--force]              "
            "恢复一个备份（被替换的内容另有备份）；先列出\n"
            "                                           "
            "备份之后添加、修改或删除的工具，恢复会丢失\n"
            "                                           这些修改，有则需要 --force\n"}},
          {"settings",
           {kDir},
           [](const Options& o, WindowParts&) { return settings_command(o); },
           {"  settings [NAME [VALUE]]                  the toolbox's settings (when backups are "
            "taken,\n"
            "                                           how long kept); with VALUE, sets NAME\n",
            "  settings [名称 [值]]                     "
            "工具箱的设置（何时备份、备份保留多久）；\n"
            "                                           给出值则修改该设置\n"}},
      },
      {"options: --dir FOLDER (the toolbox folder, default .); --wait SECONDS (for a table in\n"
       "         use, default 10); --help, -h; --version; -- ends the options.\n"
       "         CATEGORY is a label of the 分类 menu; TOOL a row number (list --numbers)\n"
       "         or an exact 工具名. On Windows a quoted folder may end in its backslash:\n"
       "         \"D:\\tb\\\" reaches the program as D:\\tb\" and is read as D:\\tb\\.\n"
       "exit status: 0 done; 1 failed (a storage error, a table in use or damaged, tools\n"
       "             missing, kept twice, in conflict or not carried, a restore that would lose\n"
       "             changes without --force); 2 a usage error or bad input (nothing is written)\n",
       "选项：--dir 目录（工具箱目录，默认为当前目录）；--wait 秒数（表被占用时等待，默认 10）；\n"
       "      --help, -h；--version；-- 之后不再是选项。分类是分类菜单中的名称；\n"
       "      工具是行号（list --numbers）或完整的工具名。在 Windows 上，加引号的目录可以\n"
       "      以反斜杠结尾：\"D:\\tb\\\" 到达程序时是 D:\\tb\"，按 D:\\tb\\ 理解。\n"
       "退出状态：0 完成；1 失败（存储错误、表被占用或已损坏、有工具缺失、重复、冲突或未搬移、\n"
       "          恢复会丢失修改而未加 --force）；2 用法或输入有误（此时不写入任何内容）\n"});
  // Returns a reference to the static table, so every caller sees the same one.
  return kTable;
}

// Copies the parsed arguments into Options field by field. has_name and has_note are kept next to
// name and note so that a given but empty --name or --note can be told from no option at all.
Options options_from(const tools::Arguments& given) {
  Options o;
  o.command = given.command;
  o.positional = given.positional;
  // --dir replaces the default "." only when it is given, so an absent --dir means the current
  // folder.
  if (given.has("--dir")) o.dir = platform::folder_argument(given.value("--dir"));
  o.wait = tools::wait_from(given);
  o.json = given.has("--json");
  o.numbers = given.has("--numbers");
  o.all = given.has("--all");
  o.replace = given.has("--replace");
  o.skip_existing = given.has("--skip-existing");
  o.yes = given.has("--yes");
  o.dry_run = given.has("--dry-run");
  o.copy = given.has("--copy");
  o.has_name = given.has("--name");
  o.name = given.value("--name");
  o.has_note = given.has("--note");
  o.note = given.value("--note");
  // Unlike --dir, --baseline goes through folder_argument whether or not it was given.
  o.baseline = platform::folder_argument(given.value("--baseline"));
  o.to = given.value("--to");
  o.diff = given.value("--diff");
  o.icons = given.has("--icons");
  o.force = given.has("--force");
  return o;
}

}  // namespace
}  // namespace toolbox

int main(int argc, char** argv) {
  using namespace toolbox;
  // Output is switched to UTF-8 before anything is printed, including the usage text and parse
  // errors.
  platform::use_utf8_output();
  // The table is built before run_command so that its program name can be handed to run_command.
  const tools::CommandTable<Run>& table = commands();
  // Parsing, building the options, creating the window parts and running the command all happen
  // inside the lambda given to run_command, whose result main returns.
  return tools::run_command(table.program(), [&] {
    // parse gives both the arguments and the command they named; the arguments come from
    // platform::program_arguments, not from argv directly.
    const auto given = table.parse(platform::program_arguments(argc, argv));
    const Options o = options_from(given.arguments);
    // The desktop window parts are created for every command, even those whose runner ignores
    // them. The unique_ptr keeps them alive until the command returns.
    const std::unique_ptr<WindowParts> desktop = desktop_window_parts();
    // The runner's result is the exit status: kExitDone, kExitFailed or the usage status the
    // commands return.
    return given.command.run(o, *desktop);
  });
}
