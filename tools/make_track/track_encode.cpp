/*
 * Writes interleaved 16-bit samples to disk as WAV, Ogg Vorbis or mp3. WAV is built by hand from
 * little-endian header fields. Ogg goes through libvorbis: chunks of input go in, and ready
 * blocks, packets and pages are drained out to the file. mp3 writes a temporary WAV and runs the
 * lame program on it. Files are held by a unique_ptr with FileCloser so they close on every
 * return, and each writer reports failure as returned text.
 */
#include "track_encode.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// True only if both the header and the body are written in full.
bool write_page(std::FILE* file, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) ==
             static_cast<size_t>(page.body_len);
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  // Each ' becomes '\'' (close the quote, an escaped quote, reopen), so it's turns into 'it'\''s'
  // and the shell passes it as one word.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void put_le(std::string& out, uint32_t value, int bytes) {
  // Low byte first: 0x12345678 over 4 bytes gives 78 56 34 12.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

std::string write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string header = "RIFF";
  // The RIFF size counts everything after this field: the 44-byte header less 8, plus the data.
  put_le(header, 36 + data_bytes, 4);
  header += "WAVEfmt ";
  put_le(header, 16, 4);
  put_le(header, 1, 2);  // integer PCM
  put_le(header, channels, 2);
  put_le(header, rate, 4);
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  put_le(header, rate * channels * 2, 4);
  put_le(header, channels * 2, 2);
  put_le(header, 16, 2);
  header += "data";
  put_le(header, data_bytes, 4);
  std::string data;
  data.reserve(data_bytes);
  // Written byte by byte, so the file is little-endian on any host.
  for (const int16_t sample : samples) put_le(data, static_cast<uint16_t>(sample), 2);

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file || std::fwrite(header.data(), 1, header.size(), file.get()) != header.size() ||
      std::fwrite(data.data(), 1, data.size(), file.get()) != data.size()) {
    return "cannot write " + path;
  }
  return "";
}

std::string write_ogg(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels, int serial) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path;

  vorbis_info info;
  vorbis_info_init(&info);
  // 0.4 is the VBR quality target.
  if (vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(rate), 0.4f) != 0) {
    vorbis_info_clear(&info);
    return "the vorbis encoder does not take " + std::to_string(rate) + " Hz with " +
           std::to_string(channels) + " channels";
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);  // a fixed serial number keeps the output reproducible

  ogg_packet header, header_comment, header_code;
  // The three header packets go first and are flushed so they finish their own pages before any
  // audio.
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  bool ok = true;
  while (ok && ogg_stream_flush(&stream, &page) != 0) ok = write_page(file.get(), page);

  // A frame is one sample for every channel.
  const size_t frames = samples.size() / channels;
  constexpr size_t kChunk = 1024;
  size_t done = 0;
  while (ok) {
    // A count of 0 tells the encoder that the input has ended.
    const size_t count = std::min(kChunk, frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (size_t i = 0; i < count; ++i) {
        // Deinterleaves into per-channel float buffers scaled into [-1, 1).
        for (uint32_t c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      }
      done += count;
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    // Drains every block the encoder has ready, then every packet, writing pages as they fill.
    while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (ok && vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ok && ogg_stream_pageout(&stream, &page) != 0) ok = write_page(file.get(), page);
      }
    }
    // Stops only after the packets from the end-of-input call have been drained.
    if (count == 0) break;
  }
  while (ok && ogg_stream_flush(&stream, &page) != 0) ok = write_page(file.get(), page);

  // Released in reverse order of setup, also when a write failed.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return ok ? "" : "cannot write " + path;
}

std::string write_mp3(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                      uint32_t channels, Mp3Bitrate bitrate) {
  // Checked before any temporary file is made.
  if (channels != 1 && channels != 2) return "mp3 takes one or two channels";
  // lame reads raw samples from a pipe only with a warning, so it gets a
  // temporary WAV file next to the output.
  const std::string wav_path = path + ".wav";
  std::string error = write_wav(wav_path, samples, rate, channels);
  if (error.empty()) {
    // -t leaves out the Info or Xing frame; -V 6 gives frames from 32 to 160 kb/s or so.
    const char* options = bitrate == Mp3Bitrate::Constant ? " --cbr -b 128 -t "
                          : bitrate == Mp3Bitrate::Variable ? " -V 6 "
                                                             : " -V 6 -t ";
    // MAKE_TRACK_LAME names the lame command; both paths are quoted for the shell.
    const std::string command = std::string(MAKE_TRACK_LAME) + " --quiet" + options + shell_quoted(wav_path) +
                                " " + shell_quoted(path);
    // Any nonzero status counts as failure, including a shell that failed to start.
    if (std::system(command.c_str()) != 0) error = "lame failed: " + command;
  }
  // The temporary WAV is removed whether or not encoding worked.
  std::remove(wav_path.c_str());
  return error;
}
