// Writes a synthesised music track: make_track OUTPUT SECONDS RATE CHANNELS [vbr|vbr-no-xing],
// as ogg, mp3 or wav after OUTPUT's extension; an mp3 is 128 kb/s unless told otherwise.
#include "track_encode.hpp"
#include "track_synth.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  // The mode is read only when there are six arguments.
  const std::string mode = argc == 6 ? argv[5] : "";
  // A sixth argument other than the two named modes is a usage error.
  if ((argc != 5 && argc != 6) || (argc == 6 && mode != "vbr" && mode != "vbr-no-xing")) {
    std::fprintf(stderr,
                 "usage: make_track OUTPUT.ogg|OUTPUT.mp3|OUTPUT.wav SECONDS RATE CHANNELS [vbr|vbr-no-xing]\n");
    return 1;
  }
  const std::string output = argv[1];
  // Text that does not parse reads as 0, which the range check then rejects.
  const double seconds = std::strtod(argv[2], nullptr);
  const long rate = std::strtol(argv[3], nullptr, 10);
  const long channels = std::strtol(argv[4], nullptr, 10);
  // Written as !(seconds > 0) so that NaN fails too.
  if (!(seconds > 0) || seconds > 3600 || rate < 8000 || rate > 192000 || channels < 1 || channels > 8) {
    std::fprintf(stderr, "make_track: length, rate or channel count out of range\n");
    return 1;
  }
  const auto samples = synthesise_track(seconds, static_cast<uint32_t>(rate), static_cast<uint32_t>(channels));
  std::string error;
  if (output.ends_with(".ogg")) {
    error = write_ogg(output, samples, static_cast<uint32_t>(rate), static_cast<uint32_t>(channels));
  } else if (output.ends_with(".mp3")) {
    // The mode applies only to mp3; with no mode the bitrate is Constant.
    const Mp3Bitrate bitrate = mode == "vbr"           ? Mp3Bitrate::Variable
                               : mode == "vbr-no-xing" ? Mp3Bitrate::VariableNoXing
                                                       : Mp3Bitrate::Constant;
    error = write_mp3(output, samples, static_cast<uint32_t>(rate), static_cast<uint32_t>(channels), bitrate);
  } else if (output.ends_with(".wav")) {
    error = write_wav(output, samples, static_cast<uint32_t>(rate), static_cast<uint32_t>(channels));
  } else {
    error = "the output must end in .ogg, .mp3 or .wav";
  }
  // Each writer reports failure as non-empty text.
  if (!error.empty()) {
    std::fprintf(stderr, "make_track: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
