#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/material_info.hpp"
#include "assets/resource_envelope.hpp"
#include "common/result.hpp"

// Model resources are little-endian, carry no magic number or version, and are
// read in place: a file is a 256-byte ResourceHeader (assets/resource_envelope.hpp)
// followed by the payload, and each payload starts with the header of its kind.

// Model resources carry no version of their own: this one seeds every model's
// source stamp (see import_gltf), so parts baked for another layout are
// refused as baked by another version instead of misread. Bump it whenever a
// payload's layout changes (1: tangents without their sign; 2: with it).
constexpr uint64_t kBakedLayoutVersion = 2;

struct MeshHeader {
  uint32_t flags;         // bits 0-3: attribute_flags (MESH_HAS_* of shaders/mesh_data.h)
  uint32_t vertex_count;  // informational; the loader counts from the conversion
  uint32_t index_count;   // informational, likewise
  uint32_t index_format;  // IndexFormat
  uint32_t unused16;
  uint32_t index_offset;  // bytes into the unpacked data, 4-aligned
  uint32_t unused24;
  uint32_t unused28;
  uint32_t meshlet_count;
  uint32_t meshlet_aux_count;
  uint32_t unused40;
  uint32_t meshlet_offset;  // bytes into the unpacked data, 16-aligned
  uint32_t unused48;
  uint32_t compressed_size;  // LZ4 frame bytes following the header
  uint32_t unpacked_size;
};
static_assert(sizeof(MeshHeader) == 60);
static_assert(offsetof(MeshHeader, index_format) == 12);
static_assert(offsetof(MeshHeader, index_offset) == 20);
static_assert(offsetof(MeshHeader, meshlet_count) == 32);
static_assert(offsetof(MeshHeader, meshlet_offset) == 44);
static_assert(offsetof(MeshHeader, compressed_size) == 52);

inline uint32_t attribute_flags(const MeshHeader& header) { return header.flags & 0xFu; }

constexpr uint32_t kMaxMipLevels = 14;

struct MipEntry {
  uint32_t offset;  // bytes into the unpacked texel data
  uint32_t size;    // informational: the level's byte count
};

struct TextureHeader {
  uint32_t width;
  uint32_t height;
  uint32_t format;  // a VkFormat
  uint32_t mip_count;
  MipEntry mips[kMaxMipLevels];
  uint32_t compressed_size;
  uint32_t unpacked_size;
};
static_assert(sizeof(TextureHeader) == 136);
static_assert(offsetof(TextureHeader, mips) == 16);
static_assert(offsetof(TextureHeader, compressed_size) == 128);

// MaterialInfo and MaterialSlot (72 and 24 bytes) are shared with the glTF
// conversion, see assets/material_info.hpp.

enum class IndexFormat : uint8_t { U8 = 0, U16 = 1, U32 = 2 };

// Stops the program with "Invalid index fomrat" for a value other than 0, 1 or 2.
IndexFormat index_format_from_u32(uint32_t value);
uint32_t index_size(IndexFormat format);

// Payload readers: the bytes [256, 256 + n) of a whole resource file, n being
// payload_size cut to the file. Too-short files and payloads are errors
// ("Insufficient data for resource header" / "... for mesh header" and so on);
// a file buffer that is not 8-byte aligned stops the program.
Result<ByteSpan> mesh_payload(ByteSpan file);
Result<ByteSpan> texture_payload(ByteSpan file);
Result<ByteSpan> material_payload(ByteSpan file);

// Header views over a payload a reader returned, read in place. A payload
// that is too short or misaligned stops the program.
const MeshHeader& mesh_header(ByteSpan payload);
const TextureHeader& texture_header(ByteSpan payload);
const MaterialInfo& material_info(ByteSpan payload);

// The LZ4 frame after the kind header: [header size, header size + compressed_size).
// Stops the program when that range leaves the payload.
ByteSpan mesh_compressed_bytes(ByteSpan payload);
ByteSpan texture_compressed_bytes(ByteSpan payload);

// The envelope step shared by every kind's reader, with the kind's message.
Result<ByteSpan> resource_payload(ByteSpan file, size_t kind_header_size, const char* kind_message);

// The start of [offset, offset + size) inside `bytes`, for viewing records in
// place. A range that leaves the bytes or a start that is not a multiple of
// `alignment` stops the program with a message naming `what`.
const uint8_t* checked_record_start(ByteSpan bytes, uint64_t offset, uint64_t size, size_t alignment,
                                    const char* what);

template <class T>
const T& view_record(ByteSpan bytes, const char* what) {
  return *reinterpret_cast<const T*>(checked_record_start(bytes, 0, sizeof(T), alignof(T), what));
}
