/*
 * Computes the MD5 digest of one byte string, or of four strings of equal length side by side.
 * Whole 64-byte blocks are compressed straight from the input; padding then builds one or two
 * final blocks in a stack buffer, and digest_of writes out the four state words. The step
 * templates unroll all 64 steps at compile time. The four-lane path reuses mix, the tables and
 * padding, keeping one state per lane.
 */
#include "storage/md5.h"

#include <cstring>

namespace storage {
namespace {

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation amount per step: each round of 16 steps repeats its own four amounts.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Callers pass only kShift values, between 4 and 23, so neither shift reaches 32, which would be
// undefined for a 32-bit value.
inline uint32_t rotl(uint32_t x, int c) {
  return (x << c) | (x >> (32 - c));
}

// One round step; the round's function and the message word are fixed per step, so the
// compiler lays out all 64 steps without branches.
template <int kRound>
inline uint32_t mix(uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (kRound == 0) return d ^ (b & (c ^ d));
  if constexpr (kRound == 1) return c ^ (d & (b ^ c));
  if constexpr (kRound == 2) return b ^ c ^ d;
  return c ^ (b | ~d);
}

template <int kStep>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* m) {
  constexpr int kRound = kStep / 16;
  // The message word each step reads; for example step 17 is in round 1 and reads word (5*17+1)%16
  // = 6.
  constexpr int g = kRound == 0   ? kStep
                    : kRound == 1 ? (5 * kStep + 1) % 16
                    : kRound == 2 ? (3 * kStep + 5) % 16
                                  : (7 * kStep) % 16;
  a = b + rotl(a + mix<kRound>(b, c, d) + kT[kStep] + m[g], kShift[kStep]);
}

// Steps i .. 63, four at a time: the registers turn round by one each step.
template <int i>
inline void steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* m) {
  // Passing the registers rotated by one place per call stands in for moving their values; 64 is a
  // multiple of four, so the names line up again when the recursion ends.
  if constexpr (i < 64) {
    step<i>(a, b, c, d, m);
    step<i + 1>(d, a, b, c, m);
    step<i + 2>(c, d, a, b, m);
    step<i + 3>(b, c, d, a, m);
    steps<i + 4>(a, b, c, d, m);
  }
}

void block(uint32_t h[4], const uint8_t* p) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are assembled little-endian byte by byte, so the input needs no alignment and the
    // result does not depend on host byte order.
    m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
           uint32_t(p[4 * i + 3]) << 24;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  steps<0>(a, b, c, d, m);
  // The block's result is added to the incoming state rather than replacing it, which chains each
  // block onto the ones before.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

// The same steps over four messages at once, lane by lane: the lanes are independent, so
// the processor (or the vector unit) runs them side by side.
constexpr int kLanes = 4;

template <int kStep>
inline void step4(uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d,
                  const uint32_t (*m)[kLanes]) {
  constexpr int kRound = kStep / 16;
  constexpr int g = kRound == 0   ? kStep
                    : kRound == 1 ? (5 * kStep + 1) % 16
                    : kRound == 2 ? (3 * kStep + 5) % 16
                                  : (7 * kStep) % 16;
  for (int l = 0; l < kLanes; ++l) {
    a[l] = b[l] + rotl(a[l] + mix<kRound>(b[l], c[l], d[l]) + kT[kStep] + m[g][l], kShift[kStep]);
  }
}

template <int i>
inline void steps4(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                   const uint32_t (*m)[kLanes]) {
  if constexpr (i < 64) {
    step4<i>(a, b, c, d, m);
    step4<i + 1>(d, a, b, c, m);
    step4<i + 2>(c, d, a, b, m);
    step4<i + 3>(b, c, d, a, m);
    steps4<i + 4>(a, b, c, d, m);
  }
}

