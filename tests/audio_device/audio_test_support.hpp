#pragma once

#include <gtest/gtest.h>

#include "track_encode.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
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

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Bytes of the ogg page at `page`: its header, segment table and segments.
inline size_t ogg_page_size(const std::vector<uint8_t>& bytes, size_t page) {
  size_t size = 27 + bytes[page + 26];
  for (size_t i = 0; i < bytes[page + 26]; ++i) size += bytes[page + 27 + i];
  return size;
}

// Recomputes the checksum of the ogg page at `page` after an edit.
inline void reseal_ogg_page(std::vector<uint8_t>& bytes, size_t page) {
  const size_t page_size = ogg_page_size(bytes, page);
  std::fill_n(&bytes[page + 22], 4, 0);
  uint32_t crc = 0;
  for (size_t i = page; i < page + page_size; ++i) {
    crc ^= uint32_t{bytes[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) bytes[page + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// An ogg file's bytes with the start of every page, for editing the fields
// of a page header.
struct OggPages {
  std::vector<uint8_t> bytes;
  std::vector<size_t> starts;

  explicit OggPages(std::vector<uint8_t> file) : bytes(std::move(file)) {
    size_t at = 0;
    while (at + 27 <= bytes.size() && std::equal(bytes.begin() + static_cast<long>(at),
                                                 bytes.begin() + static_cast<long>(at) + 4, "OggS")) {
      starts.push_back(at);
      at += ogg_page_size(bytes, at);
    }
    EXPECT_EQ(at, bytes.size()) << "not a sequence of whole ogg pages";
  }

  uint32_t serial(size_t page) const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{bytes[starts[page] + 14 + static_cast<size_t>(i)]} << (8 * i);
    return value;
  }

  int64_t granule(size_t page) const {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t{bytes[starts[page] + 6 + static_cast<size_t>(i)]} << (8 * i);
    return static_cast<int64_t>(value);
  }

  // The pages of `serial` that end an audio packet: an encoder gives the
  // header pages granule 0 and every later page of a tone a larger one.
  std::vector<size_t> audio_pages(uint32_t serial) const {
    std::vector<size_t> found;
    for (size_t page = 0; page < starts.size(); ++page) {
      if (this->serial(page) == serial && granule(page) > 0) found.push_back(page);
    }
    return found;
  }

  // Without `reseal` the page keeps its old checksum, which no longer matches.
  void set_granule(size_t page, int64_t granule, bool reseal = true) {
    for (int i = 0; i < 8; ++i) {
      bytes[starts[page] + 6 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
    }
    if (reseal) reseal_ogg_page(bytes, starts[page]);
  }

  std::filesystem::path write(const std::string& name) const {
    const auto path = std::filesystem::path(testing::TempDir()) / name;
    write_bytes(path, bytes);
    return path;
  }
};

// One logical stream of a chained ogg file: a sine tone, the same in every channel.
struct ToneLink {
  double seconds;
  uint32_t rate;
  uint32_t channels;
  double hertz = 441.0;
};

inline std::vector<int16_t> tone(const ToneLink& link) {
  const auto frames = static_cast<size_t>(std::llround(link.seconds * link.rate));
  std::vector<int16_t> samples(frames * link.channels);
  for (size_t i = 0; i < frames; ++i) {
    const double value = 12000.0 * std::sin(2 * std::numbers::pi * link.hertz * static_cast<double>(i) / link.rate);
    for (uint32_t c = 0; c < link.channels; ++c) samples[i * link.channels + c] = static_cast<int16_t>(std::lround(value));
  }
  return samples;
}

// The links encoded one after another, each with a serial number of its own.
inline std::filesystem::path write_ogg_chain(const std::string& name, const std::vector<ToneLink>& links) {
  const auto path = std::filesystem::path(testing::TempDir()) / name;
  std::vector<uint8_t> chain;
  for (size_t i = 0; i < links.size(); ++i) {
    const auto part = path.string() + ".part";
    const std::string error = write_ogg(part, tone(links[i]), links[i].rate, links[i].channels, static_cast<int>(i) + 1);
    EXPECT_EQ(error, "");
    const std::vector<uint8_t> bytes = read_bytes(part);
    chain.insert(chain.end(), bytes.begin(), bytes.end());
    std::filesystem::remove(part);
  }
  write_bytes(path, chain);
  return path;
}

// A copy of an ogg file whose identification header states another sample rate.
inline std::filesystem::path ogg_claiming_rate(const std::filesystem::path& source, uint32_t rate,
                                               const std::string& name) {
  std::vector<uint8_t> bytes = read_bytes(source);
  const char kIdentification[] = "\x01vorbis";
  const auto header = std::search(bytes.begin(), bytes.end(), kIdentification, kIdentification + 7);
  EXPECT_NE(header, bytes.end());
  const auto at = static_cast<size_t>(header - bytes.begin());
  for (int i = 0; i < 4; ++i) bytes[at + 12 + static_cast<size_t>(i)] = static_cast<uint8_t>(rate >> (8 * i));
  reseal_ogg_page(bytes, 0);
  const auto path = std::filesystem::path(testing::TempDir()) / name;
  write_bytes(path, bytes);
  return path;
}
