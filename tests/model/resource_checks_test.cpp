/*
 * Tests the checks that run on baked resources before they are used. Mesh headers are checked
 * against a primitive's vertex and index counts, and texture headers against their mip chain and
 * format. Material slots are checked against the images the model uses, image positions and
 * material numbers against what a draw can name, and textures and meshlets against device limits.
 * Each failing check returns an error whose top message names the resource key and the kind of
 * problem, with a cause that carries the numbers; only an unknown index format ends the process.
 */
#include "model/resource_checks.hpp"

#include "mesh_data.h"

#include <vulkan/vulkan_core.h>

#include <gtest/gtest.h>

namespace {

// 10 vertices with normals (240 bytes), 12 16-bit indices at 240, one meshlet
// with 2 vertex reference groups at 272: 272 + 4 x (16 + 8) = 368 bytes.
MeshHeader mesh() {
  MeshHeader header{};
  header.flags = MESH_HAS_NORMALS;
  // Index format 1 reads as 16-bit, as the first test expects U16. In the cases below, 0 is 8-bit,
  // 2 is 32-bit, and 3 ends the process.
  header.index_format = 1;
  header.index_offset = 240;
  header.meshlet_count = 1;
  header.meshlet_aux_count = 2;
  header.meshlet_offset = 272;
  // The data ends exactly where the meshlet data ends; the "shorter data" case cuts one byte and
  // is refused.
  header.unpacked_size = 368;
  return header;
}

// These counts are 10 vertices, 12 indices and material 0, and they fit the header: 10 x 24 bytes
// end at 240, where the indices start, and 12 x 2 bytes end at 264, below the meshlet data at 272.
const PrimitiveCounts kCounts{10, 12, 0};

// Builds an RGBA8 header whose levels are packed back to back. Each level halves width and height,
// never below 1, at 4 bytes a texel, and unpacked_size is where the last level ends. For 16x16
// with 5 levels the offsets are 0, 1024, 1280, 1344 and 1360, and the size is 1364, the numbers
// the out-of-date causes quote.
TextureHeader texture(uint32_t width, uint32_t height, uint32_t levels) {
  TextureHeader header{};
  header.width = width;
  header.height = height;
  header.format = VK_FORMAT_R8G8B8A8_UNORM;
  header.mip_count = levels;
  uint32_t offset = 0;
  for (uint32_t m = 0; m < levels; ++m) {
    header.mips[m].offset = offset;
    offset += std::max(1u, width >> m) * std::max(1u, height >> m) * 4;
  }
  header.unpacked_size = offset;
  return header;
}

// Out-of-date errors have two levels: a fixed top message naming the key, and a cause whose text
// only has to contain the given piece, so each case quotes just the numbers it is about.
void expect_out_of_date(const Result<void>& result, const std::string& key, const std::string& cause) {
  ASSERT_FALSE(result.ok()) << cause;
  EXPECT_EQ(result.error().message, "Resource " + key + " does not match its model: the resources are out of date");
  ASSERT_TRUE(result.error().cause);
  EXPECT_NE(result.error().cause->message.find(cause), std::string::npos) << result.error().cause->message;
}

// Drops the index format that a passing check returns, so a mesh result fits expect_out_of_date,
// which takes a Result<void>.
Result<void> mesh_check(const MeshHeader& header, const PrimitiveCounts& counts) {
  auto checked = check_mesh_resource("m.glb:[Mesh 1/1, Prim 1/1]", header, counts);
  if (!checked) return std::move(checked).error();
  return {};
}

}  // namespace

