/*
 * Computes a field's byte position in the table file with overflow checks, and gives the fixed
 * width each field type takes in a record.
 */
#include "storage/format.h"

#include <bit>

namespace storage {

static_assert(std::endian::native == std::endian::little, "the file layout is little-endian");

bool record_position(int64_t data_start, int32_t record_size, int64_t index, int64_t offset,
                     int64_t* pos) {
  if (data_start < 0 || record_size <= 0 || offset < 0) return false;
  if (index < 0 || index > kMaxRecordIndex) return false;
  int64_t at;
  // The position is data_start + index * record_size + offset. Any overflow returns false and
  // leaves *pos unset. Example: 100 + 2 * 13 + 5 = 131.
  if (__builtin_mul_overflow(index, int64_t{record_size}, &at)) return false;
  if (__builtin_add_overflow(at, data_start, &at)) return false;
  if (__builtin_add_overflow(at, offset, &at)) return false;
  *pos = at;
  return true;
}

int32_t field_width(int32_t type, int32_t size) {
  switch (type) {
    case kByte:
    case kBoolean:
      return 1;
    case kShort:
      return 2;
    case kInteger:
    case kSingle:
    case kRoutine:
    case kByteString:
    case kMemo:
      return 4;
    case kLong:
    case kDouble:
    case kDateTime:
      return 8;
    case kText:
      return size;
    // An unknown type has width 0.
    default:
      return 0;
  }
}

}  // namespace storage
