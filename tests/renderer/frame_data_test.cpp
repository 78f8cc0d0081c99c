/*
 * Compiles the shared shader header with shaderc and parses the resulting SPIR-V for member
 * offsets and runtime-array strides. These are compared with offsetof and sizeof on the same C++
 * structs, so that host writes and shader reads agree byte for byte. The remaining tests pin the
 * bit packing of the push-constant words, the split of a 64-bit address into two 32-bit words, and
 * the order and offsets of the specialization map entries.
 */
#include "frame_data.h"
#include "mesh_data.h"
#include "renderer/specialization_data.hpp"

#include <gtest/gtest.h>
#include <shaderc/shaderc.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One layout member: its struct and member names as text, used as keys into the reflection maps,
// and the offset the C++ compiler gave it.
struct Member {
  const char* type;
  const char* name;
  size_t cpp_offset;
};

// Stringises both arguments, so the lookup only works when the GLSL structs use the same type and
// member names as the C++ ones.
#define MEMBER(type, name) Member{#type, #name, offsetof(type, name)}

// Every member of the GPU-visible layouts that the shaders read.
const Member kMembers[] = {
    MEMBER(FrameConstants, elapsed_time),
    MEMBER(FrameConstants, fade),
    MEMBER(FrameConstants, extent_f),
    MEMBER(FrameConstants, extent_u),
    MEMBER(FrameConstants, projection),
    MEMBER(FrameConstants, inverse_projection),
    MEMBER(FrameConstants, view),
    MEMBER(FrameConstants, inverse_view),
    MEMBER(FrameConstants, view_projection),
    MEMBER(FrameConstants, inverse_view_projection),
    MEMBER(GpuMaterial, flags),
    MEMBER(GpuMaterial, slot_values),
    MEMBER(InstanceTransform, model_view_projection),
    MEMBER(InstanceTransform, world),
    MEMBER(DrawPushConstants, data_offset_and_slot),
    MEMBER(DrawPushConstants, vertex_count),
    MEMBER(DrawPushConstants, address),
    MEMBER(DrawPushConstants, flags_and_material),
    MEMBER(DrawPushConstants, first_instance),
    MEMBER(DrawPushConstants, first_meshlet),
    MEMBER(MeshletDrawHeader, meshlet_words),
    MEMBER(MeshletDrawHeader, aux_words),
    MEMBER(MeshletDrawHeader, buffer_address),
};

// Member offsets and array strides of a SPIR-V module, by type and member name.
struct Reflection {
  // Keyed first by struct name and then by member name; each value is the byte offset taken from
  // that member's Offset decoration.
  std::map<std::string, std::map<std::string, uint32_t>> offsets;
  std::map<std::string, std::map<std::string, uint32_t>> strides;  // runtime-array members
};

// Walks the SPIR-V words after the five-word module header. Each instruction's first word holds
// its word count in the high 16 bits and its opcode in the low 16. Names, decorations and struct
// types can appear in any order, so each is stored by id first and joined only after the walk.
Reflection reflect(const uint32_t* words, size_t count) {
  std::map<uint32_t, std::string> names;
  std::map<std::pair<uint32_t, uint32_t>, std::string> member_names;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> member_offsets;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> member_types;
  std::map<uint32_t, uint32_t> array_strides, runtime_arrays;
  for (size_t at = 5; at < count;) {
    const uint32_t length = words[at] >> 16, opcode = words[at] & 0xFFFF;
    const uint32_t* op = words + at;
    // SPIR-V stores literal strings inline as NUL-terminated bytes padded to whole words, so the
    // operand words can be read as a C string directly.
    if (opcode == 5) names[op[1]] = reinterpret_cast<const char*>(op + 2);                         // OpName
    if (opcode == 6) member_names[{op[1], op[2]}] = reinterpret_cast<const char*>(op + 3);         // OpMemberName
    if (opcode == 72 && op[3] == 35) member_offsets[{op[1], op[2]}] = op[4];                        // Offset
    if (opcode == 71 && op[2] == 6) array_strides[op[1]] = op[3];                                   // ArrayStride
    if (opcode == 29) runtime_arrays[op[1]] = op[2];                                                // OpTypeRuntimeArray
    // The operands after the result id are the member type ids in order, so operand i belongs to
    // member i - 2.
    if (opcode == 30) for (uint32_t i = 2; i < length; ++i) member_types[{op[1], i - 2}] = op[i];  // OpTypeStruct
    // A zero word count would never advance the position, so the walk steps one word instead of
    // looping forever.
    at += length ? length : 1;
  }
  Reflection r;
  // Only members that carry an Offset decoration are reported. A stride is added only when the
  // member's type is a runtime array.
  for (const auto& [key, offset] : member_offsets) {
    const std::string& type = names[key.first];
    const std::string& member = member_names[key];
    r.offsets[type][member] = offset;
    const uint32_t member_type = member_types[key];
    if (runtime_arrays.count(member_type)) r.strides[type][member] = array_strides[member_type];
  }
  return r;
}

