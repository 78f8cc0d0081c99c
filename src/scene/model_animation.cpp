/*
 * Turns the animation section of a scene payload into ModelAnimation values. Each animation record
 * names a run of channel records, and each channel names runs of key times and key values; every
 * run is checked against its section before it is read, then turned into Linear spline keys. A
 * channel's spline goes into the translation, rotation or scale list by its property, and a
 * binding records the node, that list position and the property so that playback can find the
 * spline again. animations_from_scene first unwraps the resource file and gives no list when the
 * payload cannot be read.
 */
#include "scene/model_animation.hpp"

#include "assets/scene_resource.hpp"
#include "common/fatal.hpp"

#include <algorithm>
#include <string>

namespace {

// [first, first + count) must lie within a section of `length` records.
template <class T>
std::span<const T> checked_range(std::span<const T> section, uint64_t first, uint64_t count, const char* what) {
  const uint64_t end = first + count;
  if (end > section.size()) {
    fatal(std::string("The scene's ") + what + " range ends at " + std::to_string(end) + ", past the " +
          std::to_string(section.size()) + " entries of its section");
  }
  // subspan is reached only after the end check, so it never sees a range past the section.
  return section.subspan(first, count);
}

template <class T, size_t N>
std::vector<BasicSplineKey<T>> keys_of(std::span<const float> times, std::span<const float> values) {
  // Extra times or a partial value group are dropped, e.g. 5 times and 13 values with N 3 give
  // 13/3 = 4 keys.
  const size_t count = std::min(times.size(), values.size() / N);
  std::vector<BasicSplineKey<T>> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const float* v = values.data() + N * i;
    BasicSplineKey<T> key;
    key.time = times[i];
    // Fields are set by name because glm::quat's constructor takes w first, while the stored order
    // is x, y, z, w.
    if constexpr (N == 4) {
      key.value.x = v[0];
      key.value.y = v[1];
      key.value.z = v[2];
      key.value.w = v[3];
    } else {
      key.value = T(v[0], v[1], v[2]);
    }
    // All keys are Linear, so packs() accepts the resulting splines unless a key time is NaN.
    key.interpolation = BasicKeyInterpolation<T>::Linear;
    keys.push_back(key);
  }
  return keys;
}

}  // namespace

std::vector<Vec3SplineKey> animation_keys_vec3(std::span<const float> times, std::span<const float> values) {
  return keys_of<glm::vec3, 3>(times, values);
}

std::vector<QuatSplineKey> animation_keys_quat(std::span<const float> times, std::span<const float> values) {
  return keys_of<glm::quat, 4>(times, values);
}

std::vector<ModelAnimation> build_model_animations(ByteSpan payload) {
  const std::span<const AnimationRecord> records = scene_animations(payload);
  const std::span<const ChannelRecord> channels = scene_channels(payload);
  const std::span<const float> key_times = scene_key_times(payload);
  const std::span<const float> key_values = scene_key_values(payload);

  std::vector<ModelAnimation> animations;
  animations.reserve(records.size());
  for (const AnimationRecord& record : records) {
    ModelAnimation animation;
    for (const ChannelRecord& channel :
         checked_range(channels, record.first_channel, record.channel_count, "channel")) {
      const uint32_t width = channel_value_width(channel.property);
      const auto times = checked_range(key_times, channel.first_key_time, channel.key_count, "key time");
      const auto values =
          checked_range(key_values, channel.first_key_value, uint64_t{width} * channel.key_count, "key value");
      // The spline index counts only within this animation's list for the channel's property.
      uint32_t index = 0;
      if (channel.property == kChannelRotation) {
        index = static_cast<uint32_t>(animation.rotations.size());
        animation.rotations.push_back(spline_from_keys(animation_keys_quat(times, values)));
      } else if (channel.property == kChannelScale) {
        index = static_cast<uint32_t>(animation.scales.size());
        animation.scales.push_back(spline_from_keys(animation_keys_vec3(times, values)));
      } else {
        index = static_cast<uint32_t>(animation.translations.size());
        animation.translations.push_back(spline_from_keys(animation_keys_vec3(times, values)));
      }
      animation.bindings.push_back({channel.node, index, channel.property});
    }
    animations.push_back(std::move(animation));
  }
  return animations;
}

std::optional<std::vector<ModelAnimation>> animations_from_scene(ByteSpan scene_file) {
  const Result<ByteSpan> payload = scene_payload(scene_file);
  if (!payload) return std::nullopt;
  return build_model_animations(*payload);
}
