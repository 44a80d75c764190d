// toolicon: the icon imaging layer from the command line. Exit status 0 done, 1 failed (no
// such file, not a picture, nothing written), 2 a usage error.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "command_table.h"
#include "imaging/imaging.h"
#include "platform/command_line.h"
#include "platform/file_access.h"
#include "platform/gbk.h"
#include "platform/shortcut.h"
#include "say.h"
#include "terminal_text.h"

namespace {

// The largest icon an icon resource holds; a picture's canvas may be larger.
constexpr long long kLargestIcon = 1024;
// The bound on each side of a scaled picture; extract is held to kLargestIcon instead.
constexpr long long kLargestSide = 16384;

struct Size {
  int width = 0, height = 0;
};

// A size without an 'x' is square: "48" gives 48 x 48. With square_only, the whole text is parsed
// as one number capped at 1024, 'x' and all. Otherwise "64x32" splits at the first 'x' into width
// 64 and height 32, each from 1 to 16384.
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

// Paths pass through terminal_text before they go into a message.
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

// The file is read whole up to imaging's limit, and its bytes must give a non-zero width. So scale
// works only on bytes that read as a picture.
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
  // "-" sends the PNG to standard output with no temporary file.
  if (out == "-") {
    std::cout.write(png.data(), static_cast<std::streamsize>(png.size()));
    return;
  }
  const platform::PathKind kind = platform::path_kind(out);
  // A device or FIFO cannot be replaced by a rename, so it is written directly.
  if (kind == platform::PathKind::other) {
    if (!platform::write_whole_file(out, png)) cannot_write(out);
    return;
  }
  const auto path = [](const std::string& native) {
    return std::filesystem::path(std::u8string(native.begin(), native.end()));
  };
  // The temporary name is OUT plus a dot, eight hex digits and ".tmp", such as OUT.1a2b3c4d.tmp.
  // Those 13 characters and the terminator fit in the 16-byte tag.
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, ".%08x.tmp", static_cast<unsigned>(random()));
  const std::string temporary = out + tag;
  std::error_code ec;
  // An OUT that is a directory is never written over. Whether the write or the rename fails, the
  // temporary is removed and the failure reported; removing through ec does not throw when no
  // temporary exists.
  if (kind != platform::PathKind::directory && platform::write_whole_file(temporary, png)) {
    std::filesystem::rename(path(temporary), path(out), ec);
    if (!ec) return;
  }
  std::filesystem::remove(path(temporary), ec);
  cannot_write(out);
}

// What extract and scale are given: one file, --size and -o.
struct PngRequest {
  std::string in, out;
  Size size;
};

// square_only goes on to parse_size: extract passes true, scale false.
PngRequest png_request(const tools::Arguments& a, bool square_only) {
  if (a.positional.size() != 1)
    tools::usage_error(tools::say("{1} takes one file", "{1} 需要一个文件", a.command));
  if (!a.has("--size") || !a.has("-o"))
    tools::usage_error(tools::say("{1} needs --size and -o", "{1} 需要 --size 和 -o", a.command));
  return {a.positional[0], a.value("-o"), parse_size(a.value("--size"), square_only)};
}

// The picture `make` makes with the imaging layer started, written to the request's -o.
int write_made(const PngRequest& r, const std::function<std::string()>& make) {
  // The imaging layer runs only while the picture is made and is stopped before anything is
  // written. An empty result counts as failure.
  if (!imaging::start_imaging())
    tools::fail(tools::say("the imaging layer does not start", "图像部分无法启动"));
  const std::string png = make();
  imaging::stop_imaging();
  if (png.empty())
    tools::fail(tools::say("cannot make a {1} x {2} picture of {3}",
                           "无法由 {3} 做出 {1} x {2} 的图片", r.size.width, r.size.height,
                           shown(r.in)));
  write_png(r.out, png);
  return tools::kExitDone;
}

int extract_command(const tools::Arguments& a) {
  const PngRequest r = png_request(a, true);
  // extract needs only an existing file; scale reads the file and refuses one that is not a
  // picture.
  need_file(r.in);
  return write_made(r, [&] { return imaging::extract_file_icon(r.in, r.size.width); });
}

