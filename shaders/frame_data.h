// Per-frame data the host writes into its frame slot of the constant buffer
// and the words it pushes, shared by the C++ writer and the GLSL readers.
// Little-endian and packed; every matrix is 16 floats, column 0 first.
//
// Several FrameConstants members sit at offsets of 8 mod 16 and scalar block
// layout is not enabled, so matrices are float[16] and the 2-vectors float[2]
// or uint32_t[2]: their std430 alignment is 4, which keeps the offsets packed.
// 64-bit addresses are two 32-bit words (low first) for the same reason, and
// so the structs have the same size in C++ and GLSL.
//
// Frame slot s starts at the constant buffer's address + s x FRAME_SLOT_SIZE:
//   0                        FrameConstants
//   408                      GpuMaterial x material count
//   408 + 16 x count         draw data:
//     indexed path           InstanceTransform x instances of a draw record
//     mesh-shader path       MeshletDrawHeader, then InstanceTransform x instances
// Each block holds the instances that keep the winding first, then those whose
// world matrix mirrors it; a draw takes a run of it from first_instance on.
// A draw's data offset is a multiple of 8, so references use 8-byte alignment.
#ifndef TESSARY_FRAME_DATA_H
#define TESSARY_FRAME_DATA_H

#define FRAME_SLOT_SIZE 0x800000u
#define FRAME_CONSTANTS_SIZE 408u

// Specialization constant ids given to every shader stage.
#define SPEC_CONSTANT_DATA_ADDRESS_LOW 0
#define SPEC_CONSTANT_DATA_ADDRESS_HIGH 1
#define SPEC_FRAME_SLOT_SIZE 2

// GpuMaterial.flags: bit k set when slot k holds a packed RGBA8 colour rather
// than a texture element (image index + 1; element 0 is the font atlas).
#define MATERIAL_BASE_COLOR_IS_COLOR 1u
#define MATERIAL_METALLIC_ROUGHNESS_IS_COLOR 2u
#define MATERIAL_NORMAL_IS_COLOR 4u
#define MATERIAL_SLOT_BASE_COLOR 0
#define MATERIAL_SLOT_METALLIC_ROUGHNESS 1
#define MATERIAL_SLOT_NORMAL 2

// Push words: data offset / 4 in bits 0-23 and the frame slot in bits 24-31;
// attribute flags in bits 0-7 and the material index in bits 8-19.
#define DATA_OFFSET_MASK 0xFFFFFFu
#define FRAME_SLOT_SHIFT 24u
#define ATTRIBUTE_FLAGS_MASK 0xFFu
#define MATERIAL_SHIFT 8u
#define MATERIAL_MASK 0xFFFu
#define MATERIAL_LIMIT 4096u

// Sampler elements of set 1 binding 0.
#define SAMPLER_NEAREST_REPEAT 0
#define SAMPLER_NEAREST_CLAMP 1
#define SAMPLER_LINEAR_REPEAT 2
#define SAMPLER_LINEAR_CLAMP 3

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#extension GL_EXT_shader_explicit_arithmetic_types_int32 : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
#extension GL_EXT_buffer_reference : require
#endif

struct GpuMaterial {
  uint32_t flags;
  uint32_t slot_values[3];
};

struct FrameConstants {
  float elapsed_time;
  float fade;
  float extent_f[2];
  uint32_t extent_u[2];
  float projection[16];
  float inverse_projection[16];
  float view[16];
  float inverse_view[16];
  float view_projection[16];
  float inverse_view_projection[16];
};

struct InstanceTransform {
  float model_view_projection[16];
  float world[16];
};

// Pushed at offset 0 of the shared push-constant range for every draw.
struct DrawPushConstants {
  uint32_t data_offset_and_slot;
  uint32_t vertex_count;
  // Indexed path: the mesh buffer; mesh-shader path: its meshlet data.
  uint32_t address[2];
  uint32_t flags_and_material;
  // The draw's first instance in its block; on the mesh-shader path also its
  // first meshlet, since one primitive may take several dispatches.
  uint32_t first_instance;
  uint32_t first_meshlet;
};

struct MeshletDrawHeader {
  uint32_t meshlet_words;
  uint32_t aux_words;
  // The mesh buffer itself, for the vertex streams.
  uint32_t buffer_address[2];
};

// The overlay's draw: ImDrawVert records (pos, uv: 2 floats each; colour RGBA8)
// read from vertex_address, positions mapped to clip space by scale and translate.
struct OverlayPushConstants {
  uint32_t vertex_address[2];
  float scale[2];
  float translate[2];
  uint32_t texture_index;
};

#ifdef __cplusplus