// Reads the whole file. A path that cannot be opened gives no text, which the test catches before
// compiling.
std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The shader programs see the layouts through std430 buffer references and the
// push-constant block; compiling the shared header proves their offsets equal
// the C++ ones (which the header's static_asserts pin), which scalar layout
// would not need but std430 does.
TEST(FrameData, GlslOffsetsMatchTheLayout) {
  const std::string header = read_text(TESSARY_SOURCE_DIR "/shaders/frame_data.h");
  ASSERT_FALSE(header.empty());
  // The probe's main reads members of every block type listed in kMembers, together with the
  // materials and instances arrays, so that those types appear in the compiled module.
  const std::string source = "#version 460\n" + header + R"(
layout(push_constant) uniform Push { DrawPushConstants draw; };
layout(location = 0) out vec4 color;
void main() {
  uint64_t data = draw_data_address(draw.data_offset_and_slot);
  FrameBlock frame = frame_block(draw.data_offset_and_slot);
  MeshletDrawHeader header = MeshletDrawHeaderBlock(data).header;
  InstanceTransform instance = InstanceBlock(data + 16ul).instances[1];
  color = vec4(frame.frame.fade, frame.frame.extent_f[1], float(frame.frame.extent_u[1]),
               frame.frame.inverse_view_projection[15] + frame.frame.projection[0] + frame.frame.view[0] +
               frame.frame.inverse_projection[0] + frame.frame.inverse_view[0] + frame.frame.view_projection[0] +
               frame.frame.elapsed_time + instance.world[3] + instance.model_view_projection[2] +
               float(frame.materials[2].slot_values[2] + frame.materials[1].flags + header.meshlet_words +
                     header.aux_words + header.buffer_address[1] + draw.vertex_count + draw.address[1] +
                     draw.flags_and_material));
}
)";
  shaderc_compiler_t compiler = shaderc_compiler_initialize();
  shaderc_compile_options_t options = shaderc_compile_options_initialize();
  shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
  shaderc_compilation_result_t result = shaderc_compile_into_spv(
      compiler, source.data(), source.size(), shaderc_glsl_fragment_shader, "layout_probe.frag", "main", options);
  // The source is compiled as a fragment shader for a Vulkan 1.3 environment. A compile failure
  // stops the test and prints the compiler's message.
  ASSERT_EQ(shaderc_result_get_compilation_status(result), shaderc_compilation_status_success)
      << shaderc_result_get_error_message(result);
  // shaderc reports its length in bytes, so dividing by 4 gives the 32-bit word count. The parse
  // must finish before the result is released, because the words live inside it.
  const Reflection r = reflect(reinterpret_cast<const uint32_t*>(shaderc_result_get_bytes(result)),
                               shaderc_result_get_length(result) / 4);
  shaderc_result_release(result);
  shaderc_compile_options_release(options);
  shaderc_compiler_release(compiler);

  for (const Member& m : kMembers) {
    // ASSERT comes first, so a member missing from the module stops the test before .at() could
    // throw.
    ASSERT_TRUE(r.offsets.count(m.type) && r.offsets.at(m.type).count(m.name)) << m.type << "." << m.name;
    EXPECT_EQ(r.offsets.at(m.type).at(m.name), m.cpp_offset) << m.type << "." << m.name;
  }
  // The materials follow the constants; draw data holds whole instances.
  EXPECT_EQ(r.offsets.at("FrameBlock").at("materials"), sizeof(FrameConstants));
  // Both strides must equal the C++ sizeof, or host-written array elements would drift from the
  // shader's indexing.
  EXPECT_EQ(r.strides.at("FrameBlock").at("materials"), sizeof(GpuMaterial));
  EXPECT_EQ(r.strides.at("InstanceBlock").at("instances"), sizeof(InstanceTransform));
  // The draw struct sits at offset 0 of the push-constant block, so host push data written from
  // byte 0 lines up with it.
  EXPECT_EQ(r.offsets.at("Push").at("draw"), 0u);
}

