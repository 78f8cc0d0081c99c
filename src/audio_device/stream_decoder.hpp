#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct VorbisStream;
struct mpg123_handle_struct;

// Sample rates that music files have; anything else is a damaged header.
inline constexpr uint32_t kLowestSampleRate = 8000;
inline constexpr uint32_t kHighestSampleRate = 384000;

struct SampleFormat {
  uint32_t rate = 0;
  uint32_t channels = 0;
  bool operator==(const SampleFormat&) const = default;
};

// A stretch of a file in one sample format: a chained ogg file has one per
// logical stream, an mp3 file one per change of sample rate or channel count.
struct DecoderLink {
  SampleFormat format;
  uint64_t frames = 0;        // at the link's own rate
  uint64_t first_frame = 0;   // where it starts on the stream's timeline, at the stream's rate
  uint64_t source_start = 0;  // ogg: its first sample in the whole file; mp3: its first MPEG frame
  uint32_t mpeg_frame_samples = 0;
};

// A music file decoded to interleaved native-endian 16-bit samples, link by
// link in each link's own format: ogg vorbis through vorbisfile, mp3 through
// mpg123. The stream's timeline runs at the first link's rate: every link
// lasts there as long as it plays.
struct StreamDecoder {
  int fd = -1;  // the music file, which both decoders read
  VorbisStream* vorbis = nullptr;  // vorbisfile's state and the descriptor it reads
  mpg123_handle_struct* mpeg = nullptr;
  uint32_t rate = 0;      // the first link's, which positions and lengths count in
  uint32_t channels = 0;  // the first link's, which byte counts count in
  uint64_t length_frames = 0;
  std::vector<DecoderLink> links;
  SampleFormat mpeg_format;  // of the next mp3 samples
  bool mpeg_by_frames = false;  // an mp3 with several links seeks by MPEG frame
};

// The decoder, or error_code (kBassErrorFileOpen, kBassErrorFileFormat, ...).
struct DecoderOpening {
  StreamDecoder decoder;
  int32_t error_code = 0;
};

// Only a regular file is opened, and the open never waits (a FIFO fails with
// kBassErrorFileOpen). The format is told from the content, not from the name.
// `prescan` reads the whole of an mp3 file first for its exact length, links
// and seek points.
// A link whose rate lies outside kLowestSampleRate..kHighestSampleRate is
// refused with kBassErrorFormat.
DecoderOpening decoder_open(const char* path, bool prescan);

// The format of the samples that the next read gives, as far as it is known
// before reading: at the end of a link the read may come from the next one.
SampleFormat decoder_next_format(const StreamDecoder& decoder);

struct DecodedChunk {
  size_t frames = 0;
  SampleFormat format;
};

// Decodes at most `frames` frames in the next format, and at most what fits
// in `frames` x decoder_next_format().channels samples, from one link only:
// `out` holds them in the chunk's format. An empty chunk is the end of the
// stream (or a part that cannot be decoded).
DecodedChunk decoder_read(StreamDecoder& decoder, int16_t* out, size_t frames);

// To a frame of the stream's timeline, sample exact within a link; false when
// the decoder cannot get there.
bool decoder_seek(StreamDecoder& decoder, uint64_t frame);

void decoder_close(StreamDecoder& decoder);
