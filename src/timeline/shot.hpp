#pragma once

#include "timeline/config.hpp"

#include <cstdint>
#include <string_view>

// The shot active at music time t, taking the shots in file order: the first
// shot up to its own time, the last one from its time on, and in between the
// first shot whose successor starts after t. Null when there are no shots, and
// for a NaN time when there are two or more.
const Shot* find_active_shot(const Config& config, float t);

// SipHash-1-3 (zero key) of the name's bytes followed by one 0xFF byte: the
// hash that the scene's camera nodes carry for their names.
uint64_t hash_name(std::string_view name);
