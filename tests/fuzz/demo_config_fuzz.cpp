// The demo description on an arbitrary text, read as the program reads
// demo.toml at start: UTF-8 text, then parse_config (whose own key scanner
// runs before the TOML reader), then the fade channel.
#include <string_view>

#include "common/utf8.hpp"
#include "fuzz_stop.hpp"
#include "timeline/config.hpp"
#include "timeline/spline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The program refuses anything else before parsing.
  if (!is_valid_utf8(text)) return 0;
  until_stop([&] {
    Result<Config> config = parse_config(text);
    if (!config.ok()) {
      if (config.error().message.size() > 4096) __builtin_trap();  // error texts quote little of the file
      return;
    }
    (void)build_channel_spline(*config, "camera_fade", KeyInterpolation::Linear);
  });
  return 0;
}