TEST(MeshResourceCheck, DataThatHoldsEverythingTheDrawsReadIsAccepted) {
  auto format = check_mesh_resource("k", mesh(), kCounts);
  ASSERT_TRUE(format.ok());
  EXPECT_EQ(*format, IndexFormat::U16);
  // Indices are measured against the end of the data, not against the meshlet offset. Here 32
  // four-byte indices at 240 end exactly at 368 and pass, while the 33 in the failing cases end at
  // 372.
  MeshHeader wide = mesh();
  wide.index_format = 2;
  EXPECT_TRUE(check_mesh_resource("k", wide, {10, 32, 0}).ok());
  // A header with everything zero, checked against zero counts, passes even with 32-bit indices at
  // offset 0 and no data at all.
  MeshHeader empty{};
  empty.index_format = 2;
  EXPECT_TRUE(check_mesh_resource("k", empty, {0, 0, 0}).ok());
  // With 8-bit indices, 32 of them at 240 end at 272, inside the data, and the check reports U8.
  MeshHeader narrow = mesh();
  narrow.index_format = 0;
  auto narrow_format = check_mesh_resource("k", narrow, {10, 32, 0});
  ASSERT_TRUE(narrow_format.ok()) << narrow_format.error().chain();
  EXPECT_EQ(*narrow_format, IndexFormat::U8);
}

