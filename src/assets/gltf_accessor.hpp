#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "assets/gltf_document.hpp"
#include "common/result.hpp"

// The bytes of an imported glTF buffer. The index must name a buffer of the
// document; every reference to a buffer is checked before it is looked up.
std::span<const uint8_t> buffer_lookup(const tinygltf::Model& document, int buffer);

// Every element of one accessor, tightly packed, with sparse values already
// substituted.
struct AccessorElements {
  int component_type = 0;
  uint32_t components = 0;  // per element
  size_t count = 0;         // elements
  std::vector<uint8_t> bytes;

  template <class T>
  T component(size_t i) const {
    T value;
    std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
    return value;
  }
};

// Reads accessor `index` after checking it: its type must be `type`
// (TINYGLTF_TYPE_SCALAR, _VEC2, _VEC3 or _VEC4), its component type one of
// `component_types`, and every byte it reads (through its buffer view, stride
// and sparse storage) must lie inside the views and buffers it names.
// An accessor with neither a buffer view nor sparse storage yields nothing.
Result<std::optional<AccessorElements>> read_accessor(const tinygltf::Model& document, int index, int type,
                                                      std::initializer_list<int> component_types);

// The components of a float accessor, element after element.
std::vector<float> float_components(const AccessorElements& elements);
