// toolbox: the tools of a toolbox folder from the command line, through the editing rules and
// table operations the window uses. Exit status 0 done, 1 failed (a storage error, a table in
// use or damaged, tools missing, in conflict or not carried), 2 a usage error or bad input.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "imaging/imaging.h"
#include "options.h"
#include "platform/command_line.h"
#include "table_wait.h"
#include "tools.h"
#include "ui/fonts.h"
#include "ui/theme_icons.h"

namespace toolbox {
namespace {

constexpr char kUsage[] =
    "usage: toolbox COMMAND [arguments] [options]\n"
    "  list [CATEGORY] [--json]                 the tools of one or every category\n"
    "  missing [CATEGORY] [--json]              tools whose file is not there\n"
    "  add CATEGORY FILE [--name N] [--note T] [--copy]\n"
    "                                           add FILE as the add panel would\n"
    "  export (CATEGORY | --all) DIR            one readable file per category into DIR\n"
    "  import DIR [CATEGORY] [--replace | --skip-existing] [--dry-run]\n"
    "                                           add the exported tools back\n"
    "  carry OLD NEW [--dry-run | --yes] [--baseline FOLDER]\n"
    "                                           the user's tools of OLD that NEW lacks, into NEW\n"
    "options: --dir FOLDER (the toolbox folder, default .); --wait SECONDS (for a table in\n"
    "         use, default 10); --help, -h; --version; -- ends the options.\n"
    "         CATEGORY is a label of the 分类 menu.\n"
    "exit status: 0 done; 1 failed (a storage error, a table in use or damaged, tools\n"
    "             missing, in conflict or not carried); 2 a usage error or bad input\n"
    "             (nothing is written then)\n";

constexpr tools::Program kProgram = {"toolbox", kUsage};

// The options each command takes; any other is a usage error rather than quietly ignored.
void check_options(const std::string& command, const std::vector<std::string>& given) {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kTaken = {
      {"list", {"--dir", "--wait", "--json"}},
      {"missing", {"--dir", "--wait", "--json"}},
      {"add", {"--dir", "--wait", "--name", "--note", "--copy"}},
      {"export", {"--dir", "--wait", "--all"}},
      {"import", {"--dir", "--wait", "--replace", "--skip-existing", "--dry-run"}},
      {"carry", {"--wait", "--dry-run", "--yes", "--baseline"}},
  };
  for (const auto& [name, taken] : kTaken) {
    if (name != command) continue;
    for (const std::string& o : given)
      if (std::find(taken.begin(), taken.end(), o) == taken.end())
        tools::usage_error(command + " does not take " + o);
    return;
  }
  tools::usage_error("unknown command " + command);
}

Options parse(const std::vector<std::string>& argv) {
  static constexpr tools::OptionSpec kOptions[] = {
      {"--json"},       {"--all"},        {"--replace"},        {"--skip-existing"},
      {"--yes"},        {"--dry-run"},    {"--copy"},           {"--dir", true},
      {"--name", true}, {"--note", true}, {"--baseline", true}, tools::kWaitOption,
  };
  const tools::Arguments given = tools::parse_arguments(kProgram, argv, kOptions);
  check_options(given.command, given.names());
  Options o;
  o.command = given.command;
  o.positional = given.positional;
  if (given.has("--dir")) o.dir = given.value("--dir");
  o.wait = tools::wait_from(given);
  o.json = given.has("--json");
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
  o.baseline = given.value("--baseline");
  return o;
}

// The Qt window's font and theme icons, made only when a command needs them.
class QtWindowParts final : public WindowParts {
 public:
  int text_width(std::string_view gbk) override {
    if (!application_) application_.emplace();
    return ui::measure_text_width(gbk);
  }
  void with_icons(const std::function<void()>& fill) override {
    if (!application_) application_.emplace();
    ui::QtThemeIconProvider theme_icons;
    imaging::set_theme_icon_provider(&theme_icons);
    imaging::start_imaging();
    fill();
    imaging::stop_imaging();
    imaging::set_theme_icon_provider(nullptr);
  }

 private:
  std::optional<ui::OffscreenApplication> application_;
};

}  // namespace
}  // namespace toolbox

int main(int argc, char** argv) {
  using namespace toolbox;
  platform::use_utf8_output();
  return tools::run_command(kProgram, [&] {
    const Options o = parse(platform::program_arguments(argc, argv));
    QtWindowParts window;
    if (o.command == "list") return list_command(o);
    if (o.command == "missing") return missing_command(o);
    if (o.command == "add") return add_command(o, window);
    if (o.command == "export") return export_command(o);
    if (o.command == "import") return import_command(o, window);
    return carry_command(o);
  });
}
