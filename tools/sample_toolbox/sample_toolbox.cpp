// sample_toolbox DIR: makes a toolbox folder to try the manager on: DIR/List with the
// eleven protected category tables in the eight-field layout, a few tools with icons in
// several categories, and an empty DIR/Skin.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "command.h"
#include "editing/tool_table.h"
#include "imaging/imaging.h"
#include "platform/command_line.h"
#include "platform/folder.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/format.h"

namespace {

// These append the value's bytes in host byte order, which the BMP header needs to be
// little-endian.
void put16(std::string& s, uint16_t v) {
  s.append(reinterpret_cast<char*>(&v), 2);
}
void put32(std::string& s, uint32_t v) {
  s.append(reinterpret_cast<char*>(&v), 4);
}

// A 64 x 64 icon picture as a 32-bit BMP: a rounded tile in `rgb` with a light gauge mark.
std::string draw_icon(uint32_t rgb, int variant) {
  // The 54-byte header is a 14-byte file header with the pixel offset 54, then a 40-byte info
  // header; a negative height makes the rows run top down, so the pixels below can be written in y
  // order with no flip.
  const int n = 64;
  std::string bmp = "BM";
  put32(bmp, 54 + n * n * 4);
  put32(bmp, 0);
  put32(bmp, 54);
  put32(bmp, 40);
  put32(bmp, n);
  put32(bmp, static_cast<uint32_t>(-n));  // top-down
  put16(bmp, 1);
  put16(bmp, 32);
  put32(bmp, 0);
  put32(bmp, n * n * 4);
  put32(bmp, 2835);
  put32(bmp, 2835);
  put32(bmp, 0);
  put32(bmp, 0);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // The tile reaches 30.5 px from the centre with corners of radius 8.5; e.g. in the middle
      // row, x = 1 is 8.5 past the flat side and gets alpha 0, while x = 2 is 7.5 past it and gets
      // alpha 1.
      double dx = std::max(0.0, std::abs(x + 0.5 - 32) - 22),
             dy = std::max(0.0, std::abs(y + 0.5 - 32) - 22);
      double corner = std::sqrt(dx * dx + dy * dy);
      double alpha = std::clamp(8.5 - corner, 0.0, 1.0);
      uint8_t r = rgb >> 16, g = rgb >> 8, b = rgb;
      // a ring gauge with a needle, or bars, in white
      double cx = x + 0.5 - 32, cy = y + 0.5 - 34, rad = std::sqrt(cx * cx + cy * cy);
      // Even variants draw a ring open at the bottom (radius 14 to 19, cy < 4) with a needle up
      // and to the right; odd ones draw three 7 px bars on an 11 px pitch rising 8, 18 and 28 px
      // from y = 48, e.g. x = 40 is in bar 2 and lit for y > 20.
      bool mark = variant % 2 == 0 ? (rad > 14 && rad < 19 && cy < 4) ||
                                         (std::abs(cx + cy * 0.6) < 2.2 && rad < 16 && cy < 0)
                                   : (x >= 16 && x < 48 && y >= 16 && y < 48 &&
                                      ((x - 16) % 11 < 7) && (48 - y) < 8 + ((x - 16) / 11) * 10);
      if (mark) r = g = b = 250;
      bmp.push_back(static_cast<char>(b));
      bmp.push_back(static_cast<char>(g));
      bmp.push_back(static_cast<char>(r));
      bmp.push_back(static_cast<char>(alpha * 255));
    }
  }
  return bmp;
}

// Source strings are UTF-8; make_sample converts them to GBK, and category must equal a catalogue
// base name for the tool to be added.
struct Tool {
  const char* category;
  const char* name;
  const char* file;  // below 岚澄工具箱目录\Tools\<folder>
  const char* folder;
  const char* description;
  uint32_t colour;
};

// Made-up tools, as a toolbox would hold them.
const Tool kTools[] = {
    {"CPU工具", "ChipView处理器信息", "chipview.exe", "ChipView", "处理器与缓存信息", 0x3c6fd8},
    {"CPU工具", "热度计温度监控", "thermo.exe", "Thermo", "核心温度实时监控", 0xd8573c},
    {"CPU工具", "PiRun单核测试", "pirun.exe", "PiRun", "圆周率计算测试单核性能", 0x5aa64a},
    {"CPU工具", "RenderMark", "rendermark.exe", "RenderMark", "多核渲染跑分", 0x8b4ad8},
    {"主板工具", "BoardScope主板检测", "boardscope.exe", "BoardScope", "整机硬件信息检测",
     0xd8a33c},
    {"内存工具", "MemProbe内存测试", "memprobe64.exe", "MemProbe", "内存稳定性测试", 0x3ca6d8},
    {"显卡工具", "GpuLens显卡信息", "gpulens.exe", "GpuLens", "显卡核心与显存信息", 0x4ad88b},
    {"硬盘工具", "DiskHealth硬盘健康", "diskhealth.exe", "DiskHealth", "硬盘健康状态", 0xd83c8b},
    {"硬盘工具", "DiskSpeed读写测速", "diskspeed.exe", "DiskSpeed", "硬盘读写速度测试", 0x3cd8c9},
    {"烤鸡工具", "HeatStorm满载烤机", "heatstorm.exe", "HeatStorm", "显卡满载压力测试", 0xe0602a},
};

