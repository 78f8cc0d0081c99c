/*
 * Tests the per-kind readers built on the resource envelope. mesh_payload, texture_payload,
 * material_payload and scene_payload first check the 256-byte envelope header. Each then takes the
 * payload as a view into the file, bounded by both payload_size and the end of the file, and
 * requires room for its own kind header. The header views and compressed-range helpers then return
 * references and spans in place, and stop the process when data is misaligned or out of range.
 * Index formats map stored numbers to widths and Vulkan index types.
 */
#include "assets/resource_formats.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "assets/resource_formats_vk.hpp"
#include "assets/scene_resource.hpp"
#include "resource_fixtures.hpp"

namespace {

// One row per payload reader. header_size is the kind header that reader needs after the envelope,
// and message is the error it gives when the payload is shorter than that.
struct Reader {
  const char* name;
  std::function<Result<ByteSpan>(ByteSpan)> read;
  size_t header_size;
  const char* message;
};

const Reader kReaders[] = {
    {"mesh", mesh_payload, 60, "Insufficient data for mesh header"},
    {"texture", texture_payload, 136, "Insufficient data for texture header"},
    {"material", material_payload, 72, "Insufficient data for material info"},
    {"scene", scene_payload, 56, "Insufficient data for scene header"},
};

std::vector<uint8_t> counting_bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

}  // namespace

// EnvelopeError means the shared envelope check failed, KindError means the reader's own header
// check failed, and Payload means the reader returned a view.
enum class Outcome { EnvelopeError, KindError, Payload };

// Sizes are functions of h, the size of the reader's kind header.
struct EnvelopeCase {
  const char* what;
  size_t (*file_size)(size_t h);
  uint32_t (*declared)(size_t h);
  Outcome outcome;
  size_t (*length)(size_t h);
};

// Worked for the mesh reader, where h = 60. A 316-byte file holds a payload of exactly 60 bytes.
// Declaring 0xFFFFFFFF over a 356-byte file gives the 100 bytes present. Declaring 72 over a
// 616-byte file gives 72 and ignores the other 288. payload_size 0 fails even with data present,
// so the declared size, not the file, limits the payload.
const EnvelopeCase kEnvelopeCases[] = {
    {"file of 255 bytes", [](size_t) -> size_t { return 255; }, [](size_t h) { return uint32_t(h); },
     Outcome::EnvelopeError, nullptr},
    {"file of exactly the resource header", [](size_t) -> size_t { return 256; }, [](size_t h) { return uint32_t(h); },
     Outcome::KindError, nullptr},
    {"payload_size 0 with data after the header", [](size_t h) { return 256 + h + 100; }, [](size_t) { return 0u; },
     Outcome::KindError, nullptr},
    {"payload one byte short of the kind header", [](size_t h) { return 256 + h + 10; },
     [](size_t h) { return uint32_t(h - 1); }, Outcome::KindError, nullptr},
    {"payload_size beyond a file one byte short", [](size_t h) { return 256 + h - 1; },
     [](size_t) { return 100000u; }, Outcome::KindError, nullptr},
    {"payload of exactly the kind header", [](size_t h) { return 256 + h; }, [](size_t h) { return uint32_t(h); },
     Outcome::Payload, [](size_t h) { return h; }},
    {"payload_size beyond the file is cut to the file", [](size_t h) { return 256 + h + 40; },
     [](size_t) { return 0xFFFFFFFFu; }, Outcome::Payload, [](size_t h) { return h + 40; }},
    {"payload_size short of the file ignores the rest", [](size_t h) { return 256 + h + 300; },
     [](size_t h) { return uint32_t(h + 12); }, Outcome::Payload, [](size_t h) { return h + 12; }},
};

TEST(ResourcePayload, EnvelopeCutsAndRejectsByLength) {
  for (const Reader& reader : kReaders) {
    for (const EnvelopeCase& c : kEnvelopeCases) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.what);
      const size_t h = reader.header_size;
      // make_resource_file appends file_size bytes after its own header, then resize cuts the
      // whole file back to file_size. The total length is therefore exactly file_size, even when
      // that cuts into the envelope header, as in the 255-byte case.
      std::vector<uint8_t> file = make_resource_file(c.declared(h), counting_bytes(c.file_size(h)));
      file.resize(c.file_size(h));
      const Result<ByteSpan> result = reader.read(file);
      switch (c.outcome) {
        case Outcome::EnvelopeError:
          ASSERT_FALSE(result.ok());
          EXPECT_EQ(result.error().message, "Insufficient data for resource header");
          break;
        case Outcome::KindError:
          ASSERT_FALSE(result.ok());
          EXPECT_EQ(result.error().message, reader.message);
          break;
        case Outcome::Payload:
          ASSERT_TRUE(result.ok()) << result.error().message;
          // This compares pointers, so a reader that copied the payload would fail here.
          EXPECT_EQ(result->data(), file.data() + 256) << "the payload is a view into the file";
          EXPECT_EQ(result->size(), c.length(h));
          break;
      }
    }
  }
}

