#include "assets/lz4_unpack.hpp"

#include <lz4frame.h>

namespace {

// Only for detecting decoded bytes beyond the destination.
constexpr size_t kSurplusPiece = 8 * 1024;

struct DecoderContext {
  LZ4F_dctx* context = nullptr;
  ~DecoderContext() { LZ4F_freeDecompressionContext(context); }
};

}  // namespace

// The whole compressed range is handed over at once and the decoder writes
// straight into the destination, which the library never passes: it decodes
// a block that does not fit the room left through its own buffer and hands
// over only what fits. Once the destination is full, any further byte lands
// in a small surplus piece and fails the unpacking.
Result<void> unpack_lz4_frame(ByteSpan frame, std::span<uint8_t> destination) {
  DecoderContext decoder;
  const LZ4F_errorCode_t created = LZ4F_createDecompressionContext(&decoder.context, LZ4F_VERSION);
  if (LZ4F_isError(created)) return Error(LZ4F_getErrorName(created));

  uint8_t surplus[kSurplusPiece];
  size_t read = 0;
  size_t written = 0;
  for (;;) {
    const bool full = written == destination.size();
    uint8_t* output = full ? surplus : destination.data() + written;
    size_t output_size = full ? sizeof surplus : destination.size() - written;
    size_t input_size = frame.size() - read;
    const size_t hint =
        LZ4F_decompress(decoder.context, output, &output_size, frame.data() + read, &input_size, nullptr);
    if (LZ4F_isError(hint)) return Error(LZ4F_getErrorName(hint));
    read += input_size;
    if (full && output_size > 0) return Error("failed to write whole buffer");
    written += output_size;
    if (hint == 0) break;  // the frame's end mark
    // Without progress the input is used up and nothing is left to flush.
    if (input_size == 0 && output_size == 0) break;
  }
  return {};
}

template <>
Result<void> unpack_lz4_payload<MeshHeader>(ByteSpan payload, std::span<uint8_t> destination) {
  return unpack_lz4_frame(mesh_compressed_bytes(payload), destination);
}

template <>
Result<void> unpack_lz4_payload<TextureHeader>(ByteSpan payload, std::span<uint8_t> destination) {
  return unpack_lz4_frame(texture_compressed_bytes(payload), destination);
}
