/*
 * Exercises LZ4 frame decoding into a destination span sized by the caller, and the payload form
 * in which a mesh or texture header is followed by its compressed frame. A destination larger than
 * the data succeeds and leaves its tail as it was, while one byte too small fails without writing
 * past its end. Bytes after the end mark are ignored, and a cut frame decodes a prefix without
 * error. Errors from the LZ4 library keep its error name in the message, and a compressed range
 * reaching past the payload stops the process.
 */
#include "assets/lz4_unpack.hpp"

#include <gtest/gtest.h>

#include <lz4frame.h>

#include <random>

#include "assets/resource_writer.hpp"
#include "resource_fixtures.hpp"

namespace {

// Every third run of 16 bytes is random and the others repeat their run number cut to a byte:
// bytes 0-15 are random, 16-31 all 1, 32-47 all 2 and 48-63 random again.
std::vector<uint8_t> pattern(size_t size, uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  // Runs of repeated bytes mixed with noise: compressible, but not trivially.
  for (size_t i = 0; i < size; ++i) bytes[i] = (i / 16) % 3 == 0 ? static_cast<uint8_t>(random()) : uint8_t(i / 16);
  return bytes;
}

std::vector<uint8_t> noise(size_t size) {
  // The fixed seed gives the same bytes on every run, and random bytes barely compress.
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace

TEST(UnpackLz4Frame, DecodesIntoTheDestinationAcrossPieceBoundaries) {
  // Sizes around the 8 KiB output pieces, and a noisy 300 KB input whose frame
  // spans many 32 KiB input pieces and several 64 KiB blocks.
  for (const std::vector<uint8_t>& data :
       {std::vector<uint8_t>{}, pattern(1), pattern(8191), pattern(8192), pattern(8193), pattern(100000), noise(300000)}) {
    const std::vector<uint8_t> frame = compress_lz4_frame(data);
    // Prefilled with 0xEE so that a byte the decoder skipped shows up in the comparison.
    std::vector<uint8_t> destination(data.size(), 0xEE);
    const Result<void> result = unpack_lz4_frame(frame, destination);
    // The streamed message is built only when the assertion fails, so error() is read only for a
    // failed result.
    ASSERT_TRUE(result.ok()) << data.size() << ": " << result.error().message;
    EXPECT_EQ(destination, data) << data.size();
  }
}

TEST(UnpackLz4Frame, OneByteTooManyFailsAndFewerSucceeds) {
  // One block, and several blocks whose last one does not fit the room left.
  for (size_t size : {size_t{20000}, size_t{300000}}) {
    const std::vector<uint8_t> data = pattern(size);
    const std::vector<uint8_t> frame = compress_lz4_frame(data);

    // The destination is followed by guard bytes that must stay untouched.
    std::vector<uint8_t> guarded(data.size() - 1 + 4096, 0xEE);
    // Only the first size - 1 bytes are offered; the 4096 bytes after them are the guard.
    const Result<void> overflow = unpack_lz4_frame(frame, std::span(guarded).first(data.size() - 1));
    ASSERT_FALSE(overflow.ok()) << size;
    EXPECT_EQ(overflow.error().message, "failed to write whole buffer");
    EXPECT_EQ(std::count(guarded.begin() + data.size() - 1, guarded.end(), 0xEE), 4096) << "a byte landed past the end";

    // Spare room is allowed: the call succeeds once the whole frame is decoded, and the last 100
    // bytes are not written.
    std::vector<uint8_t> larger(data.size() + 100, 0xEE);
    ASSERT_TRUE(unpack_lz4_frame(frame, larger).ok()) << size;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), larger.begin())) << size;
    EXPECT_EQ(std::count(larger.begin() + data.size(), larger.end(), 0xEE), 100) << "the rest is left as it was";
  }
}

TEST(UnpackLz4Frame, BytesAfterTheEndMarkAreIgnored) {
  const std::vector<uint8_t> data = pattern(5000);
  std::vector<uint8_t> frame = compress_lz4_frame(data);
  const std::vector<uint8_t> garbage = noise(70000);
  // 70000 bytes of noise, more than one 64 KiB block, follow the end mark.
  frame.insert(frame.end(), garbage.begin(), garbage.end());
  std::vector<uint8_t> destination(data.size());
  const Result<void> result = unpack_lz4_frame(frame, destination);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(destination, data);
}