TEST(MeshResourceCheck, ACountOrOffsetPastTheDataIsOutOfDate) {
  struct Case {
    const char* name;
    MeshHeader header;
    PrimitiveCounts counts;
    const char* cause;
  };
  MeshHeader tangents = mesh();
  tangents.flags |= MESH_HAS_TANGENTS;
  tangents.unpacked_size = 240 + 160 - 1;  // tangents take 16 bytes a vertex
  MeshHeader far_indices = mesh();
  far_indices.index_offset = 348;
  MeshHeader wide = mesh();
  wide.index_format = 2;
  MeshHeader narrow = mesh();
  narrow.index_format = 0;
  MeshHeader meshlets = mesh();
  meshlets.meshlet_aux_count = 3;
  MeshHeader short_data = mesh();
  short_data.unpacked_size = 367;
  // Each case breaks one bound of the reference mesh by the smallest step. 21 vertices at 24 bytes
  // need 504; 65 two-byte indices at 240 end at 370, where 64 would end at 368; 129 one-byte
  // indices end at 369; and 12 two-byte indices moved to 348 end at 372.
  const Case cases[] = {
      {"more vertices", mesh(), {21, 12, 0}, "21 vertices need 504 bytes"},
      {"an attribute stream more", tangents, kCounts, "10 vertices need 400 bytes"},
      {"more indices", mesh(), {10, 65, 0}, "65 indices of 2 bytes at offset 240"},
      {"indices moved", far_indices, kCounts, "at offset 348"},
      {"wider indices", wide, {10, 33, 0}, "33 indices of 4 bytes"},
      {"more 8-bit indices", narrow, {10, 129, 0}, "129 indices of 1 bytes at offset 240"},
      {"more meshlet data", meshlets, kCounts, "meshlet data of 1 meshlets and 3"},
      {"shorter data", short_data, kCounts, "meshlet data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_out_of_date(mesh_check(c.header, c.counts), "m.glb:[Mesh 1/1, Prim 1/1]", c.cause);
  }
}

// Indices start on a multiple of their width, for the index binding and the
// acceleration-structure build; meshlet data on a multiple of 4, for the mesh
// shader's word reads. The baker aligns both further (4 and 16). Without
// meshlets, the meshlet offset does not matter; the index buffer is bound even
// for no indices.
TEST(MeshResourceCheck, IndicesAndMeshletDataMustBeAlignedAsTheGpuReadsThem) {
  struct Case {
    uint32_t index_format;
    uint32_t index_offset;
    uint32_t meshlet_offset;
    const char* cause;  // empty: accepted
    // These default to one meshlet and twelve indices, so most cases give only the index format
    // and the two offsets.
    uint32_t meshlet_count = 1;
    uint32_t index_count = 12;
  };
  const Case cases[] = {
      {1, 240, 272, ""},
      {1, 242, 272, ""},
      {0, 241, 272, ""},
      {2, 240, 276, ""},
      {1, 241, 272, "the 16-bit index data starts at byte 241, which is not a multiple of 2"},
      {2, 242, 340, "the 32-bit index data starts at byte 242, which is not a multiple of 4"},
      {1, 240, 274, "the meshlet data starts at byte 274, which is not a multiple of 4"},
      {0, 240, 273, "the meshlet data starts at byte 273, which is not a multiple of 4"},
      {1, 240, 274, "", 0},
      {1, 240, 2, "", 0},
      {1, 241, 272, "the 16-bit index data starts at byte 241, which is not a multiple of 2", 1, 0},
  };
  for (const Case& c : cases) {
    MeshHeader header = mesh();
    header.index_format = c.index_format;
    header.index_offset = c.index_offset;
    header.meshlet_offset = c.meshlet_offset;
    header.meshlet_count = c.meshlet_count;
    // Two aux groups per meshlet keeps the reference mesh's ratio.
    header.meshlet_aux_count = 2 * c.meshlet_count;
    // 440 bytes leave room for every offset listed. The furthest meshlet data, at 340, ends at 436
    // with the 96 bytes the reference layout spends on one meshlet and its two groups, so no case
    // fails for size.
    header.unpacked_size = 440;
    PrimitiveCounts counts = kCounts;
    counts.index_count = c.index_count;
    const auto checked = check_mesh_resource("m.glb:[Mesh 1/1, Prim 1/1]", header, counts);
    // An empty cause marks a case that must be accepted.
    if (c.cause[0] == '\0') {
      EXPECT_TRUE(checked.ok()) << c.index_format << " at " << c.index_offset << ", " << c.meshlet_count
                                << " meshlets at " << c.meshlet_offset
                                << ": " << (checked.ok() ? "" : checked.error().chain());
      continue;
    }
    ASSERT_FALSE(checked.ok()) << c.cause;
    // Misalignment has its own top message, "damaged" rather than "out of date", and its cause is
    // compared whole, not searched for a piece.
    EXPECT_EQ(checked.error().message, "Resource m.glb:[Mesh 1/1, Prim 1/1] is damaged: its mesh data is misaligned");
    ASSERT_TRUE(checked.error().cause);
    EXPECT_EQ(checked.error().cause->message, c.cause);
  }
}

// An index format past 2 ends the process with exit code 1 and a message on standard error instead
// of returning an error.
TEST(MeshResourceCheckDeathTest, AnUnknownIndexFormatStops) {
  MeshHeader header = mesh();
  header.index_format = 3;
  EXPECT_EXIT((void)check_mesh_resource("k", header, kCounts), testing::ExitedWithCode(1), "Invalid index fomrat");
}

TEST(TextureResourceCheck, FullChainsAndPartialChainsFit) {
  // 256x64 with 9 levels runs down to 1x1, as the larger side halves 8 times; a partial chain of 3
  // levels on 300x200 is accepted too.
  EXPECT_TRUE(check_texture_resource("t", texture(256, 64, 9)).ok());
  EXPECT_TRUE(check_texture_resource("t", texture(300, 200, 3)).ok());
  TextureHeader bc1 = texture(8, 8, 1);
  bc1.format = VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
  // BC1 stores each 4x4 block in 8 bytes, so 8x8 texels take 2 x 2 blocks, 32 bytes.
  bc1.unpacked_size = 32;
  EXPECT_TRUE(check_texture_resource("t", bc1).ok());
  // Levels are sized in whole blocks: a 5x1 BC7 level rounds up to 2 x 1 blocks of 16 bytes, 32
  // bytes, while 3x3 at 4 bytes a texel is 36.
  EXPECT_EQ(texture_level_size(VK_FORMAT_BC7_SRGB_BLOCK, 5, 1), 32u);
  EXPECT_EQ(texture_level_size(VK_FORMAT_R8G8B8A8_SRGB, 3, 3), 36u);
}

// Any colour format whose texel blocks are known passes; the device decides
// later whether it can sample it.
TEST(TextureResourceCheck, EveryColourFormatPassesByItsTexelBlocks) {
  struct Case {
    uint32_t format;
    uint32_t level_bytes[2];  // an 8 x 6 texture's two levels
  };
  // Each pair is the two levels rounded up to whole blocks. ASTC 6x5 covers 8x6 with 2 x 2 blocks
  // of 16 bytes, 64, and 4x3 with one block, 16. ASTC 12x12 needs one 16-byte block for both
  // levels.
  const Case cases[] = {
      {VK_FORMAT_R5G6B5_UNORM_PACK16, {96, 24}},
      {VK_FORMAT_R4G4_UNORM_PACK8, {48, 12}},
      {VK_FORMAT_R8G8B8_SRGB, {144, 36}},
      {VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK, {32, 8}},
      {VK_FORMAT_EAC_R11G11_SNORM_BLOCK, {64, 16}},
      {VK_FORMAT_ASTC_6x5_SRGB_BLOCK, {64, 16}},
      {VK_FORMAT_ASTC_12x12_SFLOAT_BLOCK, {16, 16}},
      {VK_FORMAT_A4B4G4R4_UNORM_PACK16, {96, 24}},
      {VK_FORMAT_R10X6_UNORM_PACK16, {96, 24}},
  };
  // Level 1 is moved to the end of level 0 and the size is set to the exact sum, then cut by one
  // byte, so each format's size is tested from both sides.
  for (const Case& c : cases) {
    TextureHeader header = texture(8, 6, 2);
    header.format = c.format;
    header.mips[1].offset = c.level_bytes[0];
    header.unpacked_size = c.level_bytes[0] + c.level_bytes[1];
    const Result<void> checked = check_texture_resource("t", header);
    EXPECT_TRUE(checked.ok()) << c.format << ": " << (checked.ok() ? "" : checked.error().chain());
    header.unpacked_size -= 1;
    EXPECT_FALSE(check_texture_resource("t", header).ok()) << c.format << " with its last byte missing";
  }
}

// Depth, stencil and Y'CbCr formats get their own top message, and the cause is searched in the
// whole error chain.
TEST(TextureResourceCheck, FormatsThatAreNotColourTexturesAreRefused) {
  const std::pair<uint32_t, const char*> cases[] = {
      {VK_FORMAT_D32_SFLOAT, "texture format 126 holds depth or stencil values"},
      {VK_FORMAT_S8_UINT, "texture format 127 holds depth or stencil values"},
      {VK_FORMAT_G8B8G8R8_422_UNORM, "texture format 1000156000 is sampled only through a Y'CbCr conversion"},
      {VK_FORMAT_G8_B8R8_2PLANE_420_UNORM, "texture format 1000156003 is sampled only through a Y'CbCr conversion"},
  };
  for (const auto& [format, cause] : cases) {
    TextureHeader header = texture(4, 4, 1);
    header.format = format;
    const Result<void> checked = check_texture_resource("m.glb:[Texture 1/1]", header);
    ASSERT_FALSE(checked.ok()) << cause;
    EXPECT_EQ(checked.error().message, "Resource m.glb:[Texture 1/1] is not a colour texture");
    EXPECT_NE(checked.error().chain().find(cause), std::string::npos) << checked.error().chain();
  }
}

TEST(TextureResourceCheck, LevelsOutsideTheDataOrTheExtentAreOutOfDate) {
  TextureHeader short_data = texture(16, 16, 5);
  short_data.unpacked_size -= 1;
  TextureHeader moved = texture(16, 16, 5);
  moved.mips[4].offset += 4;
  TextureHeader unknown = texture(4, 4, 1);
  unknown.format = 185;  // one past the last core format
  // An extent of 16384 would halve down to 1x1 in 15 levels, but the cause allows 1 to 14, so a
  // fixed level limit caps the range below what this extent allows.
  TextureHeader fifteen = texture(1 << 14, 1, 14);
  fifteen.mip_count = 15;
  TextureHeader half_floats = texture(4, 4, 2);
  half_floats.format = VK_FORMAT_R16G16B16A16_SFLOAT;
  // Half-float RGBA takes 8 bytes a texel, so level 0 ends at 128. Starting level 1 four bytes
  // later, at 132, and sizing the data to match leaves only the alignment to fail.
  half_floats.mips[1].offset = 4 * 4 * 8 + 4;
  half_floats.unpacked_size = half_floats.mips[1].offset + 2 * 2 * 8;
  TextureHeader empty = texture(0, 0, 0);
  // One level is set so that the zero extent, not the level count, is what gets refused.
  empty.mip_count = 1;
  // The allowed level range follows the extent: 16x16 can have 1 to 5 levels, so both 0 and 6 are
  // refused.
  const std::pair<TextureHeader, const char*> cases[] = {
      {short_data, "mip level 4 (1x1) at offset 1360 ends at byte 1364 but the texture data is 1363 bytes"},
      {moved, "mip level 4 (1x1) at offset 1364"},
      {texture(16, 16, 0), "a 16x16 texture with 0 mip levels; it can have 1 to 5"},
      {texture(16, 16, 6), "with 6 mip levels"},
      {fifteen, "with 15 mip levels; it can have 1 to 14"},
      {empty, "a texture of 0x0 texels has no texels"},
      {texture(0, 8, 1), "a texture of 0x8 texels has no texels"},
      {texture(8, 0, 1), "a texture of 8x0 texels has no texels"},
      {unknown, "texture format 185 is not a Vulkan format"},
      {half_floats, "mip level 1 at offset 132 does not start on a texel block of 8 bytes"},
  };
  for (const auto& [header, cause] : cases) {
    SCOPED_TRACE(cause);
    expect_out_of_date(check_texture_resource("m.glb:[Texture 1/1]", header), "m.glb:[Texture 1/1]", cause);
  }
}

TEST(MaterialResourceCheck, ImageSlotsMustNameAUsedImageAndKindsMustBeKnown) {
  const std::vector<bool> used = {false, true};
  MaterialInfo material{};
  // The third field is the slot's image number. Colour slots pass with any value there, even
  // 0xFFFFFFFF, or 0, which the model does not use.
  material.slots[0] = {0, kMaterialSlotImage, 1, 0};
  material.slots[1] = {1, kMaterialSlotColor, 0xFFFFFFFF, 0};
  material.slots[2] = {2, kMaterialSlotColor, 0, 0};
  EXPECT_TRUE(check_material_resource("k", material, used).ok());

  MaterialInfo unused = material;
  unused.slots[2] = {2, kMaterialSlotImage, 0, 0};
  expect_out_of_date(check_material_resource("k", unused, used), "k", "slot 2 names image 0, which the model does not use");
  MaterialInfo missing = material;
  missing.slots[1] = {1, kMaterialSlotImage, 2, 0};
  expect_out_of_date(check_material_resource("k", missing, used), "k", "slot 1 names image 2");
  MaterialInfo strange = material;
  strange.slots[0].kind = 2;
  expect_out_of_date(check_material_resource("k", strange, used), "k", "slot 0 has the unknown kind 2");
}

// Positions are one-based, so index 4094 is the last that fits. Only marked entries are checked,
// so a longer vector passes as long as nothing past index 4094 is marked.
TEST(UsedImagePositions, TheLastTextureElementIs4095) {
  std::vector<bool> used(5000, false);
  used[4094] = true;  // position 4095
  EXPECT_TRUE(check_used_image_positions(used).ok());
  used[4095] = true;  // position 4096
  const Result<void> refused = check_used_image_positions(used);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "The model uses image 4096 of 5000, but the texture set holds images 1 to 4095");
  used[4095] = false;
  used[4999] = false;
  EXPECT_TRUE(check_used_image_positions(used).ok()) << "unused images past the limit are fine";
}

