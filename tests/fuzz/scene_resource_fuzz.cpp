// The scene reader as the frame and the animation step use it: every section
// view, then the records they point at, with the range checks those users make.
#include <cstdio>

#include "assets/scene_resource.hpp"
#include "common/fatal.hpp"
#include "fuzz_stop.hpp"

namespace {

// The users of the views stop the program on a range that leaves its section.
void check_range(uint64_t first, uint64_t count, size_t length, const char* what) {
  if (first + count > length) {
    char message[160];
    std::snprintf(message, sizeof message, "%s range ends at %llu beyond %zu", what,
                  static_cast<unsigned long long>(first + count), length);
    fatal(message);
  }
}

void walk(ByteSpan payload) {
  const auto nodes = scene_nodes(payload);
  const auto ranges = scene_ranges(payload);
  const auto index_list = scene_index_list(payload);
  const auto animations = scene_animations(payload);
  const auto channels = scene_channels(payload);
  const auto times = scene_key_times(payload);
  const auto values = scene_key_values(payload);
  volatile uint64_t sink = touch(nodes.data(), nodes.size()) + touch(animations.data(), animations.size());

  for (const RangeRecord& range : ranges) {
    check_range(range.first, range.count, index_list.size(), "instance");
    for (uint32_t i = 0; i < range.count; ++i) {
      const uint32_t node = index_list[range.first + i];
      if (node < nodes.size()) sink = sink + nodes[node].name_hash;
    }
  }
  for (const AnimationRecord& animation : animations) {
    check_range(animation.first_channel, animation.channel_count, channels.size(), "channel");
    for (uint32_t c = 0; c < animation.channel_count; ++c) {
      const ChannelRecord& channel = channels[animation.first_channel + c];
      const uint64_t width = channel_value_width(channel.property);
      check_range(channel.first_key_time, channel.key_count, times.size(), "key time");
      check_range(channel.first_key_value, width * channel.key_count, values.size(), "key value");
      sink = sink + touch(times.data() + channel.first_key_time, channel.key_count) +
             touch(values.data() + channel.first_key_value, width * channel.key_count);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file = file_bytes(data, size);
  until_stop([&] {
    const Result<ByteSpan> payload = scene_payload(file);
    if (payload.ok()) walk(*payload);
  });
  return 0;
}
