// A field value as the table operations take and give it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

struct Value {
  enum class Kind { none, text, bytes, integer, real, boolean };

  Kind kind = Kind::none;
  std::string data;  // text (host bytes, GBK) or byte string
  int64_t integer = 0;
  double real = 0;
  bool boolean = false;

  static Value none() { return {}; }
  static Value text(std::string_view s) { return {Kind::text, std::string(s), 0, 0, false}; }
  static Value bytes(std::string_view b) { return {Kind::bytes, std::string(b), 0, 0, false}; }
  static Value of_integer(int64_t v) { return {Kind::integer, {}, v, 0, false}; }
  static Value of_real(double v) { return {Kind::real, {}, 0, v, false}; }
  static Value of_boolean(bool v) { return {Kind::boolean, {}, 0, 0, v}; }

  bool is_number() const { return kind == Kind::integer || kind == Kind::real; }
  double as_real() const { return kind == Kind::real ? real : static_cast<double>(integer); }
  int64_t as_integer() const {
    return kind == Kind::integer ? integer : static_cast<int64_t>(real);
  }
  bool operator==(const Value&) const = default;
};

// A byte string given a piece at a time (from a file, say), so that it is never held whole:
// its size first, then its bytes in order, each once.
class ValueSource {
 public:
  virtual ~ValueSource() = default;
  virtual int64_t size() const = 0;
  // The next `n` bytes (never more than are left); false when they cannot be had.
  virtual bool read(char* buf, size_t n) = 0;
};

// Where a byte string read a piece at a time goes, in order.
class ValueSink {
 public:
  virtual ~ValueSink() = default;
  // false stops the read.
  virtual bool write(const char* buf, size_t n) = 0;
};

}  // namespace storage
