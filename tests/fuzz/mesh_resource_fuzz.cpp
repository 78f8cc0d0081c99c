// The mesh reader as the loader uses it: payload, header, index format, and
// unpacking the LZ4 frame into a buffer of the stated size.
#include <algorithm>

#include "assets/lz4_unpack.hpp"
#include "assets/resource_formats.hpp"
#include "fuzz_stop.hpp"

namespace {

// Larger stated sizes unpack into this much, which tests the overflow path.
constexpr uint32_t kMaxDestination = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file = file_bytes(data, size);
  until_stop([&] {
    const Result<ByteSpan> payload = mesh_payload(file);
    if (!payload.ok()) return;
    const MeshHeader& header = mesh_header(*payload);
    volatile uint32_t sink = attribute_flags(header) + header.index_offset + header.meshlet_offset;
    sink = sink + index_size(index_format_from_u32(header.index_format));
    std::vector<uint8_t> destination(std::min(header.unpacked_size, kMaxDestination));
    (void)unpack_lz4_payload<MeshHeader>(*payload, destination);
  });
  return 0;
}
