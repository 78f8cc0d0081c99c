#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// SipHash-1-3 with both keys zero: one compression round per word, three
// finalisation rounds.
uint64_t siphash13(std::span<const uint8_t> bytes);
uint64_t siphash13(std::string_view text);
