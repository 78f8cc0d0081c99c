#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Each takes interleaved 16-bit samples and returns an error text, empty on success.

// Uncompressed: a RIFF WAVE file of 16-bit PCM.
std::string write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels);

// Ogg Vorbis through libvorbisenc, one logical stream of that serial number.
// Files of different serial numbers put one after another make a chained file.
std::string write_ogg(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels, int serial = 1);

enum class Mp3Bitrate {
  Constant,        // 128 kb/s, without the Info frame that would tell a decoder the length up front
  Variable,        // with the Xing frame that lists the length and seek points
  VariableNoXing,  // frames of many sizes and nothing up front
};

// mp3 through the lame program.
std::string write_mp3(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels, Mp3Bitrate bitrate);