int scale_command(const tools::Arguments& a) {
  const PngRequest r = png_request(a, false);
  const std::string picture = read_picture(r.in);
  return write_made(r, [&] { return imaging::scale_image(picture, r.size.width, r.size.height); });
}

// The one file size and resolve take, there.
const std::string& one_file(const tools::Arguments& a) {
  // The command table lists no options for size and resolve, so here only the count of files is
  // checked.
  if (a.positional.size() != 1)
    tools::usage_error(tools::say("{1} takes one file and no options",
                                  "{1} 只接受一个文件，不接受选项", a.command));
  need_file(a.positional[0]);
  return a.positional[0];
}

int size_command(const tools::Arguments& a) {
  const std::string& file = one_file(a);
  // A width or height of zero or less means the file did not read as a picture.
  const imaging::ImageSize s = imaging::read_image_size(file);
  if (s.width <= 0 || s.height <= 0) not_a_picture(file);
  std::cout << s.width << ' ' << s.height << '\n';
  return tools::kExitDone;
}

int resolve_command(const tools::Arguments& a) {
  const std::string& file = one_file(a);
  // An empty result means no shortcut with a target. The target comes back in the host's code page
  // and is converted to UTF-8 before it is shown.
  const std::string host = platform::resolve_shortcut(file);
  if (host.empty())
    tools::fail(tools::say("{1} is not a shortcut (.lnk) with a target",
                           "{1} 不是有目标的快捷方式（.lnk）", shown(file)));
  std::cout << tools::terminal_text(platform::gbk_to_utf8(host)) << '\n';
  return tools::kExitDone;
}

using Run = int (*)(const tools::Arguments& a);

// Each command with the options it takes (any other is a usage error), what runs it and its
// lines of the usage text.
const tools::CommandTable<Run>& commands() {
  // extract and scale share these two options; size and resolve take none.
  constexpr tools::OptionRule kSize = {"--size", true}, kOut = {"-o", true};
  static const tools::CommandTable<Run> kTable(
      "toolicon",
      {"usage: toolicon COMMAND [arguments] [options]\n", "用法：toolicon 命令 [参数] [选项]\n"},
      {},
      {
          {"extract",
           {kSize, kOut},
           extract_command,
           {"  extract PATH --size N -o OUT          PATH's icon as an N x N PNG (N 1 to 1024)\n",
            "  extract 文件 --size N -o 输出         文件的图标，N x N 的 PNG（N 为 1 到 "
            "1024）\n"}},
          {"scale",
           {kSize, kOut},
           scale_command,
           {"  scale PICTURE --size N[xM] -o OUT     PICTURE stretched over N x M as a PNG\n"
            "                                        (PNG, GIF, JPEG or BMP; N, M 1 to 16384)\n",
            "  scale 图片 --size N[xM] -o 输出       把图片缩放为 N x M 的 PNG\n"
            "                                        （PNG、GIF、JPEG 或 BMP；N、M 为 1 到 "
            "16384）\n"}},
          {"size",
           {},
           size_command,
           {"  size PICTURE                          prints \"WIDTH HEIGHT\"\n",
            "  size 图片                             输出“宽 高”\n"}},
          {"resolve",
           {},
           resolve_command,
           {"  resolve LNK                           prints the shortcut's target and arguments\n",
            "  resolve 快捷方式                      输出快捷方式的目标及参数\n"}},
      },
      {"options: -o - writes the PNG to standard output; --help, -h; --version;\n"
       "         -- ends the options.\n"
       "exit status: 0 done; 1 failed (no such file, not a picture or shortcut, nothing\n"
       "             written); 2 a usage error\n",
       "选项：-o - 把 PNG 写到标准输出；--help, -h；--version；-- 之后不再是选项。\n"
       "退出状态：0 完成；1 失败（文件不存在、不是图片或快捷方式、没有写出）；2 用法错误\n"});
  return kTable;
}

}  // namespace

// Output is set to UTF-8 before anything is printed. Parsing and running both happen inside the
// callable passed to run_command.
int main(int argc, char** argv) {
  platform::use_utf8_output();
  const tools::CommandTable<Run>& table = commands();
  return tools::run_command(table.program(), [&] {
    const auto given = table.parse(platform::program_arguments(argc, argv));
    return given.command.run(given.arguments);
  });
}
