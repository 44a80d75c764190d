// Field values and the bytes that hold them in a record: which values a field takes, how a
// value is stored at the field's width, and what stored bytes say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/format.h"
#include "storage/value.h"

namespace storage {

// The value of an empty field of the type: empty text, empty byte string, 0 or false.
Value empty_value(int32_t type);

// Whether a value may be written to a field of the type: text for text and memo fields, a
// byte string for byte-string fields, a number or boolean for the others; no value always.
bool value_suits(int32_t type, const Value& v);

// The bytes a value takes in a field that is not a chain (field_width bytes): a text cut or
// filled with 0 bytes to its size, numbers saturated to the type's range. No value stores the
// empty value.
std::string encode_field(const FieldDescriptor& f, const Value& v);

// The bytes a byte-string or memo value keeps in its chain: a memo's text up to its first 0
// byte, without a terminator.
std::string_view chain_bytes(const FieldDescriptor& f, const Value& v);

// What the stored bytes of a field say, exactly: a text or memo up to its first 0 byte, a
// number of the type's width.
Value decode_field(const FieldDescriptor& f, const unsigned char* p, size_t n);

// A stored value as reading gives it: a date-time clamped to its range (a NaN one is 0).
Value as_read(const FieldDescriptor& f, Value stored);

}  // namespace storage
