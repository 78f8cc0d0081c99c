/*
 * Turns pre-compiled SPIR-V resources into Vulkan shader modules. load_spirv_resource fetches a
 * resource, checks its seal, copies its payload into 32-bit words and validates them for the
 * stage, stopping the program on any fault. build_shader_module wraps words in a module and
 * returns any Vulkan failure as an error. load_shader_module chains the two and names the module
 * after its key.
 */
#include "renderer/shader_module.hpp"

#include "assets/resource_envelope.hpp"
#include "assets/resource_store.hpp"
#include "common/fatal.hpp"
#include "renderer/vk_check.hpp"

#include <bit>
#include <cstring>
#include <optional>
#include <string>

// The bytes are copied straight into words, which reads them correctly only on a little-endian
// host.
static_assert(std::endian::native == std::endian::little, "SPIR-V resources are stored little-endian");

std::vector<uint32_t> load_spirv_resource(std::string_view key, ShaderStage stage) {
  const ResourceBytes bytes = fetch_resource(key);
  // Resource faults stop the program here instead of returning an error.
  if (Result<void> sealed = check_resource_seal(bytes, key, 0); !sealed) fatal(sealed.error().chain());
  const ByteSpan payload = *envelope_payload(bytes);
  // A module needs at least one word: Vulkan gives no result code for empty code.
  if (payload.empty()) fatal("shader resource \"" + std::string(key) + "\" is empty");
  if (payload.size() % 4 != 0) {
    fatal("shader resource \"" + std::string(key) + "\" holds " + std::to_string(payload.size()) +
          " bytes, not a whole number of 32-bit SPIR-V words");
  }
  // The bytes are copied into a vector of words rather than reinterpreted in place, so the words
  // are aligned whatever the payload's alignment. Example: a 1024-byte payload gives 256 words.
  std::vector<uint32_t> words(payload.size() / 4);
  std::memcpy(words.data(), payload.data(), payload.size());
  // spirv_fault returns a description of the first problem it finds, or nothing when the words
  // pass its checks.
  if (std::optional<std::string> fault = spirv_fault(words, stage)) {
    fatal("shader resource \"" + std::string(key) + "\" " + *fault);
  }
  return words;
}

Result<VkShaderModule> build_shader_module(const DeviceFunctions& device, std::span<const uint32_t> words) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // Vulkan takes the code size in bytes, so 256 words give a codeSize of 1024.
  info.codeSize = words.size() * sizeof(uint32_t);
  info.pCode = words.data();
  VkShaderModule module = VK_NULL_HANDLE;
  VK_CHECK(device.vkCreateShaderModule(device.handle, &info, nullptr, &module));
  return module;
}

Result<VkShaderModule> load_shader_module(const DeviceFunctions& device, std::string_view key, ShaderStage stage,
                                          const DebugNames& debug_names) {
  const std::vector<uint32_t> words = load_spirv_resource(key, stage);
  Result<VkShaderModule> module = build_shader_module(device, words);
  // The module is named only when it was created.
  if (module) set_debug_name(debug_names, *module, std::string(key));
  return module;
}
