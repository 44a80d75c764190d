// toolicon: the icon imaging layer from the command line. Exit status 0 done, 1 failed (no
// such file, not a picture, nothing written), 2 a usage error.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "imaging/imaging.h"
#include "platform/command_line.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "platform/shortcut.h"
#include "say.h"
#include "terminal_text.h"

namespace {

constexpr tools::Usage kUsage = {
    "usage: toolicon COMMAND [arguments] [options]\n"
    "  extract PATH --size N -o OUT          PATH's icon as an N x N PNG (N 1 to 1024)\n"
    "  scale PICTURE --size N[xM] -o OUT     PICTURE stretched over N x M as a PNG\n"
    "                                        (PNG, GIF, JPEG or BMP; N, M 1 to 16384)\n"
    "  size PICTURE                          prints \"WIDTH HEIGHT\"\n"
    "  resolve LNK                           prints the shortcut's target and arguments\n"
    "options: -o - writes the PNG to standard output; --help, -h; --version;\n"
    "         -- ends the options.\n"
    "exit status: 0 done; 1 failed (no such file, not a picture or shortcut, nothing\n"
    "             written); 2 a usage error\n",
    "用法：toolicon 命令 [参数] [选项]\n"
    "  extract 文件 --size N -o 输出         文件的图标，N x N 的 PNG（N 为 1 到 1024）\n"
    "  scale 图片 --size N[xM] -o 输出       把图片缩放为 N x M 的 PNG\n"
    "                                        （PNG、GIF、JPEG 或 BMP；N、M 为 1 到 16384）\n"
    "  size 图片                             输出“宽 高”\n"
    "  resolve 快捷方式                      输出快捷方式的目标及参数\n"
    "选项：-o - 把 PNG 写到标准输出；--help, -h；--version；-- 之后不再是选项。\n"
    "退出状态：0 完成；1 失败（文件不存在、不是图片或快捷方式、没有写出）；2 用法错误\n"};

constexpr tools::Program kProgram = {"toolicon", kUsage};

// The largest icon an icon resource holds; a picture's canvas may be larger.
constexpr long long kLargestIcon = 1024;
constexpr long long kLargestSide = 16384;

struct Size {
  int width = 0, height = 0;
};

Size parse_size(const std::string& s, bool square_only) {
  const size_t x = s.find('x');
  if (x == std::string::npos || square_only) {
    const int n = static_cast<int>(
        tools::parse_number(s, 1, square_only ? kLargestIcon : kLargestSide, "--size"));
    return {n, n};
  }
  return {static_cast<int>(tools::parse_number(s.substr(0, x), 1, kLargestSide, "--size")),
          static_cast<int>(tools::parse_number(s.substr(x + 1), 1, kLargestSide, "--size"))};
}

std::string shown(const std::string& path) {
  return tools::terminal_text(path);
}

[[noreturn]] void not_a_picture(const std::string& path) {
  tools::fail(tools::say("{1} is not a picture (PNG, GIF, JPEG or BMP)",
                         "{1} 不是图片（PNG、GIF、JPEG 或 BMP）", shown(path)));
}

[[noreturn]] void cannot_write(const std::string& out) {
  tools::fail(tools::say("cannot write {1}", "无法写入 {1}", shown(out)));
}

void need_file(const std::string& path) {
  if (platform::path_kind(path) == platform::PathKind::missing)
    tools::fail(tools::say("no such file {1}", "没有文件 {1}", shown(path)));
}

std::string read_picture(const std::string& path) {
  need_file(path);
  std::string bytes;
  if (!platform::read_whole_file(path, imaging::kPictureFileLimit, &bytes))
    tools::fail(tools::say("cannot read {1} (a picture file holds at most 32 MiB)",
                           "无法读取 {1}（图片文件最大 32 MiB）", shown(path)));
  if (imaging::read_image_size_from_bytes(bytes).width == 0) not_a_picture(path);
  return bytes;
}

// A file is written whole or not at all: under a name of its own beside OUT, then renamed
// over it, so a full disk leaves neither an empty OUT nor a part of the picture. A device or
// FIFO named OUT is written as it is.
void write_png(const std::string& out, const std::string& png) {
  if (out == "-") {
    std::cout.write(png.data(), static_cast<std::streamsize>(png.size()));
    return;
  }
  const platform::PathKind kind = platform::path_kind(out);
  if (kind == platform::PathKind::other) {
    if (!platform::write_whole_file(out, png)) cannot_write(out);
    return;
  }
  const auto path = [](const std::string& native) {
    return std::filesystem::path(std::u8string(native.begin(), native.end()));
  };
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, ".%08x.tmp", static_cast<unsigned>(random()));
  const std::string temporary = out + tag;
  std::error_code ec;
  if (kind != platform::PathKind::directory && platform::write_whole_file(temporary, png)) {
    std::filesystem::rename(path(temporary), path(out), ec);
    if (!ec) return;
  }
  std::filesystem::remove(path(temporary), ec);
  cannot_write(out);
}

// extract and scale: the picture made with the imaging layer started.
int make_png(const tools::Arguments& a) {
  if (a.positional.size() != 1)
    tools::usage_error(tools::say("{1} takes one file", "{1} 需要一个文件", a.command));
  if (!a.has("--size") || !a.has("-o"))
    tools::usage_error(tools::say("{1} needs --size and -o", "{1} 需要 --size 和 -o", a.command));
  const std::string& in = a.positional[0];
  const Size size = parse_size(a.value("--size"), a.command == "extract");
  const std::string picture = a.command == "scale" ? read_picture(in) : std::string();
  if (a.command == "extract") need_file(in);
  if (!imaging::start_imaging())
    tools::fail(tools::say("the imaging layer does not start", "图像部分无法启动"));
  const std::string png = a.command == "extract"
                              ? imaging::extract_file_icon(in, size.width)
                              : imaging::scale_image(picture, size.width, size.height);
  imaging::stop_imaging();
  if (png.empty())
    tools::fail(tools::say("cannot make a {1} x {2} picture of {3}",
                           "无法由 {3} 做出 {1} x {2} 的图片", size.width, size.height, shown(in)));
  write_png(a.value("-o"), png);
  return tools::kExitDone;
}

int run(const tools::Arguments& a) {
  if (a.command == "extract" || a.command == "scale") return make_png(a);
  if (a.command != "size" && a.command != "resolve")
    tools::usage_error(tools::say("unknown command {1}", "未知命令 {1}", a.command));
  if (a.positional.size() != 1 || !a.options.empty())
    tools::usage_error(tools::say("{1} takes one file and no options",
                                  "{1} 只接受一个文件，不接受选项", a.command));
  const std::string& file = a.positional[0];
  need_file(file);
  if (a.command == "size") {
    const imaging::ImageSize s = imaging::read_image_size(file);
    if (s.width <= 0 || s.height <= 0) not_a_picture(file);
    std::cout << s.width << ' ' << s.height << '\n';
    return tools::kExitDone;
  }
  const std::string host = platform::resolve_shortcut(file);
  if (host.empty())
    tools::fail(tools::say("{1} is not a shortcut (.lnk) with a target",
                           "{1} 不是有目标的快捷方式（.lnk）", shown(file)));
  std::cout << tools::terminal_text(platform::gbk_to_utf8(host)) << '\n';
  return tools::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  platform::use_utf8_output();
  return tools::run_command(kProgram, [&] {
    static constexpr tools::OptionRule kOptions[] = {{"--size", true}, {"-o", true}};
    return run(tools::parse_arguments(kProgram, platform::program_arguments(argc, argv), kOptions));
  });
}
