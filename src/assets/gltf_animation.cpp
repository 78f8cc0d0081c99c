/*
 * Turns each glTF animation into an AnimationClip of node translation, rotation and scale
 * channels. convert_animations walks animations and channels in order and maps the target path and
 * interpolation name to constants. It reads key times through read_accessor and float_components,
 * and key values through key_values and key_components. key_components turns normalized integer
 * components into floats. A single bad interpolation name or accessor fails the whole conversion.
 */
#include "assets/gltf_animation.hpp"

#include <tiny_gltf.h>

#include <algorithm>
#include <string>

#include "assets/gltf_accessor.hpp"

namespace {

// Normalized integers become floats: unsigned ones divide by their maximum, so 255 gives 1.0.
// Signed ones are clamped at -1, so byte -128 gives -128/127 ≈ -1.008, then -1.0.
std::vector<float> key_components(const AccessorElements& elements) {
  std::vector<float> out(elements.count * elements.components);
  for (size_t i = 0; i < out.size(); ++i) {
    switch (elements.component_type) {
      case TINYGLTF_COMPONENT_TYPE_BYTE: out[i] = std::max(elements.component<int8_t>(i) / 127.0f, -1.0f); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = elements.component<uint8_t>(i) / 255.0f; break;
      case TINYGLTF_COMPONENT_TYPE_SHORT: out[i] = std::max(elements.component<int16_t>(i) / 32767.0f, -1.0f); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: out[i] = elements.component<uint16_t>(i) / 65535.0f; break;
      // FLOAT, the only remaining type read_accessor lets through, is copied as is.
      default: out[i] = elements.component<float>(i); break;
    }
  }
  return out;
}

// Rotations are VEC4 quaternions and may use normalized integer components. Translations and
// scales must be VEC3 floats.
Result<std::vector<float>> key_values(const tinygltf::Model& document, int accessor, uint32_t property) {
  auto elements = property == kChannelRotation
                      ? read_accessor(document, accessor, TINYGLTF_TYPE_VEC4,
                                      {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT})
                      : read_accessor(document, accessor, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT});
  if (!elements.ok()) return elements.error();
  // An accessor with no data yields no key values rather than an error.
  if (!*elements) return std::vector<float>();
  return key_components(**elements);
}

}  // namespace

Result<std::vector<AnimationClip>> convert_animations(const tinygltf::Model& document) {
  std::vector<AnimationClip> clips;
  for (size_t a = 0; a < document.animations.size(); ++a) {
    const tinygltf::Animation& animation = document.animations[a];
    AnimationClip clip;
    // An unnamed animation leaves the clip's default name.
    if (!animation.name.empty()) clip.name = animation.name;
    for (size_t c = 0; c < animation.channels.size(); ++c) {
      const tinygltf::AnimationChannel& source = animation.channels[c];
      std::string name = "animation " + std::to_string(a) + " channel " + std::to_string(c);
      AnimationChannel channel;
      if (source.target_path == "translation") channel.property = kChannelTranslation;
      else if (source.target_path == "rotation") channel.property = kChannelRotation;
      else if (source.target_path == "scale") channel.property = kChannelScale;
      else continue;  // morph weights, or a path of an extension such as "pointer"
      // A channel with no target node is left out instead of failing.
      if (source.target_node < 0) continue;
      channel.node = static_cast<uint32_t>(source.target_node);

      // Channel and sampler references were checked at import.
      const tinygltf::AnimationSampler& sampler = animation.samplers[source.sampler];
      if (sampler.interpolation == "STEP") channel.interpolation = kInterpolationStep;
      else if (sampler.interpolation == "LINEAR" || sampler.interpolation.empty()) channel.interpolation = kInterpolationLinear;
      else if (sampler.interpolation == "CUBICSPLINE") channel.interpolation = kInterpolationCubicSpline;
      else return Error(name + " has the unknown interpolation \"" + sampler.interpolation + "\"");

      auto times = read_accessor(document, sampler.input, TINYGLTF_TYPE_SCALAR, {TINYGLTF_COMPONENT_TYPE_FLOAT});
      if (!times.ok()) return Error(name + ": key times", std::move(times).error());
      // With no time data, key_times stays at its default.
      if (*times) channel.key_times = float_components(**times);
      auto values = key_values(document, sampler.output, channel.property);
      if (!values.ok()) return Error(name + ": key values", std::move(values).error());
      channel.key_values = std::move(*values);
      clip.channels.push_back(std::move(channel));
    }
    // A clip is kept even when all its channels were skipped.
    clips.push_back(std::move(clip));
  }
  return clips;
}
