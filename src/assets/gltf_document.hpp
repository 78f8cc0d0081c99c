#pragma once

// The glTF reader's document types, only declared: the reader's header, and
// the JSON library under it, stay in the .cpp files that parse.
namespace tinygltf {
class Model;
struct Primitive;
}  // namespace tinygltf
