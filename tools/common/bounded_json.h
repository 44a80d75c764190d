// JSON read from files the user hands over: bounded in size, nesting and number of values
// before anything is built, so a hostile file (megabytes of "[") costs a scan, not memory.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tools {

struct JsonLimits {
  size_t max_bytes = size_t{16} << 20;
  int max_depth = 16;
  size_t max_values = 500000;
};

// The document in `text`, or false with why it was refused (not JSON, too large, too deep,
// too many values).
bool parse_bounded_json(std::string_view text, nlohmann::ordered_json* out, std::string* why,
                        const JsonLimits& limits = {});

}  // namespace tools