static_assert(sizeof(GpuMaterial) == 16);
static_assert(offsetof(GpuMaterial, slot_values) == 4);

static_assert(sizeof(FrameConstants) == FRAME_CONSTANTS_SIZE);
static_assert(offsetof(FrameConstants, fade) == 4);
static_assert(offsetof(FrameConstants, extent_f) == 8);
static_assert(offsetof(FrameConstants, extent_u) == 16);
static_assert(offsetof(FrameConstants, projection) == 24);
static_assert(offsetof(FrameConstants, inverse_projection) == 88);
static_assert(offsetof(FrameConstants, view) == 152);
static_assert(offsetof(FrameConstants, inverse_view) == 216);
static_assert(offsetof(FrameConstants, view_projection) == 280);
static_assert(offsetof(FrameConstants, inverse_view_projection) == 344);

static_assert(sizeof(InstanceTransform) == 128);
static_assert(offsetof(InstanceTransform, world) == 64);

static_assert(sizeof(DrawPushConstants) == 28);
static_assert(offsetof(DrawPushConstants, vertex_count) == 4);
static_assert(offsetof(DrawPushConstants, address) == 8);
static_assert(offsetof(DrawPushConstants, flags_and_material) == 16);
static_assert(offsetof(DrawPushConstants, first_instance) == 20);
static_assert(offsetof(DrawPushConstants, first_meshlet) == 24);

static_assert(sizeof(MeshletDrawHeader) == 16);
static_assert(offsetof(MeshletDrawHeader, aux_words) == 4);
static_assert(offsetof(MeshletDrawHeader, buffer_address) == 8);

static_assert(sizeof(OverlayPushConstants) == 28);

// ((byte_offset / 4) AND 0xFFFFFF) OR (frame_slot << 24)
constexpr uint32_t pack_data_offset_and_slot(uint32_t byte_offset, uint32_t frame_slot) {
  return ((byte_offset / 4) & DATA_OFFSET_MASK) | (frame_slot << FRAME_SLOT_SHIFT);
}

// The caller checks material < MATERIAL_LIMIT first.
constexpr uint32_t pack_flags_and_material(uint32_t attribute_flags, uint32_t material) {
  return (attribute_flags & ATTRIBUTE_FLAGS_MASK) | ((material & MATERIAL_MASK) << MATERIAL_SHIFT);
}

constexpr void store_address(uint32_t (&words)[2], uint64_t address) {
  words[0] = static_cast<uint32_t>(address);
  words[1] = static_cast<uint32_t>(address >> 32);
}

#else

layout(constant_id = SPEC_CONSTANT_DATA_ADDRESS_LOW) const uint constant_data_address_low = 0u;
layout(constant_id = SPEC_CONSTANT_DATA_ADDRESS_HIGH) const uint constant_data_address_high = 0u;
layout(constant_id = SPEC_FRAME_SLOT_SIZE) const uint frame_slot_size = FRAME_SLOT_SIZE;

layout(buffer_reference, std430, buffer_reference_align = 8) readonly buffer FrameBlock {
  FrameConstants frame;
  GpuMaterial materials[];
};

layout(buffer_reference, std430, buffer_reference_align = 8) readonly buffer InstanceBlock {
  InstanceTransform instances[];
};

layout(buffer_reference, std430, buffer_reference_align = 8) readonly buffer MeshletDrawHeaderBlock {
  MeshletDrawHeader header;
};

uint64_t join_address(uint32_t words[2]) { return packUint2x32(uvec2(words[0], words[1])); }

uint frame_slot_of(uint data_offset_and_slot) { return data_offset_and_slot >> FRAME_SLOT_SHIFT; }

uint64_t frame_slot_address(uint data_offset_and_slot) {
  return packUint2x32(uvec2(constant_data_address_low, constant_data_address_high)) +
         uint64_t(frame_slot_of(data_offset_and_slot)) * uint64_t(frame_slot_size);
}

FrameBlock frame_block(uint data_offset_and_slot) { return FrameBlock(frame_slot_address(data_offset_and_slot)); }

// The draw data (or, for the post-processing word, the first byte after it).
uint64_t draw_data_address(uint data_offset_and_slot) {
  return frame_slot_address(data_offset_and_slot) + uint64_t(data_offset_and_slot & DATA_OFFSET_MASK) * 4ul;
}

uint attribute_flags_of(uint flags_and_material) { return flags_and_material & ATTRIBUTE_FLAGS_MASK; }
uint material_of(uint flags_and_material) { return (flags_and_material >> MATERIAL_SHIFT) & MATERIAL_MASK; }

mat4 load_mat4(float m[16]) {
  return mat4(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
}

#endif

#endif
