/*
 * Tests the writer side. encode_mesh_payload compresses data behind a copied mesh header and fills
 * in its size fields. compress_lz4_frame emits LZ4 frames. encode_scene_payload lays the scene
 * sections out in order after the scene header.
 */
#include "assets/resource_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "assets/lz4_unpack.hpp"

TEST(ResourceWriter, CompressedPayloadKeepsHeaderFieldsAndStatesSizes) {
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  MeshHeader header{};
  header.flags = 7;
  header.index_offset = 128;
  header.compressed_size = 12345;  // replaced by the writer
  const std::vector<uint8_t> payload = *encode_mesh_payload(header, data);
  const MeshHeader& written = mesh_header(payload);
  EXPECT_EQ(written.flags, 7u);
  EXPECT_EQ(written.index_offset, 128u);
  EXPECT_EQ(written.unpacked_size, data.size());
  EXPECT_EQ(written.compressed_size, payload.size() - sizeof(MeshHeader));
  std::vector<uint8_t> out(data.size());
  // Unpacking with the written header's sizes must give the original data back.
  ASSERT_TRUE(unpack_lz4_payload<MeshHeader>(payload, out).ok());
  EXPECT_EQ(out, data);
}

TEST(ResourceWriter, FramesStateTheirSizeAndCarryNoContentChecksum) {
  const std::vector<uint8_t> data(5000, 9);
  const std::vector<uint8_t> frame = compress_lz4_frame(data);
  ASSERT_GT(frame.size(), 13u);
  // In an LZ4 frame the flag byte follows the 4-byte magic number. Bit 3 marks an 8-byte content
  // size at offset 6, and bit 2 marks a content checksum.
  const uint8_t flags = frame[4];
  EXPECT_EQ(flags & 0x04, 0) << "content checksum";
  ASSERT_NE(flags & 0x08, 0) << "content size";
  uint64_t size = 0;
  std::memcpy(&size, frame.data() + 6, 8);
  EXPECT_EQ(size, data.size());
}

TEST(ResourceWriter, SceneSectionsFollowTheHeaderInOrder) {
  SceneContent scene;
  scene.nodes.resize(2);
  scene.ranges.resize(1);
  scene.index_list = {0, 1, 1};
  scene.animations.resize(1);
  scene.channels.resize(2);
  scene.key_times = {0, 1, 2};
  scene.key_values = {0, 1, 2, 3, 4};
  const std::vector<uint8_t> payload = *encode_scene_payload(scene);
  const SceneHeader& header = scene_header(payload);
  // Each size is the record size times the count: 2 nodes of 56, 1 range of 16, 3 indices of 4, 1
  // animation of 264, 2 channels of 24, then 3 key times and 5 key values of 4 bytes each. Offsets
  // run 56, 168, 184, 196, 460, 508, 520, giving a 540-byte payload with no padding.
  const uint32_t sizes[kSceneSectionCount] = {112, 16, 12, 264, 48, 12, 20};
  uint32_t at = 56;
  for (uint32_t s = 0; s < kSceneSectionCount; ++s) {
    EXPECT_EQ(header.sections[s].offset, at) << s;
    EXPECT_EQ(header.sections[s].size, sizes[s]) << s;
    EXPECT_EQ(at % kSceneSectionLayouts[s].alignment, 0u) << s;
    at += sizes[s];
  }
  EXPECT_EQ(payload.size(), at);
}
