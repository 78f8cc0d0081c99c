#include "audio_device/stream_decoder.hpp"

#include "audio_device/audio_backend.hpp"
#include "audio_test_support.hpp"
#include "../common/unwritten_fifo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <unistd.h>

void PrintTo(const SampleFormat& format, std::ostream* out) { *out << format.rate << " Hz x " << format.channels; }

namespace {

// The samples of each link, decoded in order from the start. A chunk never
// runs from one link into the next, and comes in its link's format.
std::vector<std::vector<int16_t>> decode_links(StreamDecoder& decoder) {
  std::vector<std::vector<int16_t>> links(decoder.links.size());
  std::vector<int16_t> chunk(1000 * 8);
  size_t link = 0;
  uint64_t in_link = 0;
  for (;;) {
    const DecodedChunk got = decoder_read(decoder, chunk.data(), 1000);
    if (got.frames == 0) break;
    EXPECT_LE(got.frames, 1000u);
    if (link + 1 < links.size() && in_link == decoder.links[link].frames) {
      ++link;
      in_link = 0;
    }
    if (got.format != decoder.links[link].format) {
      ADD_FAILURE() << "a chunk in another format than link " << link << ", after " << in_link << " of its "
                    << decoder.links[link].frames << " frames";
      break;
    }
    in_link += got.frames;
    EXPECT_LE(in_link, decoder.links[link].frames) << "link " << link;
    links[link].insert(links[link].end(), chunk.begin(), chunk.begin() + static_cast<long>(got.frames * got.format.channels));
  }
  return links;
}

std::vector<int16_t> decode_all(StreamDecoder& decoder) {
  const auto links = decode_links(decoder);
  EXPECT_EQ(links.size(), 1u);
  return links.front();
}

// `frames` frames from where the decoder stands, in whatever chunks it gives.
std::vector<int16_t> read_frames(StreamDecoder& decoder, size_t frames) {
  std::vector<int16_t> samples;
  std::vector<int16_t> chunk(frames * 8);
  size_t got_frames = 0;
  while (got_frames < frames) {
    const DecodedChunk got = decoder_read(decoder, chunk.data(), frames - got_frames);
    if (got.frames == 0) break;
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<long>(got.frames * got.format.channels));
    got_frames += got.frames;
  }
  return samples;
}

struct FileCase {
  const char* name;
  uint32_t rate;
  uint32_t channels;
  bool at_descriptor_zero = false;  // opened while the process has no standard input
};

// Closes standard input for the guard's life, so that the next file opened
// gets descriptor 0, and then puts it back.
struct WithoutStandardInput {
  int saved = ::dup(0);
  WithoutStandardInput() { ::close(0); }
  ~WithoutStandardInput() {
    ::dup2(saved, 0);
    ::close(saved);
  }
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class DecoderFiles : public testing::TestWithParam<FileCase> {};

// The length is the count of frames that actually come out, and seeking lands
// on exactly the frame that sequential decoding gives at that point.
TEST_P(DecoderFiles, LengthIsExactAndSeeksAreSampleExact) {
  std::optional<WithoutStandardInput> no_input;
  if (GetParam().at_descriptor_zero) no_input.emplace();
  DecoderOpening opening = decoder_open(fixture(GetParam().name).c_str(), true);
  ASSERT_EQ(opening.error_code, kBassOk);
  StreamDecoder& decoder = opening.decoder;
  if (GetParam().at_descriptor_zero) {
    EXPECT_EQ(decoder.fd, 0);
  }
  EXPECT_EQ(decoder.rate, GetParam().rate);
  EXPECT_EQ(decoder.channels, GetParam().channels);

  const std::vector<int16_t> all = decode_all(decoder);
  ASSERT_EQ(all.size(), decoder.length_frames * decoder.channels);

  const uint64_t length = decoder.length_frames;
  for (const uint64_t target : {length / 2, uint64_t{1}, uint64_t{44100 + 17}, length - 300, uint64_t{0}}) {
    ASSERT_TRUE(decoder_seek(decoder, target)) << target;
    const std::vector<int16_t> got = read_frames(decoder, 256);
    ASSERT_EQ(got.size(), 256u * decoder.channels) << target;
    const auto expected = all.begin() + static_cast<long>(target * decoder.channels);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected)) << "after a seek to frame " << target;
  }
  decoder_close(decoder);
}

