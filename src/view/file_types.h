// The choices of a file dialog's file-type box, read once from the filter the logic gives
// the port (the host's form, "描述|*.exe;*.com|描述|*.png"): every window takes these pairs
// and only spells them as its toolkit wants them.
//
// - Parts alternate description and patterns, split at '|'; patterns are split at ';' with
//   the blanks around each taken away, and empty ones dropped.
// - A description without patterns (the last of an odd number of parts, or one whose
//   patterns are all blank) is a choice of every file, and so is an empty filter, named
//   所有文件 by this rule.
// - A choice without a description is named by the rule: 所有文件 for every file, else its
//   patterns.
// - Descriptions stand as the host wrote them; only the rule's own names show the patterns
//   (file_type_label: "所有文件 (*.*)" in a window that spells every file *.*).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace view {

struct FileType {
  std::string description;            // UTF-8
  std::vector<std::string> patterns;  // "*.png", ...; empty: every file, in the toolkit's spelling
  bool description_shows_patterns = false;
  bool every_file() const { return patterns.empty(); }
  friend bool operator==(const FileType&, const FileType&) = default;
};

inline constexpr std::string_view kEveryFileDescription = "所有文件";

namespace file_types_detail {

inline std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t end = text.find(at);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

inline std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace file_types_detail

// The filter as UTF-8: each window converts the port's host text (GBK) first, since a GBK
// character's second byte may be a '|' or a ';'.
inline std::vector<FileType> file_types(std::string_view filter_utf8) {
  using namespace file_types_detail;
  if (filter_utf8.empty()) return {FileType{std::string(kEveryFileDescription), {}, true}};
  const std::vector<std::string_view> parts = split(filter_utf8, '|');
  std::vector<FileType> types;
  for (size_t i = 0; i < parts.size(); i += 2) {
    FileType type{std::string(parts[i]), {}, false};
    if (i + 1 < parts.size())
      for (std::string_view pattern : split(parts[i + 1], ';'))
        if (!trimmed(pattern).empty()) type.patterns.emplace_back(trimmed(pattern));
    // A choice the host left unnamed is named by the rule: by its patterns, or 所有文件.
    if (trimmed(type.description).empty()) {
      type.description = type.every_file() ? std::string(kEveryFileDescription) : std::string();
      type.description_shows_patterns = true;
    }
    types.push_back(std::move(type));
  }
  return types;
}

// The patterns joined by `separator` ("*.exe;*.com"), or `every_file` for none.
inline std::string joined_patterns(const FileType& type, std::string_view separator,
                                   std::string_view every_file) {
  if (type.every_file()) return std::string(every_file);
  std::string out;
  for (const std::string& pattern : type.patterns) {
    if (!out.empty()) out += separator;
    out += pattern;
  }
  return out;
}

// What the file-type box says of a choice: its description, with its patterns in parentheses
// after it where the rule named it (the patterns alone where there is no name).
inline std::string file_type_label(const FileType& type, std::string_view separator,
                                   std::string_view every_file) {
  if (!type.description_shows_patterns) return type.description;
  const std::string patterns = joined_patterns(type, separator, every_file);
  if (type.description.empty()) return patterns;
  return type.description + " (" + patterns + ")";
}

}  // namespace view
