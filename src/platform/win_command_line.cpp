// Arguments from the UTF-16 command line, and output that reaches a console through the
// console's UTF-16 calls: a byte stream shown by the console's code page would turn UTF-8
// into other characters (code page 936 on the host's systems).
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/command_line.h"
#include "platform/utf8.h"
#include "platform/win_console.h"
#include "platform/win_wide.h"

namespace platform {
namespace {

// The bytes at the start of `s` that a lead byte and the continuation bytes after it take,
// at most as many as it announces; 1 for a byte that leads nothing. *cut tells that they are
// fewer than it announces and reach the end of `s`: the rest may come with the next write.
std::size_t sequence_length(std::string_view s, bool* cut) {
  const auto c = static_cast<unsigned char>(s[0]);
  const std::size_t want = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  std::size_t n = 1;
  while (n < want && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  *cut = want != 0 && n < want && n == s.size();
  return n;
}

// One standard stream shown on the console: the buffer, and the stream's own buffer back
// before this one goes (the streams are flushed once more after every static object).
struct ConsoleStream {
  ConsoleStream(std::ostream& stream, HANDLE console)
      : stream(stream), buffer([console](std::wstring_view text) {
          while (!text.empty()) {
            DWORD shown = 0;
            const DWORD n = text.size() > 8192 ? 8192 : static_cast<DWORD>(text.size());
            if (!WriteConsoleW(console, text.data(), n, &shown, nullptr) || shown == 0) return;
            text.remove_prefix(shown);
          }
        }) {
    original = stream.rdbuf(&buffer);
  }
  ~ConsoleStream() {
    stream.flush();
    stream.rdbuf(original);
  }
  std::ostream& stream;
  Utf8ConsoleBuffer buffer;
  std::streambuf* original = nullptr;
};

HANDLE console_of(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

}  // namespace

Utf8ConsoleBuffer::Utf8ConsoleBuffer(Show show) : show_(std::move(show)) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

Utf8ConsoleBuffer::~Utf8ConsoleBuffer() {
  show_held(true);
}

Utf8ConsoleBuffer::int_type Utf8ConsoleBuffer::overflow(int_type c) {
  show_held(false);
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int Utf8ConsoleBuffer::sync() {
  show_held(false);
  return 0;
}

void Utf8ConsoleBuffer::show_held(bool all) {
  const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  std::wstring wide;
  std::size_t pos = 0;
  while (pos < held.size()) {
    char32_t c;
    std::size_t n = detail::decode_utf8(held.substr(pos), &c);
    if (n == 0) {
      bool cut;
      n = sequence_length(held.substr(pos), &cut);
      if (cut && !all) break;
      c = detail::kReplacement;
    }
    detail::append_utf16(c, &wide);
    pos += n;
  }
  if (!wide.empty()) show_(wide);
  // The cut character moves to the front.
  const std::size_t rest = held.size() - pos;
  std::copy(buffer_ + pos, buffer_ + held.size(), buffer_);
  setp(buffer_, buffer_ + sizeof buffer_);
  pbump(static_cast<int>(rest));
}

std::vector<std::string> program_arguments(int, char**) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < n; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::optional<std::string> environment_variable(const std::string& name) {
  std::wstring wide_name;
  if (!widen(name, &wide_name)) return std::nullopt;
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(got < size ? got : 0);
  return narrow(value);
}

void use_utf8_output() {
  static std::optional<ConsoleStream> out, err;
  if (HANDLE h = console_of(STD_OUTPUT_HANDLE))
    out.emplace(std::cout, h);
  else
    _setmode(_fileno(stdout), _O_BINARY);
  if (HANDLE h = console_of(STD_ERROR_HANDLE))
    err.emplace(std::cerr, h);
  else
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standard_error_is_terminal() {
  return console_of(STD_ERROR_HANDLE) != nullptr;
}

std::string folder_argument(std::string value) {
  if (!value.empty() && value.back() == '"') value.back() = '\\';
  return value;
}

bool user_reads_chinese() {
  switch (GetConsoleOutputCP()) {
    case 0:  // no console
      break;
    case 936:
    case 950:
    case 54936:
      return true;
    case 65001:  // UTF-8 says nothing of the language
      break;
    default:
      return false;
  }
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
}

}  // namespace platform
