#pragma once

#include <cstdint>
#include <filesystem>

#include "assets/gltf_document.hpp"
#include "common/result.hpp"

// Reads a .gltf or .glb file (told apart by the GLB magic) with every buffer
// loaded and every image decoded, and checks the document's references:
// every index it holds names an existing object. Accessor contents are
// checked later, by the readers that use them.
//
// Images decode to 8 or 16 bits per channel with the channel count of the
// file (1 to 4); only PNG and JPEG data is decoded. With ImageDecoding::Skip
// every image is still read and its header checked, but left without pixels.
//
// `source_stamp`, when given, receives the XXH3-64, seeded with
// kBakedLayoutVersion, of every byte read: the model file, then each file it
// names in the order they are read, each with its length. The same file gives
// the same stamp whether its images are decoded or not, so the baker and the
// loader agree on it.
enum class ImageDecoding { Decode, Skip };
Result<tinygltf::Model> import_gltf(const std::filesystem::path& path, ImageDecoding decoding = ImageDecoding::Decode,
                                    uint64_t* source_stamp = nullptr);
