#pragma once

#include <cstdint>
#include <span>

#include "assets/resource_formats.hpp"
#include "common/result.hpp"

// Decodes one LZ4 frame into the start of `destination`, straight into it,
// never past its end. Decoding ends at the frame's end mark (later bytes are
// ignored) or when the input runs out (a cut frame simply yields fewer
// bytes); the rest of `destination` is left as it was. More decoded bytes
// than `destination` holds fail with "failed to write whole buffer"; a
// library error carries the library's error text.
Result<void> unpack_lz4_frame(ByteSpan frame, std::span<uint8_t> destination);

// The frame that follows a mesh or texture payload's header, unpacked into
// `destination`. A compressed_size that leaves the payload stops the program.
template <class Header>
Result<void> unpack_lz4_payload(ByteSpan payload, std::span<uint8_t> destination);

template <>
Result<void> unpack_lz4_payload<MeshHeader>(ByteSpan payload, std::span<uint8_t> destination);
template <>
Result<void> unpack_lz4_payload<TextureHeader>(ByteSpan payload, std::span<uint8_t> destination);