TEST(ResourcePayload, EmptyFileIsTooShortForTheHeader) {
  for (const Reader& reader : kReaders) {
    const Result<ByteSpan> result = reader.read(ByteSpan{});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Insufficient data for resource header") << reader.name;
  }
}

TEST(ResourcePayloadDeathTest, MisalignedFileBufferStops) {
  const std::vector<uint8_t> file = make_resource_file(counting_bytes(200));
  // A shift of 1 or 4 puts the envelope off an 8-byte boundary. mesh_payload refuses both, so
  // 4-byte alignment is not enough for the file buffer.
  for (size_t shift : {1, 4}) {
    const ShiftedBytes moved = shifted(file, shift);
    EXPECT_DEATH((void)mesh_payload(moved.span()), "not 8-byte aligned") << shift;
  }
}

TEST(IndexFormat, KnownValuesMapToWidthsAndVulkanTypes) {
  struct Case {
    uint32_t stored;
    IndexFormat format;
    uint32_t size;
    VkIndexType vulkan;
  };
  // Stored values 0, 1 and 2 map to 1-, 2- and 4-byte indices, and the 1-byte case maps to the
  // extension's UINT8 index type.
  for (const Case& c : {Case{0, IndexFormat::U8, 1, VK_INDEX_TYPE_UINT8_EXT}, Case{1, IndexFormat::U16, 2, VK_INDEX_TYPE_UINT16},
                        Case{2, IndexFormat::U32, 4, VK_INDEX_TYPE_UINT32}}) {
    EXPECT_EQ(index_format_from_u32(c.stored), c.format);
    EXPECT_EQ(index_size(c.format), c.size);
    EXPECT_EQ(vk_index_type(c.format), c.vulkan);
  }
}

TEST(IndexFormatDeathTest, UnknownValueStops) {
  for (uint32_t stored : {3u, 256u, 0xFFFFFFFFu}) {
    // The pattern is anchored at both ends, so the process must print exactly this line and
    // nothing more.
    EXPECT_DEATH((void)index_format_from_u32(stored), "^Invalid index fomrat\n$") << stored;
  }
}

TEST(HeaderViews, ReadFieldsInPlace) {
  MeshHeader mesh{};
  // Only the low four bits of flags are attribute flags, so 0xFFFFFFF5 masks to 5.
  mesh.flags = 0xFFFFFFF5u;
  mesh.index_format = 2;
  mesh.index_offset = 1200;
  mesh.meshlet_count = 3;
  mesh.meshlet_aux_count = 5;
  mesh.meshlet_offset = 1600;
  mesh.compressed_size = 0;
  mesh.unpacked_size = 1700;
  const std::vector<uint8_t> mesh_file = make_resource_file(bytes_of(mesh));
  const ByteSpan mesh_bytes = *mesh_payload(mesh_file);
  const MeshHeader& mesh_view = mesh_header(mesh_bytes);
  EXPECT_EQ(static_cast<const void*>(&mesh_view), mesh_bytes.data());
  EXPECT_EQ(attribute_flags(mesh_view), 5u) << "bits 4-31 are not attribute flags";
  EXPECT_EQ(mesh_view.index_offset, 1200u);
  EXPECT_EQ(mesh_view.meshlet_aux_count, 5u);
  EXPECT_EQ(mesh_view.meshlet_offset, 1600u);
  EXPECT_EQ(mesh_view.unpacked_size, 1700u);

  TextureHeader texture{};
  texture.width = 256;
  texture.height = 64;
  texture.format = 43;
  texture.mip_count = 9;
  // Each mip level gets its own offset, m * 1000. Reading mips[13] back as 13000 shows the array
  // is read in place at least up to index 13.
  for (uint32_t m = 0; m < kMaxMipLevels; ++m) texture.mips[m] = {m * 1000, 0xDEAD};
  const std::vector<uint8_t> texture_file = make_resource_file(bytes_of(texture));
  const TextureHeader& texture_view = texture_header(*texture_payload(texture_file));
  EXPECT_EQ(texture_view.width, 256u);
  EXPECT_EQ(texture_view.format, 43u);
  EXPECT_EQ(texture_view.mip_count, 9u);
  EXPECT_EQ(texture_view.mips[13].offset, 13000u);

  MaterialInfo material{};
  material.slots[0] = {0, kMaterialSlotColor, 0xFF0000FFu, 0};
  material.slots[2] = {2, kMaterialSlotImage, 7, 0};
  const std::vector<uint8_t> material_file = make_resource_file(bytes_of(material));
  const MaterialInfo& material_view = material_info(*material_payload(material_file));
  EXPECT_EQ(material_view.slots[0].kind, kMaterialSlotColor);
  // The colour value is packed with red in the low byte and alpha in the top byte.
  EXPECT_EQ(material_view.slots[0].value & 0xFFu, 0xFFu) << "red";
  EXPECT_EQ(material_view.slots[0].value >> 24, 0xFFu) << "alpha";
  EXPECT_EQ(material_view.slots[2].value, 7u);
}

