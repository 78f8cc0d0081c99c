#pragma once

#include <cstddef>
#include <cstdint>

struct OggVorbis_File;
struct mpg123_handle_struct;

// A music file decoded to interleaved native-endian 16-bit samples at its own
// rate and channel count: ogg vorbis through vorbisfile, mp3 through mpg123.
struct StreamDecoder {
  int fd = -1;  // the music file, which both decoders read
  OggVorbis_File* vorbis = nullptr;
  mpg123_handle_struct* mpeg = nullptr;
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint64_t length_frames = 0;
};

// The decoder, or error_code (kBassErrorFileOpen, kBassErrorFileFormat, ...).
struct DecoderOpening {
  StreamDecoder decoder;
  int32_t error_code = 0;
};

// Only a regular file is opened, and the open never waits (a FIFO fails with
// kBassErrorFileOpen). The format is told from the content, not from the name. `prescan` reads the
// whole of an mp3 file first for its exact length and seek points.
DecoderOpening decoder_open(const char* path, bool prescan);

// Fills `out` with up to `frames` frames; fewer only at the end of the stream.
size_t decoder_read(StreamDecoder& decoder, int16_t* out, size_t frames);

// Sample exact; false when the decoder cannot get there.
bool decoder_seek(StreamDecoder& decoder, uint64_t frame);

void decoder_close(StreamDecoder& decoder);
