// The whole manager (app::Assembly) over the fake window, on a toolbox folder in a temporary
// directory whose tables can be made to fail at any write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/assembly.h"
#include "fake_window.h"
#include "shell_options.h"
#include "storage/testing/fault_file.h"
#include "toolbox_fixture.h"

namespace app_test {

class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::set_fatal_handler(
        [](std::string_view report) { ADD_FAILURE() << "fatal: " << report; });
  }
  void TearDown() override {
    storage::set_fatal_handler({});
    manager.reset();
  }

  void start_with(const std::vector<Tool>& tools, int field_count = 8) {
    box.create("CPU工具", tools, field_count);
    box.create("主板工具", {sample_tool("主板")});
    window.set_visible("外形框1", false);  // as the layout has it
    app::ShellOptions options = settled_options(box.dir(), box.dir());
    options.file_system = &faults;
    manager = std::make_unique<app::Assembly>(window, &drop_source, &window, std::move(options));
    shell = &manager->shell();
    panels = &manager->panels();
    ASSERT_FALSE(manager->start().has_value());
    window.messages.clear();
  }

  // This run's backup of the open table, so faults armed afterwards meet only a command's own
  // writes.
  void take_backup() {
    std::string why;
    ASSERT_TRUE(shell->backups()->before_change(shell->tool_table(), &why)) << why;
  }

  void click(const char* control) {
    ASSERT_TRUE(shell->events().dispatch(control, view::Event::clicked)) << control;
  }
  void dispatch(const char* control, view::Event event, int argument = 0) {
    ASSERT_TRUE(shell->events().dispatch(control, event, argument)) << control;
  }
  // A control's text as UTF-8.
  std::string text(const char* control) { return utf8(window.text(control)); }
  void type(const char* control, std::string_view utf8_text) {
    const view::Control* c = view::find_control(control);
    ASSERT_FALSE(c && c->read_only) << control << " takes no typing";
    window.set_text(control, gbk(utf8_text));
  }

  // Writes a file below `dir` (made as needed) and returns its native path.
  static std::string write_file(const std::string& dir, const std::string& relative,
                                const std::string& bytes) {
    const std::filesystem::path p = fs_path(dir) / fs_path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    const std::u8string native = p.u8string();
    return std::string(native.begin(), native.end());
  }
  std::vector<Tool> tools(const char* base = "CPU工具") { return box.read(base); }
  storage::Database& db() { return manager->database(); }
  app::DropHook& drop_hook() { return manager->drop_hook(); }
  std::string open_category() const { return shell->open_category(); }

  struct FakeDropSource : view::DropSource {
    Receiver receiver;
    int changes = 0;
    void set_drop_receiver(Receiver r) override {
      receiver = std::move(r);
      ++changes;
    }
  };

  Toolbox box;
  FakeWindow window;
  storage::FaultFileSystem faults{storage::native_file_system()};
  FakeDropSource drop_source;  // outlives the manager, whose drop hook detaches from it last
  std::unique_ptr<app::Assembly> manager;
  app::Shell* shell = nullptr;
  app::EditorPanels* panels = nullptr;
};

}  // namespace app_test