TEST(FrameData, PushWords) {
  // Frame slot 2 with draw data at byte 416 of the slot.
  EXPECT_EQ(pack_data_offset_and_slot(416, 2), 104u | (2u << 24));
  // The post-processing word of a frame that drew nothing, with three materials.
  EXPECT_EQ(pack_data_offset_and_slot(408 + 16 * 3, 0), 114u);
  // The last 4-byte position in a slot fills all 24 low bits, and slot 255 fills the top byte.
  EXPECT_EQ(pack_data_offset_and_slot(FRAME_SLOT_SIZE - 4, 255), 0xFF1FFFFFu);
  // Offsets beyond 24 bits are masked, never spilled into the slot.
  EXPECT_EQ(pack_data_offset_and_slot(0x4000000, 1), 1u << 24);

  // The material index is shifted above bit 8 and the flags fill the low bits: 4095 << 8 is
  // 0xFFF00, and 7 << 8 with flags 5 gives 0x705.
  EXPECT_EQ(pack_flags_and_material(0, 4095), 0xFFF00u);
  EXPECT_EQ(pack_flags_and_material(0xF, 4095), 0xFFF0Fu);
  EXPECT_EQ(pack_flags_and_material(MESH_HAS_NORMALS | MESH_HAS_TEX_COORDS, 7), 0x705u);

  DrawPushConstants push{};
  // store_address writes the low 32 bits to element 0 and the high 32 bits to element 1.
  store_address(push.address, 0x0123456789ABCDEFull);
  EXPECT_EQ(push.address[0], 0x89ABCDEFu);
  EXPECT_EQ(push.address[1], 0x01234567u);
}

TEST(FrameData, SpecializationConstantsMatchTheHostData) {
  const auto& entries = specialization_map_entries();
  // There must be exactly three entries, in this order, each tying a constant id to the offset of
  // the matching SpecializationData field. The last check keeps the shader's slot-size constant
  // equal to the host's.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].constantID, uint32_t(SPEC_CONSTANT_DATA_ADDRESS_LOW));
  EXPECT_EQ(entries[0].offset, offsetof(SpecializationData, constant_data_address_low));
  EXPECT_EQ(entries[1].constantID, uint32_t(SPEC_CONSTANT_DATA_ADDRESS_HIGH));
  EXPECT_EQ(entries[1].offset, offsetof(SpecializationData, constant_data_address_high));
  EXPECT_EQ(entries[2].constantID, uint32_t(SPEC_FRAME_SLOT_SIZE));
  EXPECT_EQ(entries[2].offset, offsetof(SpecializationData, frame_slot_size));
  EXPECT_EQ(FRAME_SLOT_SIZE, kFrameSlotSize);
}

}  // namespace