// In a variable-bitrate mp3 a frame's data may begin several frames earlier.
INSTANTIATE_TEST_SUITE_P(Fixtures, DecoderFiles,
                         testing::Values(FileCase{kOgg3s, 44100, 2}, FileCase{kMp3_3s, 44100, 2},
                                         FileCase{kMp3Vbr, 44100, 2}, FileCase{kMp3VbrNoXing, 44100, 2},
                                         FileCase{kOgg3s, 44100, 2, true}, FileCase{kMp3_3s, 44100, 2, true}),
                         [](const auto& info) {
                           std::string name = std::filesystem::path(info.param.name).stem();
                           name += "_" + std::filesystem::path(info.param.name).extension().string().substr(1);
                           return info.param.at_descriptor_zero ? name + "_at_descriptor_0" : name;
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

namespace {

// A stated rate outside what music files have is a damaged header: a 1 Hz
// track would otherwise last for days and be resampled 48000-fold.
TEST(StreamDecoder, SampleRatesOutsideMusicAreRefused) {
  const struct {
    uint32_t rate;
    int32_t code;
  } cases[] = {
      {1, kBassErrorFormat},       {100, kBassErrorFormat},    {7999, kBassErrorFormat},
      {8000, kBassOk},             {384000, kBassOk},          {384001, kBassErrorFormat},
      {4000000000u, kBassErrorFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const auto path = ogg_claiming_rate(fixture(kOgg3s), c.rate, "decoder_rate.ogg");
    DecoderOpening opening = decoder_open(path.c_str(), true);
    EXPECT_EQ(opening.error_code, c.code);
    if (c.code != kBassOk) {
      EXPECT_EQ(opening.decoder.vorbis, nullptr);
      continue;
    }
    EXPECT_EQ(opening.decoder.rate, c.rate);
    EXPECT_EQ(opening.decoder.length_frames, 3u * 44100) << "the same samples, stated to play at another rate";
    decoder_close(opening.decoder);
  }
}

// The two streams of a chain in one link: both first pages, then the rest of
// the first stream, then the rest of the second.
void put_side_by_side(OggPages& pages) {
  std::vector<uint8_t> together;
  const auto take = [&](auto&& wanted) {
    for (size_t page = 0; page < pages.starts.size(); ++page) {
      if (!wanted(page)) continue;
      const size_t end = page + 1 < pages.starts.size() ? pages.starts[page + 1] : pages.bytes.size();
      together.insert(together.end(), pages.bytes.begin() + static_cast<long>(pages.starts[page]),
                      pages.bytes.begin() + static_cast<long>(end));
    }
  };
  const auto first_of_stream = [&](size_t page) { return (pages.bytes[pages.starts[page] + 5] & 2) != 0; };
  take(first_of_stream);
  take([&](size_t page) { return !first_of_stream(page) && pages.serial(page) == 1; });
  take([&](size_t page) { return !first_of_stream(page) && pages.serial(page) == 2; });
  pages.bytes = together;
}

// vorbisfile takes a link's length from its first and last granule positions
// and clamps a negative length to 0: a damaged granule would make a track of
// 0:00.00 that never moves.
TEST(StreamDecoder, DamagedGranulePositionsAreRefused) {
  struct Case {
    const char* name;
    bool chained;  // two links of 3 s with serials 1 and 2, else the 3 s fixture (serial 1)
    std::function<void(OggPages&, const std::vector<size_t>& audio)> damage;  // `audio`: serial 1's pages
    int32_t code;
    uint64_t length = 0;  // when it opens
  };
  const Case cases[] = {
      {"intact", false, [](OggPages&, const auto&) {}, kBassOk, 3 * 44100},
      {"last_page_before_an_earlier_one", false,
       [](OggPages& p, const auto& audio) { p.set_granule(audio.back(), p.granule(audio[0]) - 1); }, kBassErrorFileFormat},
      {"negative_in_the_middle", false, [](OggPages& p, const auto& audio) { p.set_granule(audio[2], -5); },
       kBassErrorFileFormat},
      {"huge_first_audio_page", false, [](OggPages& p, const auto& audio) { p.set_granule(audio[0], int64_t{1} << 60); },
       kBassErrorFileFormat},
      {"every_audio_page_at_0", false,
       [](OggPages& p, const auto& audio) {
         for (size_t page : audio) p.set_granule(page, 0);
       },
       kBassErrorFileFormat},
      // A stream cut from a live broadcast counts on from where the broadcast stood.
      {"starting_late", false,
       [](OggPages& p, const auto& audio) {
         for (size_t page : audio) p.set_granule(page, p.granule(page) + 1'000'000'000'000);
       },
       kBassOk, 3 * 44100},
      {"no_packet_ends_in_the_middle", false, [](OggPages& p, const auto& audio) { p.set_granule(audio[2], -1); },
       kBassOk, 3 * 44100},
      // vorbisfile skips a page whose checksum fails, and so its granule.
      {"negative_on_a_page_with_a_bad_checksum", false,
       [](OggPages& p, const auto& audio) { p.set_granule(audio[2], -5, false); }, kBassOk, 3 * 44100},
      // No audio pages at all: an empty track rather than a damaged one.
      {"headers_only", false, [](OggPages& p, const auto& audio) { p.bytes.resize(p.starts[audio[0]]); }, kBassOk, 0},
      // Each link counts from its own start.
      {"chain", true, [](OggPages&, const auto&) {}, kBassOk, 6 * 44100},
      // Only the first vorbis stream of a link plays, and the other's granules are its own.
      {"beside_another_stream", true, [](OggPages& p, const auto&) { put_side_by_side(p); }, kBassOk, 3 * 44100},
      {"chain_second_link_backwards", true,
       [](OggPages& p, const auto&) {
         const std::vector<size_t> second = p.audio_pages(2);
         p.set_granule(second.back(), p.granule(second[0]) - 1);
       },
       kBassErrorFileFormat},
  };
  const auto single = read_bytes(fixture(kOgg3s));
  const auto chain = read_bytes(write_ogg_chain("granule_chain.ogg", {{3.0, 44100, 2}, {3.0, 44100, 2}}));
  ASSERT_GE(OggPages(single).audio_pages(1).size(), 4u) << "no middle page to damage";
  ASSERT_GE(OggPages(chain).audio_pages(2).size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OggPages pages(c.chained ? chain : single);
    c.damage(pages, pages.audio_pages(1));
    const auto path = pages.write(std::string("granules_") + c.name + ".ogg");
    DecoderOpening opening = decoder_open(path.c_str(), true);
    EXPECT_EQ(opening.error_code, c.code);
    if (opening.error_code != kBassOk) {
      EXPECT_EQ(opening.decoder.vorbis, nullptr);
      EXPECT_EQ(opening.decoder.fd, -1);
      continue;
    }
    EXPECT_EQ(opening.decoder.length_frames, c.length);
    decoder_close(opening.decoder);
  }
}

enum class Container { Ogg, Mp3 };

struct ChainCase {
  const char* name;
  Container container;
  std::vector<ToneLink> links;
};

void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

// Each link written on its own, then all of them one after another.
struct ChainFiles {
  std::vector<std::filesystem::path> parts;
  std::filesystem::path chain;
};

ChainFiles write_chain(const ChainCase& c) {
  const auto dir = std::filesystem::path(testing::TempDir());
  const std::string extension = c.container == Container::Ogg ? ".ogg" : ".mp3";
  ChainFiles files;
  files.chain = dir / (std::string("chain_") + c.name + extension);
  std::vector<uint8_t> chain;
  for (size_t i = 0; i < c.links.size(); ++i) {
    const ToneLink& link = c.links[i];
    const auto part = dir / (std::string("chain_") + c.name + "_" + std::to_string(i) + extension);
    const std::string error = c.container == Container::Ogg
                                  ? write_ogg(part.string(), tone(link), link.rate, link.channels, static_cast<int>(i) + 1)
                                  : write_mp3(part.string(), tone(link), link.rate, link.channels, Mp3Bitrate::Constant);
    EXPECT_EQ(error, "");
    const std::vector<uint8_t> bytes = read_bytes(part);
    chain.insert(chain.end(), bytes.begin(), bytes.end());
    files.parts.push_back(part);
  }
  write_bytes(files.chain, chain);
  return files;
}

class DecoderChains : public testing::TestWithParam<ChainCase> {};

// Every link plays in its own format and lasts as long as it does alone; the
// stream's timeline counts them all at the first link's rate, and a seek
// lands on the same sample as decoding from the start.
TEST_P(DecoderChains, EachLinkKeepsItsFormatAndItsLength) {
  const ChainFiles files = write_chain(GetParam());
  std::vector<uint64_t> part_frames;
  std::vector<std::vector<int16_t>> part_samples;
  for (const auto& part : files.parts) {
    DecoderOpening alone = decoder_open(part.c_str(), true);
    ASSERT_EQ(alone.error_code, kBassOk) << part;
    part_frames.push_back(alone.decoder.length_frames);
    part_samples.push_back(decode_all(alone.decoder));
    decoder_close(alone.decoder);
  }

  DecoderOpening opening = decoder_open(files.chain.c_str(), true);
  ASSERT_EQ(opening.error_code, kBassOk);
  StreamDecoder& decoder = opening.decoder;
  const std::vector<ToneLink>& links = GetParam().links;
  ASSERT_EQ(decoder.links.size(), links.size());
  EXPECT_EQ(decoder.rate, links[0].rate);
  EXPECT_EQ(decoder.channels, links[0].channels);
  uint64_t timeline = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(decoder.links[i].format, (SampleFormat{links[i].rate, links[i].channels}));
    EXPECT_EQ(decoder.links[i].frames, part_frames[i]);
    EXPECT_EQ(decoder.links[i].first_frame, timeline);
    timeline += (part_frames[i] * links[0].rate + links[i].rate / 2) / links[i].rate;
  }
  EXPECT_EQ(decoder.length_frames, timeline);

  const auto decoded = decode_links(decoder);
  ASSERT_EQ(decoded.size(), links.size());
  // mpg123's filter bank carries the previous link's last frame into the
  // first frame of the next: a difference of a few steps of 16 bits.
  const int tolerance = GetParam().container == Container::Mp3 ? 16 : 0;
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(decoded[i].size(), part_samples[i].size());
    int difference = 0;
    for (size_t k = 0; k < decoded[i].size(); ++k) difference = std::max(difference, std::abs(decoded[i][k] - part_samples[i][k]));
    EXPECT_LE(difference, tolerance);
  }

  // A third of the way into each link, counted on the timeline.
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    const DecoderLink& link = decoder.links[i];
    const uint64_t in_link = link.frames / 3;
    const uint64_t target = link.first_frame + (in_link * decoder.rate + link.format.rate / 2) / link.format.rate;
    const uint64_t landed = (target - link.first_frame) * link.format.rate;
    ASSERT_TRUE(decoder_seek(decoder, target));
    std::vector<int16_t> chunk(300 * 8);
    const DecodedChunk got = decoder_read(decoder, chunk.data(), 300);
    ASSERT_GT(got.frames, 0u);
    EXPECT_EQ(got.format, link.format);
    // The sample that plays at `target`, to the nearest.
    const uint64_t first = (landed + decoder.rate / 2) / decoder.rate;
    const auto expected = decoded[i].begin() + static_cast<long>(first * link.format.channels);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + static_cast<long>(got.frames * got.format.channels), expected));
  }
  decoder_close(decoder);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DecoderChains,
    testing::Values(ChainCase{"ogg_rate_down", Container::Ogg, {{1.5, 44100, 2}, {1.5, 8000, 1}}},
                    ChainCase{"ogg_channels_up", Container::Ogg, {{1.0, 8000, 1}, {1.0, 8000, 8}}},
                    ChainCase{"ogg_three", Container::Ogg, {{0.5, 22050, 6}, {0.5, 48000, 2}, {0.5, 22050, 1}}},
                    ChainCase{"ogg_same_format", Container::Ogg, {{0.5, 44100, 2}, {0.5, 44100, 2}}},
                    ChainCase{"mp3_rate_down", Container::Mp3, {{1.5, 44100, 2}, {1.5, 8000, 1}}},
                    ChainCase{"mp3_rate_up", Container::Mp3, {{1.0, 8000, 1}, {1.0, 32000, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
