// A category's tools as a readable export: DIR/<category>.json with the texts in UTF-8, and
// beside it DIR/<category>/ with every stored byte string (icons, and texts that do not
// decode to UTF-8 and back unchanged) as a file named after the tool, its field and a hash of
// its bytes. Reading it back gives every field byte for byte.
#pragma once

#include <string>
#include <vector>

#include "app/catalogue.h"
#include "editing/tool_record.h"
#include "tools.h"

namespace toolbox {

// Writes the export of one category; only the fields `layout` has are written.
bool write_export(const std::string& dir, const app::Category& category,
                  const std::vector<editing::ToolRecord>& tools, const editing::ToolLayout& layout,
                  Failure* failure);

struct ExportedTool {
  editing::ToolRecord tool;
  bool has_display_name = false;
};

// Reads DIR/<category>.json and its files. False with kExitUsage and a message naming the
// file when it is damaged, refers to a file outside DIR or that is missing, or holds a text
// GBK cannot hold.
bool read_export(const std::string& dir, const app::Category& category,
                 std::vector<ExportedTool>* tools, Failure* failure);

// The path of a category's export file.
std::string export_file(const std::string& dir, const app::Category& category);

}  // namespace toolbox
