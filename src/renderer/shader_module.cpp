#include "renderer/shader_module.hpp"

#include "assets/resource_store.hpp"
#include "common/fatal.hpp"
#include "renderer/vk_check.hpp"

#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

static_assert(std::endian::native == std::endian::little, "SPIR-V resources are stored little-endian");

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr size_t kSpirvHeaderWords = 5;
// The renderer creates Vulkan 1.3 devices only, and those take SPIR-V 1.0 to 1.6.
constexpr uint32_t kNewestSpirvMinor = 6;

std::string hex(uint32_t word) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

// Valid SPIR-V is the application's duty: a driver given a wrong or cut module
// may crash inside vkCreateShaderModule rather than return a result code.
std::optional<std::string> spirv_fault(std::span<const uint32_t> words) {
  if (words.size() < kSpirvHeaderWords) {
    return "holds " + std::to_string(words.size()) + " words, fewer than a SPIR-V header";
  }
  if (words[0] != kSpirvMagic) return "is not SPIR-V: it starts with " + hex(words[0]) + ", not " + hex(kSpirvMagic);
  const uint32_t version = words[1];
  const uint32_t major = version >> 16, minor = version >> 8 & 0xFF;
  if ((version & 0xFF0000FF) != 0 || major != 1 || minor > kNewestSpirvMinor) {
    return "is SPIR-V of version " + hex(version) + ", which the device does not take (1.0 to 1.6)";
  }
  if (words.size() == kSpirvHeaderWords) return "holds a SPIR-V header and no instructions";
  for (size_t at = kSpirvHeaderWords; at < words.size(); at += words[at] >> 16) {
    const uint32_t count = words[at] >> 16;
    if (count == 0 || count > words.size() - at) {
      return "is cut short or damaged: the instruction at word " + std::to_string(at) + " claims " +
             std::to_string(count) + " words, " + std::to_string(words.size() - at) + " are left";
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<uint32_t> load_spirv_resource(std::string_view key) {
  const ResourceBytes bytes = fetch_resource(key);
  // A module needs at least one word: Vulkan gives no result code for empty code.
  if (bytes.empty()) fatal("shader resource \"" + std::string(key) + "\" is empty");
  if (bytes.size() % 4 != 0) {
    fatal("shader resource \"" + std::string(key) + "\" holds " + std::to_string(bytes.size()) +
          " bytes, not a whole number of 32-bit SPIR-V words");
  }
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  if (std::optional<std::string> fault = spirv_fault(words)) {
    fatal("shader resource \"" + std::string(key) + "\" " + *fault);
  }
  return words;
}

Result<VkShaderModule> build_shader_module(const DeviceFunctions& device, std::span<const uint32_t> words) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  info.codeSize = words.size() * sizeof(uint32_t);
  info.pCode = words.data();
  VkShaderModule module = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreateShaderModule(device.handle, &info, nullptr, &module));
  return module;
}

Result<VkShaderModule> load_shader_module(const DeviceFunctions& device, std::string_view key,
                                          const DebugNames& debug_names) {
  const std::vector<uint32_t> words = load_spirv_resource(key);
  Result<VkShaderModule> module = build_shader_module(device, words);
  if (module) set_debug_name(debug_names, *module, std::string(key));
  return module;
}
