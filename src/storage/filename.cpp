#include "storage/filename.h"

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

std::string journal_file_path(std::string_view table_path) {
  return std::string(table_path) + ".journal";
}

std::string file_title(std::string_view path) {
  std::string_view name = path.substr(name_start(path));
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace storage
