#include "audio_device/stream_decoder.hpp"

#include "audio_device/audio_backend.hpp"
#include "audio_test_support.hpp"

#include <gtest/gtest.h>

namespace {

std::vector<int16_t> decode_all(StreamDecoder& decoder) {
  std::vector<int16_t> samples;
  std::vector<int16_t> chunk(1000 * decoder.channels);
  while (const size_t frames = decoder_read(decoder, chunk.data(), 1000)) {
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<long>(frames * decoder.channels));
  }
  return samples;
}

struct FileCase {
  const char* name;
  uint32_t rate;
  uint32_t channels;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class DecoderFiles : public testing::TestWithParam<FileCase> {};

// The length is the count of frames that actually come out, and seeking lands
// on exactly the frame that sequential decoding gives at that point.
TEST_P(DecoderFiles, LengthIsExactAndSeeksAreSampleExact) {
  DecoderOpening opening = decoder_open(fixture(GetParam().name).c_str(), true);
  ASSERT_EQ(opening.error_code, kBassOk);
  StreamDecoder& decoder = opening.decoder;
  EXPECT_EQ(decoder.rate, GetParam().rate);
  EXPECT_EQ(decoder.channels, GetParam().channels);

  const std::vector<int16_t> all = decode_all(decoder);
  ASSERT_EQ(all.size(), decoder.length_frames * decoder.channels);

  const uint64_t length = decoder.length_frames;
  for (const uint64_t target : {length / 2, uint64_t{1}, uint64_t{44100 + 17}, length - 300, uint64_t{0}}) {
    ASSERT_TRUE(decoder_seek(decoder, target)) << target;
    std::vector<int16_t> got(256 * decoder.channels);
    ASSERT_EQ(decoder_read(decoder, got.data(), 256), 256u) << target;
    const auto expected = all.begin() + static_cast<long>(target * decoder.channels);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected)) << "after a seek to frame " << target;
  }
  decoder_close(decoder);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecoderFiles,
                         testing::Values(FileCase{kOgg3s, 44100, 2}, FileCase{kMp3_3s, 44100, 2}),
                         [](const auto& info) { return std::string(info.param.name).ends_with(".ogg") ? "ogg" : "mp3"; });

TEST(StreamDecoder, OggLengthIsTheEncodedLength) {
  DecoderOpening opening = decoder_open(fixture(kOgg3s).c_str(), true);
  ASSERT_EQ(opening.error_code, kBassOk);
  EXPECT_EQ(opening.decoder.length_frames, 3u * 44100);
  decoder_close(opening.decoder);
}

// Without a Xing frame the length can only come from reading the whole file.
TEST(StreamDecoder, Mp3LengthCountsEveryFrame) {
  const uint64_t mp3_frames = count_mp3_frames(read_bytes(fixture(kMp3_3s)));
  ASSERT_GT(mp3_frames, 100u) << "the fixture is plain MPEG-1 Layer III";
  DecoderOpening opening = decoder_open(fixture(kMp3_3s).c_str(), true);
  ASSERT_EQ(opening.error_code, kBassOk);
  EXPECT_EQ(opening.decoder.length_frames, mp3_frames * 1152);
  decoder_close(opening.decoder);
}

TEST(StreamDecoder, UnreadableFiles) {
  const auto dir = std::filesystem::path(testing::TempDir());
  const auto text = dir / "decoder_not_audio.ogg";
  std::ofstream(text) << "these are not the samples you are looking for\n";
  const auto empty = dir / "decoder_empty.mp3";
  std::ofstream{empty};

  struct Case {
    std::filesystem::path path;
    int32_t code;
  };
  const Case cases[] = {
      {dir / "decoder_missing.ogg", kBassErrorFileOpen},
      {text, kBassErrorFileFormat},
      {empty, kBassErrorFileFormat},
  };
  for (const Case& c : cases) {
    DecoderOpening opening = decoder_open(c.path.c_str(), true);
    EXPECT_EQ(opening.error_code, c.code) << c.path;
    EXPECT_EQ(opening.decoder.vorbis, nullptr);
    EXPECT_EQ(opening.decoder.mpeg, nullptr);
  }
}

}  // namespace
