/*
 * Converts between Values and the fixed bytes a field takes in a record. encode_field fits any
 * Value to the field's width, clamping numbers to the type's range, and decode_field reads those
 * bytes back as a Value. chain_bytes gives the bytes a chain-type value stores, and as_read clamps
 * a date as it is read. value_suits decides which Value kinds a field type accepts, and
 * empty_value supplies what a none value is written as.
 */
#include "storage/field_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace storage {
namespace {

// Booleans become 1 or 0, and integers are clamped to I's range. Reals are cut toward zero and
// then clamped, and NaN gives 0. Example: 40000 as int16_t gives 32767, -3.7 gives -3, and -5 as
// uint8_t gives 0.
template <typename I>
I saturate(const Value& v) {
  if (v.kind == Value::Kind::boolean) return static_cast<I>(v.boolean ? 1 : 0);
  if (v.kind == Value::Kind::integer) {
    if (v.integer < static_cast<int64_t>(std::numeric_limits<I>::min())) {
      return std::numeric_limits<I>::min();
    }
    if (std::is_unsigned_v<I> || v.integer > static_cast<int64_t>(std::numeric_limits<I>::max())) {
      if (v.integer > static_cast<int64_t>(std::numeric_limits<I>::max())) {
        return std::numeric_limits<I>::max();
      }
    }
    return static_cast<I>(v.integer);
  }
  double d = v.real;
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // For int64_t, max() as a double rounds up to 2^63, so the >= test also catches the values whose
  // cast would overflow.
  if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(d);
}

double real_of(const Value& v) {
  return v.kind == Value::Kind::boolean ? (v.boolean ? 1.0 : 0.0) : v.as_real();
}

// memcpy reads a value at any alignment; the byte order is the native one, checked to be
// little-endian in format.cpp.
template <typename T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

Value empty_value(int32_t type) {
  switch (type) {
    case kText:
    case kMemo:
      return Value::text("");
    case kByteString:
      return Value::bytes("");
    case kSingle:
    case kDouble:
    case kDateTime:
      return Value::of_real(0);
    case kBoolean:
      return Value::of_boolean(false);
    default:
      return Value::of_integer(0);
  }
}

bool value_suits(int32_t type, const Value& v) {
  if (v.kind == Value::Kind::none) return true;
  switch (type) {
    case kText:
    case kMemo:
      return v.kind == Value::Kind::text;
    case kByteString:
      return v.kind == Value::Kind::bytes;
    default:
      return v.is_number() || v.kind == Value::Kind::boolean;
  }
}

std::string encode_field(const FieldDescriptor& f, const Value& given) {
  Value v = given.kind == Value::Kind::none ? empty_value(f.type) : given;
  int32_t width = field_width(f.type, f.size);
  // Zero-filled to the field's width, so a short text is padded with zero bytes. Types with no
  // case below leave all of their bytes zero.
  std::string out(static_cast<size_t>(width), '\0');
  auto put = [&out](const auto& x) { std::memcpy(out.data(), &x, sizeof x); };
  switch (f.type) {
    case kText: {
      // A text ends at its first 0 byte, as the host reads it.
      size_t len = std::min(v.data.size(), std::min(v.data.find('\0'), out.size()));
      std::memcpy(out.data(), v.data.data(), len);
      break;
    }
    case kByte:
      put(saturate<uint8_t>(v));
      break;
    case kShort:
      put(saturate<int16_t>(v));
      break;
    case kInteger:
    case kRoutine:
      put(saturate<int32_t>(v));
      break;
    case kLong:
      put(saturate<int64_t>(v));
      break;
    case kSingle:
      put(static_cast<float>(real_of(v)));
      break;
    case kDouble:
    case kDateTime:
      put(real_of(v));
      break;
    case kBoolean:
      // A number stores 1 when it is nonzero.
      out[0] = (v.kind == Value::Kind::boolean ? v.boolean : v.as_real() != 0) ? 1 : 0;
      break;
  }
  return out;
}

std::string_view chain_bytes(const FieldDescriptor& f, const Value& v) {
  if (v.kind == Value::Kind::none) return {};
  std::string_view data = v.data;
  // A memo stops at its first zero byte (none found: the whole data), while a byte string keeps
  // all of its bytes.
  if (f.type == kMemo) data = data.substr(0, std::min(data.size(), data.find('\0')));
  return data;
}

Value decode_field(const FieldDescriptor& f, const unsigned char* p, size_t n) {
  switch (f.type) {
    case kText:
    case kMemo: {
      // With no zero byte in the n bytes, the whole span is the text.
      const void* z = std::memchr(p, 0, n);
      size_t len = z ? static_cast<size_t>(static_cast<const unsigned char*>(z) - p) : n;
      return Value::text(std::string_view(reinterpret_cast<const char*>(p), len));
    }
    case kByte:
      return Value::of_integer(p[0]);
    case kShort:
      return Value::of_integer(load<int16_t>(p));
    case kInteger:
    case kRoutine:
      return Value::of_integer(get_i32(p));
    case kLong:
      return Value::of_integer(load<int64_t>(p));
    case kSingle:
      return Value::of_real(load<float>(p));
    case kDouble:
    case kDateTime:
      return Value::of_real(load<double>(p));
    case kBoolean:
      return Value::of_boolean(p[0] != 0);
  }
  // Types with no case here, such as kByteString, decode to none.
  return Value::none();
}

Value as_read(const FieldDescriptor& f, Value stored) {
  // Only a real value is clamped into kDateMin..kDateMax; any other kind passes through unchanged.
  if (f.type == kDateTime && stored.kind == Value::Kind::real) {
    double v = std::isnan(stored.real) ? 0 : stored.real;  // a NaN date has no day to clamp to
    stored.real = std::clamp(v, kDateMin, kDateMax);
  }
  return stored;
}

}  // namespace storage
