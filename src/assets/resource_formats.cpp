/*
 * Turns a whole resource file into views that are checked for bounds and alignment.
 * resource_payload strips the 256-byte envelope and refuses a payload shorter than its kind's
 * header. The header views then read that header in place at the payload's start, and the
 * compressed-bytes calls cut out the LZ4 frame that follows it. Shortness comes back as an Error,
 * while a range or alignment breach found by checked_record_start stops the program. A caller
 * takes a payload from a reader first, and only that payload's aligned start lets the later views
 * pass their alignment checks.
 */
#include "assets/resource_formats.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/fatal.hpp"

namespace {

// The first byte of a resource file; every in-place view relies on it.
constexpr size_t kFileAlignment = 8;

// Tests the real address, not an offset, so the result depends on where the buffer itself was
// placed.
bool aligned(const void* pointer, size_t alignment) {
  return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

}  // namespace

// Maps the stored index_format field: 0, 1 and 2 are the only numbers accepted, and any other
// value reaches the fatal call below.
IndexFormat index_format_from_u32(uint32_t value) {
  switch (value) {
    case 0: return IndexFormat::U8;
    case 1: return IndexFormat::U16;
    case 2: return IndexFormat::U32;
  }
  fatal("Invalid index fomrat");
}

// Byte width of one index, e.g. 100 U16 indices take 200 bytes. The fatal call is reached only for
// an enum holding a value outside its three named members.
uint32_t index_size(IndexFormat format) {
  switch (format) {
    case IndexFormat::U8: return 1;
    case IndexFormat::U16: return 2;
    case IndexFormat::U32: return 4;
  }
  fatal("Invalid index fomrat");
}

const uint8_t* checked_record_start(ByteSpan bytes, uint64_t offset, uint64_t size, size_t alignment,
                                    const char* what) {
  char message[200];
  // Compares size against what is left after offset instead of adding the two, so a huge offset
  // plus size cannot wrap past the check. An offset equal to the byte count with size 0 passes and
  // yields the end pointer.
  if (offset > bytes.size() || size > bytes.size() - offset) {
    std::snprintf(message, sizeof message, "%s out of bounds: %llu bytes at offset %llu, only %zu available", what,
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(offset), bytes.size());
    fatal(message);
  }
  const uint8_t* start = bytes.data() + offset;
  // Checked on the address, so an aligned offset inside a misaligned buffer still fails.
  if (!aligned(start, alignment)) {
    std::snprintf(message, sizeof message, "%s misaligned: offset %llu is not %zu-byte aligned", what,
                  static_cast<unsigned long long>(offset), alignment);
    fatal(message);
  }
  return start;
}

Result<ByteSpan> resource_payload(ByteSpan file, size_t kind_header_size, const char* kind_message) {
  // A file shorter than the header is an ordinary error the caller may report, unlike the
  // alignment breach below.
  if (file.size() < kResourceHeaderSize) return Error("Insufficient data for resource header");
  // Because the header is 256 bytes, an 8-aligned file also puts the payload at an 8-aligned
  // address, which every later in-place view counts on.
  if (!aligned(file.data(), kFileAlignment)) fatal("resource file buffer is not 8-byte aligned");
  // The file is at least a header long here, so envelope_payload returns a value and the
  // dereference holds.
  const ByteSpan payload = *envelope_payload(file);
  // An empty payload is refused even when kind_header_size is 0.
  if (payload.empty() || payload.size() < kind_header_size) return Error(kind_message);
  return payload;
}

Result<ByteSpan> mesh_payload(ByteSpan file) {
  return resource_payload(file, sizeof(MeshHeader), "Insufficient data for mesh header");
}

Result<ByteSpan> texture_payload(ByteSpan file) {
  return resource_payload(file, sizeof(TextureHeader), "Insufficient data for texture header");
}

Result<ByteSpan> material_payload(ByteSpan file) {
  return resource_payload(file, sizeof(MaterialInfo), "Insufficient data for material info");
}

const MeshHeader& mesh_header(ByteSpan payload) { return view_record<MeshHeader>(payload, "mesh header"); }

const TextureHeader& texture_header(ByteSpan payload) {
  return view_record<TextureHeader>(payload, "texture header");
}

const MaterialInfo& material_info(ByteSpan payload) {
  return view_record<MaterialInfo>(payload, "material info");
}

// The frame starts right after the 60-byte header and needs only byte alignment. E.g. a 100-byte
// payload with compressed_size 40 gives [60, 100), while 41 stops the program.
ByteSpan mesh_compressed_bytes(ByteSpan payload) {
  const MeshHeader& header = mesh_header(payload);
  return ByteSpan(checked_record_start(payload, sizeof header, header.compressed_size, 1, "mesh compressed range"),
                  header.compressed_size);
}

ByteSpan texture_compressed_bytes(ByteSpan payload) {
  const TextureHeader& header = texture_header(payload);
  return ByteSpan(checked_record_start(payload, sizeof header, header.compressed_size, 1, "texture compressed range"),
                  header.compressed_size);
}
