/*
 * Checks JSON text against the limits in JsonLimits before any document is built, then builds it.
 * A SAX pass through LimitCheck counts nesting and values and stops at the first limit passed.
 * Only when that pass succeeds is the text parsed a second time into an ordered_json. Every
 * refusal leaves a reason in `why` that reads after the file's name.
 */
#include "bounded_json.h"

namespace tools {

namespace {

// Counts depth and values on a SAX pass and stops at the first limit passed.
class LimitCheck final : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  // Only a reference is kept, so the limits must outlive the check.
  explicit LimitCheck(const JsonLimits& limits) : limits_(limits) {}

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  // A container counts as a value as well as a level: "[[1]]" is depth 2 and 3 values.
  bool start_object(std::size_t) override { return open(); }
  // Keys are not counted, so an object member costs one value, not two.
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    why = "is not valid JSON";
    return false;
  }

  std::string why;

 private:
  // Counts before comparing: with max_values 3, "[1,2]" makes 3 and passes, while "[1,2,3]" makes
  // 4 and stops.
  bool value() {
    if (++values_ <= limits_.max_values) return true;
    why = "holds more than " + std::to_string(limits_.max_values) + " values";
    return false;
  }
  bool open() {
    // With max_depth 16, the 16th nested open passes and the 17th fails.
    if (++depth_ > limits_.max_depth) {
      why = "nests deeper than " + std::to_string(limits_.max_depth) + " levels";
      return false;
    }
    return value();
  }
  bool close() {
    --depth_;
    return true;
  }

  const JsonLimits& limits_;
  int depth_ = 0;
  size_t values_ = 0;
};

}  // namespace

bool parse_bounded_json(std::string_view text, nlohmann::ordered_json* out, std::string* why,
                        const JsonLimits& limits) {
  // Size is checked before any scan; the message shows whole MiB rounded down by the shift.
  if (text.size() > limits.max_bytes) {
    *why = "is larger than " + std::to_string(limits.max_bytes >> 20) + " MiB";
    return false;
  }
  LimitCheck check(limits);
  // A false return means a syntax error or a passed limit; both set `why` in LimitCheck, and the
  // fallback covers an empty one.
  if (!nlohmann::ordered_json::sax_parse(text, &check)) {
    *why = check.why.empty() ? "is not valid JSON" : check.why;
    return false;
  }
  *out = nlohmann::ordered_json::parse(text, nullptr, false);
  // The second parse runs with exceptions off, so bad text comes back as a discarded value instead
  // of throwing.
  if (out->is_discarded()) {
    *why = "is not valid JSON";
    return false;
  }
  return true;
}

}  // namespace tools
