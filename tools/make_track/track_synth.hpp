#pragma once

#include <cstdint>
#include <vector>

// A short piece in A minor (pad chords, arpeggio, bass, drums and a bell
// melody) rendered to interleaved 16-bit samples: round(seconds x rate) frames.
// Any length works: a few seconds give the opening bars, faded in and out.
std::vector<int16_t> synthesise_track(double seconds, uint32_t rate, uint32_t channels);
