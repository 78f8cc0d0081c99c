#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Short synthesised tracks written by tools/make_track at build time.
inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(AUDIO_FIXTURE_DIR) / name;
}

inline constexpr const char* kOgg3s = "tones_3s.ogg";        // 44100 Hz, stereo
inline constexpr const char* kMp3_3s = "tones_3s.mp3";       // 44100 Hz, stereo, no Xing frame
inline constexpr const char* kMp3Vbr = "tones_3s_vbr.mp3";    // the same at a variable bitrate, with a Xing frame
inline constexpr const char* kMp3VbrNoXing = "tones_3s_vbr_no_xing.mp3";  // variable bitrate, no Xing frame
inline constexpr const char* kWav100ms = "tones_100ms.wav";    // 44100 Hz, stereo, 16-bit PCM
inline constexpr const char* kOgg180s = "long_180s.ogg";     // 8000 Hz, mono
inline constexpr const char* kOggBlip = "blip_4_frames.ogg";  // 8000 Hz, mono, 0.5 ms

// SDL's silent output, so that the tests run on machines without sound.
inline void use_silent_output() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

// A clock the tests move by hand.
inline std::chrono::nanoseconds fake_time{std::chrono::hours(1)};
inline std::chrono::nanoseconds read_fake_time() { return fake_time; }

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Frames of an MPEG-1 Layer III file counted from its frame headers, 0 if the
// file holds anything else. Every such frame decodes to 1152 samples.
inline uint64_t count_mp3_frames(const std::vector<uint8_t>& bytes) {
  constexpr uint32_t kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  constexpr uint32_t kRates[4] = {44100, 48000, 32000, 0};
  uint64_t frames = 0;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const bool mpeg1_layer3 = bytes[at] == 0xFF && (bytes[at + 1] & 0xFE) == 0xFA;
    const uint32_t kbps = kKbps[bytes[at + 2] >> 4];
    const uint32_t rate = kRates[(bytes[at + 2] >> 2) & 3];
    if (!mpeg1_layer3 || kbps == 0 || rate == 0) return 0;
    at += 144 * kbps * 1000 / rate + ((bytes[at + 2] >> 1) & 1);
    ++frames;
  }
  return at == bytes.size() ? frames : 0;
}