TEST(HeaderViewsDeathTest, MisalignedOrShortPayloadStops) {
  const std::vector<uint8_t> bytes = counting_bytes(200);
  const ShiftedBytes by_two = shifted(bytes, 2);
  const ShiftedBytes by_four = shifted(bytes, 4);
  // A 2-byte shift breaks the mesh and texture headers. The material info needs 8-byte alignment,
  // so it fails even at the 4-byte shift that the mesh header accepts.
  EXPECT_DEATH((void)mesh_header(by_two.span()), "mesh header misaligned");
  EXPECT_DEATH((void)texture_header(by_two.span()), "texture header misaligned");
  EXPECT_DEATH((void)material_info(by_four.span()), "material info misaligned");
  // 59 bytes is one short of the 60-byte mesh header.
  EXPECT_DEATH((void)mesh_header(ByteSpan(bytes).first(59)), "mesh header out of bounds");
  (void)mesh_header(by_four.span());  // 4-byte alignment is enough for the mesh header
}

TEST(CompressedRange, EndsAtOrBeforeThePayloadEnd) {
  MeshHeader mesh{};
  mesh.compressed_size = 40;
  std::vector<uint8_t> payload = bytes_of(mesh);
  payload.resize(60 + 40);
  // The compressed range starts right after the kind header, 60 bytes in for a mesh and 136 for a
  // texture, and is compressed_size bytes long.
  const ByteSpan range = mesh_compressed_bytes(payload);
  EXPECT_EQ(range.data(), payload.data() + 60);
  EXPECT_EQ(range.size(), 40u);

  mesh.compressed_size = 0;
  const std::vector<uint8_t> bare = bytes_of(mesh);
  EXPECT_TRUE(mesh_compressed_bytes(bare).empty()) << "a 60-byte payload with compressed_size 0";

  TextureHeader texture{};
  texture.compressed_size = 8;
  std::vector<uint8_t> texture_bytes = bytes_of(texture);
  texture_bytes.resize(136 + 8);
  EXPECT_EQ(texture_compressed_bytes(texture_bytes).data(), texture_bytes.data() + 136);
}

TEST(CompressedRangeDeathTest, RangeLeavingThePayloadStops) {
  // 41 bytes overruns the 40 present by one. 0xFFFFFFFF must be refused as well, although its
  // 32-bit sum with the 60-byte offset would wrap to 59.
  for (uint32_t compressed_size : {41u, 0xFFFFFFFFu}) {
    MeshHeader mesh{};
    mesh.compressed_size = compressed_size;
    std::vector<uint8_t> payload = bytes_of(mesh);
    payload.resize(60 + 40);
    EXPECT_DEATH((void)mesh_compressed_bytes(payload), "mesh compressed range out of bounds") << compressed_size;
  }
  TextureHeader texture{};
  texture.compressed_size = 1;
  const std::vector<uint8_t> texture_bytes = bytes_of(texture);
  // With nothing after the 136-byte texture header, even one compressed byte is out of range.
  EXPECT_DEATH((void)texture_compressed_bytes(texture_bytes), "texture compressed range out of bounds");
}
