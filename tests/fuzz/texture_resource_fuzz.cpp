// The texture reader as the loader uses it: payload, header, the mip entries
// below mip_count (at most 14), and unpacking the LZ4 frame.
#include <algorithm>

#include "assets/lz4_unpack.hpp"
#include "assets/resource_formats.hpp"
#include "fuzz_stop.hpp"

namespace {

constexpr uint32_t kMaxDestination = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file = file_bytes(data, size);
  until_stop([&] {
    const Result<ByteSpan> payload = texture_payload(file);
    if (!payload.ok()) return;
    const TextureHeader& header = texture_header(*payload);
    volatile uint64_t sink = header.width + header.height + header.format;
    for (uint32_t m = 0; m < std::min(header.mip_count, kMaxMipLevels); ++m) sink = sink + header.mips[m].offset;
    std::vector<uint8_t> destination(std::min(header.unpacked_size, kMaxDestination));
    (void)unpack_lz4_payload<TextureHeader>(*payload, destination);
  });
  return 0;
}
