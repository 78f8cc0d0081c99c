/*
 * Hashes a byte string to 64 bits with SipHash-1-3. SipState holds the four lanes, and compress
 * mixes one little-endian 64-bit word in with a single round. siphash13 feeds in the whole words,
 * then one last word holding the tail bytes and the length, then runs three finalisation rounds.
 */
#include "common/siphash.hpp"

#include <bit>
#include <cstring>

namespace {

struct SipState {
  uint64_t v0 = 0x736f6d6570736575ull;
  uint64_t v1 = 0x646f72616e646f6dull;
  uint64_t v2 = 0x6c7967656e657261ull;
  uint64_t v3 = 0x7465646279746573ull;

  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }

  void compress(uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

uint64_t load_le64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // Words are read as little-endian on every host, so a given input hashes the same on either byte
  // order.
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace

uint64_t siphash13(std::span<const uint8_t> bytes) {
  SipState s;
  // Rounds the size down to a multiple of 8. For example, 13 bytes give whole = 8: one full word
  // and a 5-byte tail.
  const size_t whole = bytes.size() & ~size_t{7};
  for (size_t i = 0; i < whole; i += 8) s.compress(load_le64(bytes.data() + i));

  // The low byte of the length goes in the top byte of the last word. The tail bytes fill it from
  // the bottom, first byte lowest, so inputs that differ only by trailing zero bytes still hash
  // apart.
  uint64_t last = uint64_t(bytes.size() & 0xff) << 56;
  for (size_t i = whole; i < bytes.size(); ++i) last |= uint64_t(bytes[i]) << (8 * (i - whole));
  s.compress(last);

  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t siphash13(std::string_view text) {
  return siphash13(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
