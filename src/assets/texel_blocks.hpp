#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What a texture's image can be made of, by what the loader does with it: a
// colour image it copies level by level and samples through a colour view.
enum class TexelKind : uint8_t {
  Color,
  DepthStencil,  // copied and viewed per aspect, never as colour
  YCbCr,         // 4:2:2 or planar: sampled only through a conversion
};

// The texel block of a format, as Vulkan's format compatibility table gives
// it: a copy from a buffer reads whole blocks of `bytes` bytes, each covering
// `width` x `height` texels, and starts on a multiple of `bytes`.
struct TexelBlock {
  uint32_t bytes = 0;
  uint32_t width = 1;
  uint32_t height = 1;
  TexelKind kind = TexelKind::Color;
};

// One row of the table: the formats first to last (VkFormat values, both
// included) share one texel block.
struct TexelBlockRow {
  uint32_t first;
  uint32_t last;
  TexelBlock block;
};

// Every VkFormat, in ascending order without overlaps.
std::span<const TexelBlockRow> texel_block_table();

// None for a value that names no format (VK_FORMAT_UNDEFINED among them).
std::optional<TexelBlock> texel_block(uint32_t format);

// Bytes of one texel block of `format`: a copy from a buffer must start on a
// multiple of it. None for values that name no format.
std::optional<uint32_t> texel_block_bytes(uint32_t format);

// Bytes of one level of width x height texels in tightly packed whole blocks.
uint64_t level_size(const TexelBlock& block, uint32_t width, uint32_t height);

// The same for `format`; none for values that name no format.
std::optional<uint64_t> texture_level_size(uint32_t format, uint32_t width, uint32_t height);
