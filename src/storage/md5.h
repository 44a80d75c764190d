// MD5 message digest (RFC 1321).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace storage {

std::array<uint8_t, 16> md5(std::string_view data);
// The digests of four messages of `n` bytes each, computed side by side: several times the
// speed of four calls.
void md5_four(const char* const data[4], size_t n, std::array<uint8_t, 16> out[4]);

}  // namespace storage
