#include "storage/filename.h"

#include <cstdint>
#include <cstdio>

namespace storage {
namespace {

// Where the last component starts: after the last "/" or "\" (the host's separator).
size_t name_start(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

// The position of the extension's dot in the last component, or npos.
size_t extension_dot(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot < name_start(path) ? std::string_view::npos : dot;
}

}  // namespace

std::string table_file_path(std::string_view path) {
  std::string out(path);
  size_t dot = extension_dot(out);
  if (dot == std::string::npos) {
    out += ".EDB";
  } else if (dot + 1 == out.size()) {
    out += "EDB";
  }
  return out;
}

std::string side_file_path(std::string_view path) {
  std::string table = table_file_path(path);
  size_t dot = extension_dot(table);
  std::string_view ext = std::string_view(table).substr(dot + 1);
  bool upper = ext.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
  return table.substr(0, dot) + (upper ? ".EDT" : ".edt");
}

namespace {

// The table file's name with `suffix` added, shortened to the longest name a folder takes.
std::string sibling_path(std::string_view table_path, std::string_view suffix) {
  const size_t start = name_start(table_path);
  const std::string_view name = table_path.substr(start);
  std::string out(table_path);
  if (name.size() + suffix.size() <= kMaxNameBytes) return out + std::string(suffix);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char tag[10];
  std::snprintf(tag, sizeof tag, "~%08x", hash);
  size_t keep = kMaxNameBytes - suffix.size() - 9;
  // Not inside a character: a name is UTF-8 on the way to the system's calls.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  out.resize(start + keep);
  return out + tag + std::string(suffix);
}

}  // namespace

std::string journal_file_path(std::string_view table_path) {
  return sibling_path(table_path, ".journal");
}

std::string set_aside_journal_path(std::string_view table_path, int n) {
  std::string suffix = ".journal-set-aside";
  if (n > 1) suffix += "-" + std::to_string(n);
  return sibling_path(table_path, suffix);
}

std::string file_title(std::string_view path) {
  std::string_view name = path.substr(name_start(path));
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace storage