void block4(uint32_t h[4][kLanes], const uint8_t* const p[kLanes]) {
  // m[word][lane] keeps the four lanes' copies of a word next to each other for the inner lane
  // loop in step4.
  uint32_t m[16][kLanes];
  for (int i = 0; i < 16; ++i) {
    for (int l = 0; l < kLanes; ++l) {
      const uint8_t* q = p[l] + 4 * i;
      m[i][l] = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    }
  }
  uint32_t a[kLanes], b[kLanes], c[kLanes], d[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    a[l] = h[0][l];
    b[l] = h[1][l];
    c[l] = h[2][l];
    d[l] = h[3][l];
  }
  steps4<0>(a, b, c, d, m);
  for (int l = 0; l < kLanes; ++l) {
    h[0][l] += a[l];
    h[1][l] += b[l];
    h[2][l] += c[l];
    h[3][l] += d[l];
  }
}

// The final blocks of a message of `n` bytes whose last n % 64 bytes are `rest`: one or two.
size_t padding(const uint8_t* rest, size_t n, uint8_t tail[128]) {
  std::memset(tail, 0, 128);
  // Only the bytes after the last whole block are copied; with n a multiple of 64 nothing is
  // copied and the 0x80 marker opens the block.
  const size_t left = n % 64;
  if (left) std::memcpy(tail, rest, left);
  tail[left] = 0x80;
  // Eight bytes of bit length must fit after the marker: left 36 (n=100) gives one block with the
  // length at bytes 56..63, while left 56 (n=120) spills into a second block, length at 120..127.
  const size_t tail_len = left < 56 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(n) * 8;
  // The bit length is stored low byte first.
  for (int i = 0; i < 8; ++i) tail[tail_len - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return tail_len;
}

std::array<uint8_t, 16> digest_of(const uint32_t h[4]) {
  std::array<uint8_t, 16> out;
  for (int i = 0; i < 4; ++i) {
    // Each state word is output low byte first, giving 16 bytes.
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(h[i] >> (8 * k));
  }
  return out;
}

}  // namespace

std::array<uint8_t, 16> md5(std::string_view data) {
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  // full is n rounded down to 64; for n=130 it is 128, two blocks from the input and 2 bytes left
  // for padding.
  const size_t n = data.size(), full = n / 64 * 64;
  for (size_t i = 0; i < full; i += 64) block(h, p + i);
  uint8_t tail[128];
  const size_t tail_len = padding(p + full, n, tail);
  for (size_t i = 0; i < tail_len; i += 64) block(h, tail + i);
  return digest_of(h);
}

void md5_four(const char* const data[4], size_t n, std::array<uint8_t, 16> out[4]) {
  uint32_t h[4][kLanes];
  const uint32_t init[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (int i = 0; i < 4; ++i) {
    for (int l = 0; l < kLanes; ++l) h[i][l] = init[i];
  }
  // Each data[l] must hold n readable bytes, since every lane reads the same offsets.
  const size_t full = n / 64 * 64;
  const uint8_t* at[kLanes];
  for (size_t i = 0; i < full; i += 64) {
    for (int l = 0; l < kLanes; ++l) at[l] = reinterpret_cast<const uint8_t*>(data[l]) + i;
    block4(h, at);
  }
  uint8_t tails[kLanes][128];
  size_t tail_len = 0;
  // Every lane has the same n, so each call returns the same tail_len and keeping the last is
  // enough.
  for (int l = 0; l < kLanes; ++l) {
    tail_len = padding(reinterpret_cast<const uint8_t*>(data[l]) + full, n, tails[l]);
  }
  for (size_t i = 0; i < tail_len; i += 64) {
    for (int l = 0; l < kLanes; ++l) at[l] = tails[l] + i;
    block4(h, at);
  }
  for (int l = 0; l < kLanes; ++l) {
    const uint32_t lane[4] = {h[0][l], h[1][l], h[2][l], h[3][l]};
    out[l] = digest_of(lane);
  }
}

}  // namespace storage
