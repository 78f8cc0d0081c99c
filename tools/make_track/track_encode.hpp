#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Both take interleaved 16-bit samples and return an error text, empty on success.

// Ogg Vorbis through libvorbisenc.
std::string write_ogg(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels);

// Constant-bitrate mp3 through the lame program, without the Xing/Info frame
// that would tell a decoder the length up front.
std::string write_mp3(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels);
