#include "assets/lz4_unpack.hpp"

#include <lz4frame.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kInputPiece = 32 * 1024;
constexpr size_t kOutputPiece = 8 * 1024;

struct DecoderContext {
  LZ4F_dctx* context = nullptr;
  ~DecoderContext() { LZ4F_freeDecompressionContext(context); }
};

}  // namespace

Result<void> unpack_lz4_frame(ByteSpan frame, std::span<uint8_t> destination) {
  DecoderContext decoder;
  const LZ4F_errorCode_t created = LZ4F_createDecompressionContext(&decoder.context, LZ4F_VERSION);
  if (LZ4F_isError(created)) return Error(LZ4F_getErrorName(created));

  uint8_t output[kOutputPiece];
  size_t read = 0;
  size_t written = 0;
  for (;;) {
    size_t input_size = std::min(kInputPiece, frame.size() - read);
    size_t output_size = sizeof output;
    const size_t hint =
        LZ4F_decompress(decoder.context, output, &output_size, frame.data() + read, &input_size, nullptr);
    if (LZ4F_isError(hint)) return Error(LZ4F_getErrorName(hint));
    read += input_size;
    if (output_size > destination.size() - written) return Error("failed to write whole buffer");
    if (output_size > 0) std::memcpy(destination.data() + written, output, output_size);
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