TEST(TextureSupportCheck, TheDeviceMustSampleCopyAndHoldTheTexture) {
  // As the causes read them, the fields are: whether the format can be copied into, sampled and
  // filtered; the largest width and height; and the most mip levels. A texture exactly at every
  // limit passes.
  const TextureFormatSupport device{true, 16384, 8192, 15};
  EXPECT_TRUE(check_texture_support("t", texture(16384, 8192, 14), device).ok());
  struct Case {
    TextureHeader header;
    TextureFormatSupport support;
    const char* cause;
  };
  TextureHeader uscaled = texture(4, 4, 1);
  uscaled.format = VK_FORMAT_R8G8B8A8_USCALED;
  // A default support value refuses the format outright; the other causes name the header's format
  // by its number, as the builder sets it.
  const Case cases[] = {
      {uscaled, TextureFormatSupport{}, "the device cannot copy into, sample and filter images of texture format 39"},
      {texture(20000, 4, 1), device, "a texture of 20000x4 texels is larger than the device's largest image of "
                                     "format 37, 16384x8192"},
      {texture(4, 8193, 1), device, "a texture of 4x8193 texels is larger"},
      {texture(16, 16, 5), TextureFormatSupport{true, 16384, 16384, 4},
       "a texture of 5 mip levels has more than the device's 4"},
  };
  for (const Case& c : cases) {
    const Result<void> refused = check_texture_support("m.glb:[Texture 2/3]", c.header, c.support);
    ASSERT_FALSE(refused.ok()) << c.cause;
    EXPECT_EQ(refused.error().message, "Resource m.glb:[Texture 2/3] cannot be shown on this device");
    ASSERT_TRUE(refused.error().cause);
    EXPECT_NE(refused.error().cause->message.find(c.cause), std::string::npos) << refused.error().cause->message;
  }
}

