// The shader program check as the renderer runs it on a resource's payload,
// for every stage: the words of the input, whatever they hold.
#include <cstring>
#include <vector>

#include "assets/spirv_module.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  volatile size_t sink = 0;
  for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment, ShaderStage::Compute, ShaderStage::Mesh}) {
    const std::optional<std::string> fault = spirv_fault(words, stage);
    sink = sink + (fault ? fault->size() : 0);
  }
  return 0;
}
