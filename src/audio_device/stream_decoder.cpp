#include "audio_device/stream_decoder.hpp"

#include "audio_device/audio_backend.hpp"
#include "common/file_read.hpp"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <unistd.h>
#include <mpg123.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace {

int descriptor(void* file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)); }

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

// 0 when the file is not vorbis at all, so that the caller can try mp3.
int32_t open_vorbis(StreamDecoder& decoder) {
  auto* vorbis = new OggVorbis_File{};
  void* file = reinterpret_cast<void*>(static_cast<intptr_t>(decoder.fd));
  if (ov_open_callbacks(file, vorbis, nullptr, 0, kFileCallbacks) != 0) {
    delete vorbis;
    return 0;
  }
  const vorbis_info* info = ov_info(vorbis, -1);
  const ogg_int64_t total = ov_pcm_total(vorbis, -1);
  if (!info || info->rate <= 0 || info->channels <= 0 || total < 0) {
    ov_clear(vorbis);
    delete vorbis;
    return kBassErrorFileFormat;
  }
  decoder.vorbis = vorbis;
  decoder.rate = static_cast<uint32_t>(info->rate);
  decoder.channels = static_cast<uint32_t>(info->channels);
  decoder.length_frames = static_cast<uint64_t>(total);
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

int32_t open_mpeg(bool prescan, StreamDecoder& decoder) {
  mpg123_handle* mpeg = mpg123_new(nullptr, nullptr);
  if (!mpeg) return kBassErrorUnknown;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  off_t total = -1;
  const bool ok = mpg123_param(mpeg, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) == MPG123_OK &&
                  mpg123_param(mpeg, MPG123_PREFRAMES, kMpegFramesBeforeSeek, 0.0) == MPG123_OK &&
                  mpg123_format_none(mpeg) == MPG123_OK &&
                  mpg123_format2(mpeg, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) ==
                      MPG123_OK &&
                  ::lseek(decoder.fd, 0, SEEK_SET) == 0 && mpg123_open_fd(mpeg, decoder.fd) == MPG123_OK &&
                  mpg123_getformat(mpeg, &rate, &channels, &encoding) == MPG123_OK &&
                  (!prescan || mpg123_scan(mpeg) == MPG123_OK) &&
                  (total = mpg123_length(mpeg)) >= 0;
  if (!ok || rate <= 0 || channels <= 0 || encoding != MPG123_ENC_SIGNED_16) {
    mpg123_delete(mpeg);
    return kBassErrorFileFormat;
  }
  decoder.mpeg = mpeg;
  decoder.rate = static_cast<uint32_t>(rate);
  decoder.channels = static_cast<uint32_t>(channels);
  decoder.length_frames = static_cast<uint64_t>(total);
  return kBassOk;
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

size_t decoder_read(StreamDecoder& decoder, int16_t* out, size_t frames) {
  const size_t frame_bytes = decoder.channels * sizeof(int16_t);
  char* bytes = reinterpret_cast<char*>(out);
  const size_t wanted = frames * frame_bytes;
  size_t filled = 0;
  while (filled < wanted) {
    if (decoder.vorbis) {
      int section = 0;
      const long got = ov_read(decoder.vorbis, bytes + filled, static_cast<int>(wanted - filled),
                               std::endian::native == std::endian::big, 2, 1, &section);
      if (got == OV_HOLE) continue;
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
    } else {
      size_t got = 0;
      const int status = mpg123_read(decoder.mpeg, bytes + filled, wanted - filled, &got);
      filled += got;
      if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
    }
  }
  return filled / frame_bytes;
}

bool decoder_seek(StreamDecoder& decoder, uint64_t frame) {
  if (decoder.vorbis) return ov_pcm_seek(decoder.vorbis, static_cast<ogg_int64_t>(frame)) == 0;
  return mpg123_seek(decoder.mpeg, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
}

void decoder_close(StreamDecoder& decoder) {
  if (decoder.vorbis) {
    ov_clear(decoder.vorbis);
    delete decoder.vorbis;
  }
  if (decoder.mpeg) mpg123_delete(decoder.mpeg);
  if (decoder.fd >= 0) ::close(decoder.fd);
  decoder = StreamDecoder{};
}
