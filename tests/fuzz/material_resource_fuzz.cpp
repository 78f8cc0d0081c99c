// The material reader as the loader uses it: payload and the three slots.
#include "assets/resource_formats.hpp"
#include "fuzz_stop.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file = file_bytes(data, size);
  until_stop([&] {
    const Result<ByteSpan> payload = material_payload(file);
    if (!payload.ok()) return;
    const MaterialInfo& material = material_info(*payload);
    volatile uint64_t sink = 0;
    for (const MaterialSlot& slot : material.slots) sink = sink + slot.kind + slot.value;
  });
  return 0;
}