TEST(PrimitiveMaterials, EachPrimitiveNamesAMaterialADrawCanUse) {
  ModelCounts counts;
  counts.meshes = {{{3, 3, 0}}, {{3, 3, 1}, {3, 3, 0}}};
  counts.material_count = 2;
  EXPECT_TRUE(check_primitive_materials(counts).ok());
  ModelCounts plain;
  plain.meshes = {{{3, 3, 0}}};
  EXPECT_TRUE(check_primitive_materials(plain).ok()) << "material 0 is the default one";

  struct Case {
    size_t material_count;
    uint32_t material;
    const char* message;
  };
  // A model with no materials counts as having one, the default material 0, so material 1 is
  // refused against a count of 1. With 5000 materials the draw's limit of 4096 decides, and the
  // message gives both bounds. Primitive and mesh numbers in the message are one-based.
  const Case cases[] = {
      {2, 2, "Primitive 2 of mesh 2 uses material 2, but the model has 2 materials"},
      {0, 1, "uses material 1, but the model has 1 materials"},
      {5000, 4096, "uses material 4096, but the model has 5000 materials, and a draw names materials 0 to 4095"},
  };
  for (const Case& c : cases) {
    ModelCounts damaged = counts;
    damaged.material_count = c.material_count;
    damaged.meshes[1][1].material = c.material;
    const Result<void> refused = check_primitive_materials(damaged);
    ASSERT_FALSE(refused.ok()) << c.message;
    EXPECT_NE(refused.error().message.find(c.message), std::string::npos) << refused.error().message;
  }
  ModelCounts last_usable = counts;
  last_usable.material_count = 5000;
  last_usable.meshes[1][1].material = 4095;
  EXPECT_TRUE(check_primitive_materials(last_usable).ok());
}

namespace {

TEST(MeshDispatchCheck, OnlyLimitsThatLetNoWorkGroupThroughRefuseAPrimitiveWithMeshlets) {
  // 70,000 meshlets pass no device's x in one dispatch, and are split.
  EXPECT_TRUE(check_mesh_dispatch("m.glb:[Mesh 1/1, Prim 1/1]", 70000, MeshDispatchLimits{}).ok());
  // Limits whose last field is 0 refuse a primitive with meshlets whatever the per-axis counts,
  // while a primitive with no meshlets still passes.
  const MeshDispatchLimits broken{{65535, 65535, 65535}, 0};
  EXPECT_TRUE(check_mesh_dispatch("m.glb:[Mesh 1/1, Prim 1/1]", 0, broken).ok());
  const Result<void> refused = check_mesh_dispatch("m.glb:[Mesh 1/1, Prim 2/2]", 12, broken);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Resource m.glb:[Mesh 1/1, Prim 2/2] cannot be drawn on this device");
  EXPECT_NE(refused.error().chain().find("its 12 meshlets"), std::string::npos) << refused.error().chain();
}

}  // namespace