// A byte of 0x81 or more that has a following byte starts a two-byte GBK character and takes both
// bytes, so "CPU工具" in GBK measures 3 * 7 + 2 * 12 = 45.
int text_width(std::string_view s) {
  // About the layout font's 12 px: ASCII 7 px, a double-byte character 12 px.
  int w = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size()) {
      w += 12;
      ++i;
    } else {
      w += 7;
    }
  }
  return w;
}

constexpr tools::Usage kUsage = {
    "usage: sample_toolbox DIR\n"
    "  makes DIR a sample toolbox folder: List with the eleven category tables and a few\n"
    "  tools with icons, and an empty Skin; an existing table is never replaced.\n"
    "options: --help, -h (or help alone); --version; -- ends the options (for a DIR\n"
    "         that starts with - or is called help).\n"
    "exit status: 0 done; 1 failed (a folder or table cannot be made, or is there already);\n"
    "             2 a usage error\n",
    "用法：sample_toolbox 目录\n"
    "  把目录做成示例工具箱：List 中有十一个分类表和几个带图标的工具，Skin 为空；\n"
    "  已有的表不会被替换。\n"
    "选项：--help, -h（或单独的 help）；--version；-- 之后不再是选项（用于以 - 开头\n"
    "      或名为 help 的目录）。\n"
    "退出状态：0 完成；1 失败（目录或表无法建立，或已经存在）；2 用法错误\n"};

constexpr tools::Program kProgram = {"sample_toolbox", kUsage};

// Makes DIR, DIR/List and DIR/Skin, then one table per catalogue category, filling each with the
// kTools entries of that category; categories with no tools get an empty table.
int make_sample(const std::string& dir) {
  const std::string list = platform::native_join(dir, "List");
  for (const std::string& folder : {dir, list, platform::native_join(dir, "Skin")})
    if (!platform::make_folder(folder)) tools::fail("cannot make the folder " + folder);
  const std::vector<storage::NewField> fields = editing::host_table_fields();
  // Imaging is started before the scale_image calls below and stopped when this object leaves
  // scope at the end of make_sample.
  struct Imaging {
    Imaging() { imaging::start_imaging(); }
    ~Imaging() { imaging::stop_imaging(); }
  } imaging_started;
  // The counter runs across all categories, so successive tools alternate between the gauge and
  // the bar picture.
  int variant = 0;
  for (const app::Category& c : app::kCatalogue) {
    const std::string path = platform::native_join(list, std::string(c.base_name) + ".edb");
    std::string error;
    if (!storage::create_table(path, fields, editing::kTablePassword, &error)) tools::fail(error);
    storage::Database db;
    editing::ToolTable table(db);
    if (table.open(path) != editing::OpenResult::opened)
      tools::fail("cannot open " + path + " (" + std::to_string(table.error()) + ")");
    for (const Tool& t : kTools) {
      if (c.base_name != t.category) continue;
      editing::ToolRecord r;
      r.name = platform::gbk_literal(t.name);
      std::string folder = std::string("岚澄工具箱目录\\Tools\\") + t.folder + "\\";
      r.directory = platform::gbk_literal(folder);
      r.path = platform::gbk_literal(folder + t.file);
      r.description = platform::gbk_literal(t.description);
      // The 64 px picture is scaled once per stored size, so each record holds the 32, 40 and 48
      // px icons.
      std::string picture = draw_icon(t.colour, variant++);
      r.icon32 = imaging::scale_image(picture, 32, 32);
      r.icon40 = imaging::scale_image(picture, 40, 40);
      r.icon48 = imaging::scale_image(picture, 48, 48);
      // text_width is passed so that the table can measure the GBK name when it computes the
      // display name.
      if (table.add(r, editing::AddMode::compute_display_name, text_width) !=
          editing::AddResult::added)
        tools::fail(std::string("cannot add ") + t.name + " (" + std::to_string(table.error()) +
                    ")");
    }
  }
  std::cout << dir << "\n";
  return tools::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  platform::use_utf8_output();
  return tools::run_command(kProgram, [&] {
    const tools::Arguments a = tools::parse_arguments(
        kProgram, platform::program_arguments(argc, argv), {}, tools::Shape::operands_only);
    // Exactly one operand is accepted; -- lets a DIR that starts with - or is called help through
    // as an operand.
    if (a.positional.size() != 1) tools::usage_error("sample_toolbox takes one folder, DIR");
    return make_sample(a.positional[0]);
  });
}
