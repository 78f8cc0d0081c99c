#include "audio_device/stream_decoder.hpp"

#include "audio_device/audio_backend.hpp"
#include "common/file_read.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <unistd.h>
#include <mpg123.h>
#include <ogg/ogg.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

// vorbisfile hands its callbacks this stream as their data pointer. It stays
// in place for the decoder's life, wherever the decoder record is moved.
struct VorbisStream {
  OggVorbis_File file{};
  int fd = -1;
};

namespace {

int descriptor(void* stream) { return static_cast<VorbisStream*>(stream)->fd; }

size_t read_file(void* buffer, size_t size, size_t count, void* file) {
  if (size == 0) return 0;
  auto* bytes = static_cast<char*>(buffer);
  const size_t wanted = size * count;
  size_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::read(descriptor(file), bytes + got, wanted - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got / size;
}

int seek_file(void* file, ogg_int64_t offset, int whence) {
  return ::lseek(descriptor(file), static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

long tell_file(void* file) { return static_cast<long>(::lseek(descriptor(file), 0, SEEK_CUR)); }

// The file stays ours: vorbisfile never closes it.
constexpr ov_callbacks kFileCallbacks{read_file, seek_file, nullptr, tell_file};

// `frames` at `from` Hz counted at `to` Hz, to the nearest frame.
unsigned __int128 rescale(uint64_t frames, uint32_t from, uint32_t to) {
  return (static_cast<unsigned __int128>(frames) * to + from / 2) / from;
}

bool usable_format(long rate, long channels) {
  return rate >= kLowestSampleRate && rate <= kHighestSampleRate && channels >= 1 && channels <= INT_MAX;
}

// Puts the links one after another on the timeline of the first link's rate;
// the decoder's format and length change only when that succeeds.
int32_t lay_out_links(StreamDecoder& decoder) {
  if (decoder.links.empty()) return kBassErrorFileFormat;
  for (const DecoderLink& link : decoder.links) {
    if (!usable_format(link.format.rate, link.format.channels)) return kBassErrorFormat;
  }
  const SampleFormat first = decoder.links.front().format;
  unsigned __int128 at = 0;
  for (DecoderLink& link : decoder.links) {
    link.first_frame = static_cast<uint64_t>(at);
    at += rescale(link.frames, link.format.rate, first.rate);
    // A damaged file can claim almost any length; the sum has to stay countable.
    if (at > INT64_MAX) return kBassErrorFileFormat;
  }
  decoder.rate = first.rate;
  decoder.channels = first.channels;
  decoder.length_frames = static_cast<uint64_t>(at);
  return kBassOk;
}

const DecoderLink& link_at(const StreamDecoder& decoder, uint64_t frame) {
  const auto after = std::upper_bound(decoder.links.begin(), decoder.links.end(), frame,
                                      [](uint64_t f, const DecoderLink& link) { return f < link.first_frame; });
  return after == decoder.links.begin() ? decoder.links.front() : *(after - 1);
}

// The frame of `link` that plays at `frame` of the stream's timeline.
uint64_t frame_in_link(const StreamDecoder& decoder, const DecoderLink& link, uint64_t frame) {
  const unsigned __int128 offset = rescale(frame - link.first_frame, decoder.rate, link.format.rate);
  return static_cast<uint64_t>(std::min<unsigned __int128>(offset, link.frames));
}

// vorbisfile measures a link from its first and last granule positions and
// clamps a negative length to 0, so a damaged granule would give a track of
// 0:00.00 that never moves. A link's audio pages must carry granules that
// never fall below 0 nor run backwards (-1: no packet ends on the page); the
// first may be any, as in a stream cut from a live broadcast. The pages come
// through libogg's sync layer as vorbisfile reads them, so a page with a bad
// checksum is skipped by both.
int32_t check_vorbis_granules(int fd, const OggVorbis_File& file, uint64_t length_frames) {
  if (!file.seekable || file.links < 1) return kBassErrorFileFormat;
  constexpr long kChunk = 1 << 16;
  // Link i starts at offsets[i]; offsets[links] is where the last page starts,
  // and that page belongs to the last link.
  const ogg_int64_t end = file.end;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  int32_t code = kBassOk;
  bool holds_audio = false;
  ogg_int64_t read_to = 0;  // bytes handed to the sync layer
  ogg_int64_t at = 0;       // where the next page or skipped run starts
  int link = 0;
  ogg_int64_t previous = 0;
  ogg_page page;
  while (at < end && code == kBassOk) {
    const long step = ogg_sync_pageseek(&sync, &page);
    if (step < 0) {
      at -= step;
    } else if (step == 0) {
      const long wanted = static_cast<long>(std::min<ogg_int64_t>(kChunk, end - read_to));
      char* buffer = ogg_sync_buffer(&sync, kChunk);
      ssize_t got = 0;
      if (!buffer) {
        code = kBassErrorUnknown;
      } else if (wanted > 0) {
        do got = ::pread(fd, buffer, static_cast<size_t>(wanted), static_cast<off_t>(read_to));
        while (got < 0 && errno == EINTR);
      }
      if (got < 0) code = kBassErrorFileFormat;
      if (got <= 0) break;
      ogg_sync_wrote(&sync, got);
      read_to += got;
    } else {
      const ogg_int64_t start = at;
      at += step;
      while (link + 1 < file.links && start >= file.offsets[link + 1]) {
        ++link;
        previous = 0;
      }
      if (start < file.dataoffsets[link] || ogg_page_serialno(&page) != file.serialnos[link]) continue;
      holds_audio = true;
      const ogg_int64_t granule = ogg_page_granulepos(&page);
      if (granule == -1) continue;
      if (granule < previous) code = kBassErrorFileFormat;
      previous = granule;
    }
  }
  ogg_sync_clear(&sync);
  if (code == kBassOk && holds_audio && length_frames == 0) code = kBassErrorFileFormat;
  return code;
}

// 0 when the file is not vorbis at all, so that the caller can try mp3.
int32_t open_vorbis(StreamDecoder& decoder) {
  auto* stream = new VorbisStream{};
  stream->fd = decoder.fd;
  OggVorbis_File* vorbis = &stream->file;
  if (ov_open_callbacks(stream, vorbis, nullptr, 0, kFileCallbacks) != 0) {
    delete stream;
    return 0;
  }
  int32_t code = kBassOk;
  uint64_t start = 0;
  for (long i = 0; i < ov_streams(vorbis) && code == kBassOk; ++i) {
    const vorbis_info* info = ov_info(vorbis, static_cast<int>(i));
    const ogg_int64_t total = ov_pcm_total(vorbis, static_cast<int>(i));
    if (!info || total < 0 || static_cast<uint64_t>(total) > INT64_MAX - start) {
      code = kBassErrorFileFormat;
    } else if (!usable_format(info->rate, info->channels)) {
      code = kBassErrorFormat;
    } else {
      const SampleFormat format{static_cast<uint32_t>(info->rate), static_cast<uint32_t>(info->channels)};
      decoder.links.push_back({format, static_cast<uint64_t>(total), 0, start});
      start += static_cast<uint64_t>(total);
    }
  }
  if (code == kBassOk) code = lay_out_links(decoder);
  if (code == kBassOk) code = check_vorbis_granules(decoder.fd, *vorbis, decoder.length_frames);
  // Measuring the links of a chained file leaves vorbisfile in the last one.
  if (code == kBassOk && decoder.links.size() > 1 && ov_pcm_seek(vorbis, 0) != 0) code = kBassErrorFileFormat;
  if (code != kBassOk) {
    ov_clear(vorbis);
    delete stream;
    decoder.links.clear();
    return code;
  }
  decoder.vorbis = stream;
  return kBassOk;
}

// An ID3v2 tag or the header of an MPEG audio frame: sync bits, then a
// version, layer, bitrate and sample rate that are not the reserved values.
// mpg123 would search on past anything else and find frame-like patterns in
// whatever the file holds, such as the samples of a WAV file.
bool starts_like_mpeg_audio(int fd) {
  unsigned char head[4] = {};
  if (::pread(fd, head, sizeof head, 0) != sizeof head) return false;
  if (head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
  const unsigned version = head[1] >> 3 & 3, layer = head[1] >> 1 & 3;
  const unsigned bitrate = head[2] >> 4, rate = head[2] >> 2 & 3;
  return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// Frames decoded and dropped before a seek target. A layer III frame's data
// may start up to 511 bytes back in earlier frames (the bit reservoir): 9
// frames back at the smallest MPEG-1 frames, more at MPEG-2's low rates, and
// the transform overlaps one frame more. Too few, and a seek into a
// variable-bitrate file plays silence until the reservoir has filled.
constexpr long kMpegFramesBeforeSeek = 16;

bool mpeg_output_format(mpg123_handle* mpeg, SampleFormat& format) {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(mpeg, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16 ||
      rate <= 0 || rate > UINT32_MAX || channels <= 0) {
    return false;
  }
  format = {static_cast<uint32_t>(rate), static_cast<uint32_t>(channels)};
  return true;
}

// One link per run of MPEG frames in one output format, read from the frame
// headers alone.
bool find_mpeg_links(mpg123_handle* mpeg, std::vector<DecoderLink>& links) {
  uint64_t frame = 0;
  for (;;) {
    const int status = mpg123_framebyframe_next(mpeg);
    if (status == MPG123_DONE) return !links.empty();
    if (status != MPG123_OK && status != MPG123_NEW_FORMAT) return false;
    SampleFormat format;
    const int samples = mpg123_spf(mpeg);
    if (!mpeg_output_format(mpeg, format) || samples <= 0) return false;
    if (links.empty() || links.back().format != format) {
      links.push_back({format, 0, 0, frame, static_cast<uint32_t>(samples)});
    }
    links.back().frames += static_cast<uint64_t>(samples);
    ++frame;
  }
}

int32_t open_mpeg(bool prescan, StreamDecoder& decoder) {
  mpg123_handle* mpeg = mpg123_new(nullptr, nullptr);
  if (!mpeg) return kBassErrorUnknown;
  bool ok = mpg123_param(mpeg, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) == MPG123_OK &&
            mpg123_param(mpeg, MPG123_PREFRAMES, kMpegFramesBeforeSeek, 0.0) == MPG123_OK &&
            mpg123_format_none(mpeg) == MPG123_OK &&
            mpg123_format2(mpeg, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
            ::lseek(decoder.fd, 0, SEEK_SET) == 0 && mpg123_open_fd(mpeg, decoder.fd) == MPG123_OK;
  if (ok && prescan) ok = find_mpeg_links(mpeg, decoder.links);
  // A file of one format keeps mpg123's own exact length (after a full scan)
  // and sample-exact seeking.
  decoder.mpeg_by_frames = decoder.links.size() > 1;
  if (ok && !decoder.mpeg_by_frames) {
    ok = mpg123_seek(mpeg, 0, SEEK_SET) == 0 && (!prescan || mpg123_scan(mpeg) == MPG123_OK) &&
         mpeg_output_format(mpeg, decoder.mpeg_format);
    const off_t total = ok ? mpg123_length(mpeg) : -1;
    ok = ok && total >= 0;
    if (ok) decoder.links = {{decoder.mpeg_format, static_cast<uint64_t>(total), 0, 0, 0}};
  } else if (ok) {
    ok = mpg123_seek_frame(mpeg, 0, SEEK_SET) == 0;
    decoder.mpeg_format = decoder.links.front().format;
  }
  int32_t code = ok ? lay_out_links(decoder) : kBassErrorFileFormat;
  if (code != kBassOk) {
    mpg123_delete(mpeg);
    decoder.links.clear();
    decoder.mpeg_by_frames = false;
    return code;
  }
  decoder.mpeg = mpeg;
  return kBassOk;
}

DecodedChunk read_vorbis(StreamDecoder& decoder, int16_t* out, size_t frames) {
  const size_t bytes = std::min<size_t>(frames * decoder_next_format(decoder).channels * sizeof(int16_t), INT_MAX);
  for (;;) {
    int section = 0;
    // One call gives the samples of at most one packet, and so of one link.
    const long got = ov_read(&decoder.vorbis->file, reinterpret_cast<char*>(out), static_cast<int>(bytes),
                             std::endian::native == std::endian::big, 2, 1, &section);
    if (got == OV_HOLE) continue;
    const vorbis_info* info = ov_info(&decoder.vorbis->file, section);
    if (got <= 0 || !info) return {};
    const SampleFormat format{static_cast<uint32_t>(info->rate), static_cast<uint32_t>(info->channels)};
    return {static_cast<size_t>(got) / (format.channels * sizeof(int16_t)), format};
  }
}

// mpg123 reports a new format before the first samples in it, after the last
// ones of the old: the chunk ends there.
DecodedChunk read_mpeg(StreamDecoder& decoder, int16_t* out, size_t frames) {
  const size_t capacity = frames * decoder.mpeg_format.channels * sizeof(int16_t);
  char* bytes = reinterpret_cast<char*>(out);
  DecodedChunk chunk{0, decoder.mpeg_format};
  size_t filled = 0;
  size_t wanted = capacity;
  while (filled < wanted) {
    size_t got = 0;
    const int status = mpg123_read(decoder.mpeg, bytes + filled, wanted - filled, &got);
    filled += got;
    if (status == MPG123_NEW_FORMAT) {
      SampleFormat format;
      if (!mpeg_output_format(decoder.mpeg, format)) break;
      decoder.mpeg_format = format;
      if (format == chunk.format) continue;
      if (filled > 0) break;
      chunk.format = format;
      const size_t frame_bytes = format.channels * sizeof(int16_t);
      wanted = std::min(frames, capacity / frame_bytes) * frame_bytes;
      continue;
    }
    if (status != MPG123_OK) break;
  }
  chunk.frames = filled / (chunk.format.channels * sizeof(int16_t));
  return chunk;
}

bool seek_mpeg(StreamDecoder& decoder, uint64_t frame) {
  if (!decoder.mpeg_by_frames) {
    return mpg123_seek(decoder.mpeg, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
  }
  // mpg123 counts samples as if every frame had the first one's size; going
  // by MPEG frames and decoding up to the sample is exact in every link.
  const DecoderLink& link = link_at(decoder, frame);
  const uint64_t in_link = frame_in_link(decoder, link, frame);
  const uint64_t mpeg_frame = link.source_start + in_link / link.mpeg_frame_samples;
  if (mpg123_seek_frame(decoder.mpeg, static_cast<off_t>(mpeg_frame), SEEK_SET) != static_cast<off_t>(mpeg_frame)) {
    return false;
  }
  uint64_t skip = in_link % link.mpeg_frame_samples;
  int16_t dropped[1152 * 2];
  while (skip > 0) {
    const size_t step = std::min<uint64_t>(skip, 1152 * 2 / std::max(decoder.mpeg_format.channels, 1u));
    const DecodedChunk chunk = read_mpeg(decoder, dropped, step);
    if (chunk.frames == 0) return false;
    skip -= std::min<uint64_t>(skip, chunk.frames);
  }
  return true;
}

}  // namespace

DecoderOpening decoder_open(const char* path, bool prescan) {
  DecoderOpening opening;
  auto file = open_regular_file(path);
  if (!file.ok()) {
    opening.error_code = kBassErrorFileOpen;
    return opening;
  }
  opening.decoder.fd = file->fd;
  opening.error_code = open_vorbis(opening.decoder);
  if (opening.decoder.vorbis) return opening;
  if (opening.error_code == 0) {
    opening.error_code = starts_like_mpeg_audio(opening.decoder.fd) ? open_mpeg(prescan, opening.decoder)
                                                                     : kBassErrorFileFormat;
  }
  if (opening.error_code != kBassOk) decoder_close(opening.decoder);
  return opening;
}

SampleFormat decoder_next_format(const StreamDecoder& decoder) {
  if (decoder.mpeg) return decoder.mpeg_format;
  const vorbis_info* info = decoder.vorbis ? ov_info(&decoder.vorbis->file, -1) : nullptr;
  if (!info) return decoder.links.empty() ? SampleFormat{} : decoder.links.front().format;
  return {static_cast<uint32_t>(info->rate), static_cast<uint32_t>(info->channels)};
}

DecodedChunk decoder_read(StreamDecoder& decoder, int16_t* out, size_t frames) {
  if (frames == 0) return {};
  if (decoder.vorbis) return read_vorbis(decoder, out, frames);
  if (decoder.mpeg) return read_mpeg(decoder, out, frames);
  return {};
}

bool decoder_seek(StreamDecoder& decoder, uint64_t frame) {
  if (decoder.vorbis) {
    const DecoderLink& link = link_at(decoder, frame);
    const uint64_t source = link.source_start + frame_in_link(decoder, link, frame);
    return ov_pcm_seek(&decoder.vorbis->file, static_cast<ogg_int64_t>(source)) == 0;
  }
  if (decoder.mpeg) return seek_mpeg(decoder, frame);
  return false;
}

void decoder_close(StreamDecoder& decoder) {
  if (decoder.vorbis) {
    ov_clear(&decoder.vorbis->file);
    delete decoder.vorbis;
  }
  if (decoder.mpeg) mpg123_delete(decoder.mpeg);
  if (decoder.fd >= 0) ::close(decoder.fd);
  decoder = StreamDecoder{};
}