TEST(UnpackLz4Frame, CutFrameYieldsFewerBytesWithoutError) {
  const std::vector<uint8_t> data = noise(200000);
  const std::vector<uint8_t> frame = compress_lz4_frame(data);
  // The last 4 bytes are the end mark.
  for (size_t keep : {size_t{0}, size_t{3}, frame.size() / 2, frame.size() - 9}) {
    std::vector<uint8_t> destination(data.size(), 0xEE);
    const Result<void> result = unpack_lz4_frame(ByteSpan(frame).first(keep), destination);
    ASSERT_TRUE(result.ok()) << keep << ": " << result.error().message;
    // Whatever was decoded is a prefix of the data.
    const auto first_untouched = std::find_if(destination.rbegin(), destination.rend(), [](uint8_t b) { return b != 0xEE; });
    const size_t decoded = static_cast<size_t>(destination.rend() - first_untouched);
    // A cut frame must yield less than the whole data.
    EXPECT_LT(decoded, data.size()) << keep;
    EXPECT_TRUE(std::equal(destination.begin(), destination.begin() + decoded, data.begin())) << keep;
  }
}

TEST(UnpackLz4Frame, LibraryErrorsCarryTheLibraryText) {
  const std::vector<uint8_t> data = pattern(3000);
  std::vector<uint8_t> destination(data.size());

  // The first four bytes are not the LZ4 frame magic number.
  const std::vector<uint8_t> not_a_frame = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  const Result<void> bad_magic = unpack_lz4_frame(not_a_frame, destination);
  ASSERT_FALSE(bad_magic.ok());
  EXPECT_NE(bad_magic.error().message.find("ERROR_frameType_unknown"), std::string::npos) << bad_magic.error().message;

  // A frame written with a content checksum still has it checked.
  LZ4F_preferences_t preferences{};
  preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  // The frame is compressed straight through the library to turn the content checksum on; the
  // buffer is sized to the bound and then shrunk to the bytes actually written.
  std::vector<uint8_t> frame(LZ4F_compressFrameBound(data.size(), &preferences));
  frame.resize(LZ4F_compressFrame(frame.data(), frame.size(), data.data(), data.size(), &preferences));
  frame[frame.size() - 2] ^= 0xFF;  // inside the content checksum
  const Result<void> bad_checksum = unpack_lz4_frame(frame, destination);
  ASSERT_FALSE(bad_checksum.ok());
  EXPECT_NE(bad_checksum.error().message.find("ERROR_contentChecksum_invalid"), std::string::npos)
      << bad_checksum.error().message;
}

TEST(UnpackLz4Payload, MeshAndTextureFramesFollowTheirHeaders) {
  const std::vector<uint8_t> data = pattern(4000);

  // The encoder fills in the header's unpacked_size, which then sizes the destination.
  const std::vector<uint8_t> mesh = *encode_mesh_payload(MeshHeader{}, data);
  ASSERT_EQ(mesh_header(mesh).unpacked_size, data.size());
  std::vector<uint8_t> mesh_out(mesh_header(mesh).unpacked_size);
  ASSERT_TRUE(unpack_lz4_payload<MeshHeader>(mesh, mesh_out).ok());
  EXPECT_EQ(mesh_out, data);

  const std::vector<uint8_t> texture = *encode_texture_payload(TextureHeader{}, data);
  std::vector<uint8_t> texture_out(texture_header(texture).unpacked_size);
  ASSERT_TRUE(unpack_lz4_payload<TextureHeader>(texture, texture_out).ok());
  EXPECT_EQ(texture_out, data);

  // compressed_size 0 unpacks nothing.
  const std::vector<uint8_t> bare = bytes_of(MeshHeader{});
  std::vector<uint8_t> untouched(16, 0xEE);
  ASSERT_TRUE(unpack_lz4_payload<MeshHeader>(bare, untouched).ok());
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xEE));
}

TEST(UnpackLz4PayloadDeathTest, CompressedRangeLeavingThePayloadStops) {
  std::vector<uint8_t> mesh = *encode_mesh_payload(MeshHeader{}, pattern(500));
  // Dropping the last byte makes the header's compressed range run one byte past the payload's
  // end.
  mesh.pop_back();
  std::vector<uint8_t> destination(500);
  // EXPECT_DEATH runs the call in a child process and matches the message printed before it stops.
  EXPECT_DEATH((void)unpack_lz4_payload<MeshHeader>(mesh, destination), "mesh compressed range out of bounds");
}
