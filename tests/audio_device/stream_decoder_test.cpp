#include "audio_device/stream_decoder.hpp"

#include "audio_device/audio_backend.hpp"
#include "audio_test_support.hpp"
#include "../common/unwritten_fifo.hpp"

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

// In a variable-bitrate mp3 a frame's data may begin several frames earlier.
INSTANTIATE_TEST_SUITE_P(Fixtures, DecoderFiles,
                         testing::Values(FileCase{kOgg3s, 44100, 2}, FileCase{kMp3_3s, 44100, 2},
                                         FileCase{kMp3Vbr, 44100, 2}, FileCase{kMp3VbrNoXing, 44100, 2}),
                         [](const auto& info) {
                           std::string name = std::filesystem::path(info.param.name).stem();
                           return name + "_" + std::filesystem::path(info.param.name).extension().string().substr(1);
                         });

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

TEST(StreamDecoder, Mp3MayStartWithAnId3Tag) {
  const auto tagged = std::filesystem::path(testing::TempDir()) / "decoder_id3.mp3";
  std::vector<uint8_t> bytes = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};  // version 2.4, no flags, empty
  const std::vector<uint8_t> mp3 = read_bytes(fixture(kMp3_3s));
  bytes.insert(bytes.end(), mp3.begin(), mp3.end());
  std::ofstream(tagged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  DecoderOpening opening = decoder_open(tagged.c_str(), true);
  ASSERT_EQ(opening.error_code, kBassOk);
  EXPECT_EQ(opening.decoder.length_frames, count_mp3_frames(mp3) * 1152);
  decoder_close(opening.decoder);
}

TEST(StreamDecoder, UnreadableFiles) {
  const auto dir = std::filesystem::path(testing::TempDir());
  const auto text = dir / "decoder_not_audio.ogg";
  std::ofstream(text) << "these are not the samples you are looking for\n";
  const auto empty = dir / "decoder_empty.mp3";
  std::ofstream{empty};
  // PCM samples hold bit patterns that look like MPEG frame headers; the
  // format is told from the content, so the name does not help.
  const auto renamed_wav = [&](const char* name) {
    std::filesystem::copy_file(fixture(kWav100ms), dir / name, std::filesystem::copy_options::overwrite_existing);
    return dir / name;
  };
  // Nobody writes to the FIFO: a blocking open would wait for ever.
  const UnwrittenFifo pipe(dir / "decoder_pipe.ogg");
  std::filesystem::create_directories(dir / "decoder_folder.mp3");

  struct Case {
    std::filesystem::path path;
    int32_t code;
  };
  const Case cases[] = {
      {dir / "decoder_missing.ogg", kBassErrorFileOpen},
      {text, kBassErrorFileFormat},
      {empty, kBassErrorFileFormat},
      {fixture(kWav100ms), kBassErrorFileFormat},
      {renamed_wav("decoder_wav.mp3"), kBassErrorFileFormat},
      {renamed_wav("decoder_wav.ogg"), kBassErrorFileFormat},
      {pipe.path, kBassErrorFileOpen},
      {dir / "decoder_folder.mp3", kBassErrorFileOpen},
  };
  const auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto files_before = open_files();
  for (const Case& c : cases) {
    DecoderOpening opening;
    EXPECT_TRUE(pipe.returns_without_waiting([&] { opening = decoder_open(c.path.c_str(), true); })) << c.path;
    EXPECT_EQ(opening.error_code, c.code) << c.path;
    EXPECT_EQ(opening.decoder.fd, -1) << c.path;
    EXPECT_EQ(opening.decoder.vorbis, nullptr);
    EXPECT_EQ(opening.decoder.mpeg, nullptr);
  }
  EXPECT_EQ(open_files(), files_before) << "a refused file stays open";
}

}  // namespace
