// What a toolbox command is given: its arguments as parsed and checked, and the parts of the
// window's own code it measures with.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace toolbox {

struct Options {
  std::string command;
  std::vector<std::string> positional;
  std::string dir = ".";
  std::chrono::milliseconds wait{0};
  bool json = false, numbers = false, all = false, replace = false, skip_existing = false,
       yes = false, dry_run = false, copy = false;
  bool force = false;  // restore: even when it loses changes made since the backup
  bool has_name = false, has_note = false;
  bool icons = false;  // relink: the new file's icons too
  std::string name, note, baseline;
  std::string to;    // move: the category the tool goes to
  std::string diff;  // backups: the backup the table is compared with
};

// The window's font and icons, as the window has them: display names are measured in its
// font, and add takes a file's icons with the desktop's theme icons in reach.
class WindowParts {
 public:
  virtual ~WindowParts() = default;
  // The width of a GBK text in the window's font, in pixels.
  virtual int text_width(std::string_view gbk) = 0;
  // Runs `fill` with the imaging layer started and the theme's icons in reach.
  virtual void with_icons(const std::function<void()>& fill) = 0;
};

int list_command(const Options& o);
int missing_command(const Options& o);
int add_command(const Options& o, WindowParts& window);
int export_command(const Options& o);
int import_command(const Options& o, WindowParts& window);
int carry_command(const Options& o);
int move_command(const Options& o);
int remove_command(const Options& o);
int backups_command(const Options& o);
int restore_command(const Options& o);
int settings_command(const Options& o);
int move_to_command(const Options& o);
int relink_command(const Options& o, WindowParts& window);
int find_command(const Options& o);
int duplicates_command(const Options& o);

}  // namespace toolbox
