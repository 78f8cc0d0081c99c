/*
 * Turns one tinygltf primitive into a MeshPrimitive. Each attribute is looked up by its semantic,
 * read through read_accessor with its allowed element and component types, and widened into float
 * arrays. Indices are widened to 32 bits, and strips and fans are rewritten as plain triangle
 * lists. An accessor error is wrapped with the semantic's name, and an attribute with zero
 * elements reads as absent. Positions are read first; without them the primitive returns with only
 * its material set.
 */
#include "assets/gltf_primitive.hpp"

#include <tiny_gltf.h>

#include <bit>
#include <string>

#include "assets/gltf_accessor.hpp"

namespace {

// The exact single-precision factors 1/255 and 1/65535 that texture
// coordinates stored as unsigned integers are scaled by.
const float kByteScale = std::bit_cast<float>(0x3B808081u);
const float kShortScale = std::bit_cast<float>(0x37800080u);

// The accessor index the semantic maps to, or -1 when the primitive lists no such attribute;
// read_attribute treats -1 as absent.
int attribute_accessor(const tinygltf::Primitive& primitive, const char* semantic) {
  auto found = primitive.attributes.find(semantic);
  return found == primitive.attributes.end() ? -1 : found->second;
}

Result<std::optional<AccessorElements>> read_attribute(const tinygltf::Model& document,
                                                       const tinygltf::Primitive& primitive, const char* semantic,
                                                       int type, std::initializer_list<int> component_types) {
  int accessor = attribute_accessor(primitive, semantic);
  // A missing attribute is not an error: the empty optional tells the caller to leave that list
  // unset.
  if (accessor < 0) return std::optional<AccessorElements>();
  auto elements = read_accessor(document, accessor, type, component_types);
  // The semantic, such as "NORMAL", prefixes the accessor's error so the message names the failing
  // attribute.
  if (!elements.ok()) return Error(semantic, std::move(elements).error());
  // A zero-length accessor is treated like a missing one, so its list stays unset instead of
  // becoming an empty list that would not be as long as the positions.
  if (*elements && (*elements)->count == 0) return std::optional<AccessorElements>();
  return elements;
}

// Groups a flat component list into arrays of N, taking the first N of each stride-sized run;
// leftover components that do not fill a whole stride are dropped, so 7 floats with stride 3 give
// 2 vectors.
template <size_t N>
std::vector<std::array<float, N>> vectors(const std::vector<float>& components, size_t stride) {
  std::vector<std::array<float, N>> out(components.size() / stride);
  for (size_t i = 0; i < out.size(); ++i)
    for (size_t c = 0; c < N; ++c) out[i][c] = components[i * stride + c];
  return out;
}

// Component c of coordinate i sits at k = i * 2 + c. Integer forms are scaled so that 0 stays 0
// and the type's maximum comes out at about 1. read_attribute only allows float, unsigned byte and
// unsigned short, so the default case is float.
std::vector<std::array<float, 2>> tex_coords(const AccessorElements& elements) {
  std::vector<std::array<float, 2>> out(elements.count);
  for (size_t i = 0; i < out.size(); ++i) {
    for (size_t c = 0; c < 2; ++c) {
      size_t k = i * 2 + c;
      switch (elements.component_type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i][c] = elements.component<uint8_t>(k) * kByteScale; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: out[i][c] = elements.component<uint16_t>(k) * kShortScale; break;
        default: out[i][c] = elements.component<float>(k); break;
      }
    }
  }
  return out;
}

// The caller allows only the three unsigned types, so the default case reads 32-bit indices; all
// three are widened to uint32_t.
std::vector<uint32_t> indices(const AccessorElements& elements) {
  std::vector<uint32_t> out(elements.count);
  for (size_t i = 0; i < out.size(); ++i) {
    switch (elements.component_type) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = elements.component<uint8_t>(i); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: out[i] = elements.component<uint16_t>(i); break;
      default: out[i] = elements.component<uint32_t>(i); break;
    }
  }
  return out;
}

// glTF numbers a strip's triangle i as (i, i + 1 + i % 2, i + 2 - i % 2) and
// a fan's as (i + 1, i + 2, 0), which keeps every triangle's winding.
std::vector<uint32_t> strip_triangles(const std::vector<uint32_t>& strip) {
  std::vector<uint32_t> out;
  // Fewer than three indices form no triangle, so the result is empty.
  if (strip.size() < 3) return out;
  out.reserve((strip.size() - 2) * 3);
  // For the strip [0, 1, 2, 3], i = 0 gives (0, 1, 2) and i = 1 gives (1, 3, 2), swapping the odd
  // triangle's last two indices.
  for (size_t i = 0; i + 2 < strip.size(); ++i)
    out.insert(out.end(), {strip[i], strip[i + 1 + i % 2], strip[i + 2 - i % 2]});
  return out;
}

std::vector<uint32_t> fan_triangles(const std::vector<uint32_t>& fan) {
  std::vector<uint32_t> out;
  if (fan.size() < 3) return out;
  out.reserve((fan.size() - 2) * 3);
  // For the fan [0, 1, 2, 3] this gives (1, 2, 0) and then (2, 3, 0), with the first index shared
  // by every triangle.
  for (size_t i = 0; i + 2 < fan.size(); ++i) out.insert(out.end(), {fan[i + 1], fan[i + 2], fan[0]});
  return out;
}

}  // namespace

Result<MeshPrimitive> read_mesh_primitive(const tinygltf::Model& document, const tinygltf::Primitive& primitive) {
  // Modes outside the points-to-fan range are refused before any accessor is read.
  if (primitive.mode < TINYGLTF_MODE_POINTS || primitive.mode > TINYGLTF_MODE_TRIANGLE_FAN)
    return Error("unknown mode " + std::to_string(primitive.mode));
  MeshPrimitive out;
  // A primitive without a material (-1) is given material 0.
  out.material = primitive.material >= 0 ? static_cast<uint32_t>(primitive.material) : 0;

  auto positions =
      read_attribute(document, primitive, "POSITION", TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT});
  if (!positions.ok()) return positions.error();
  // Normals, tangents, coordinates and indices are not read when positions are missing, so their
  // errors cannot fail such a primitive.
  if (!*positions) return out;
  out.positions = vectors<3>(float_components(**positions), 3);

  auto normals = read_attribute(document, primitive, "NORMAL", TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT});
  if (!normals.ok()) return normals.error();
  if (*normals) out.normals = vectors<3>(float_components(**normals), 3);

  auto tangents = read_attribute(document, primitive, "TANGENT", TINYGLTF_TYPE_VEC4, {TINYGLTF_COMPONENT_TYPE_FLOAT});
  if (!tangents.ok()) return tangents.error();
  if (*tangents) {
    out.tangents = vectors<4>(float_components(**tangents), 4);
    // Only w's sign means anything; a w of 0 or NaN would leave no bitangent.
    for (std::array<float, 4>& t : *out.tangents) t[3] = t[3] < 0.0f ? -1.0f : 1.0f;
  }

  auto coords = read_attribute(document, primitive, "TEXCOORD_0", TINYGLTF_TYPE_VEC2,
                               {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT});
  if (!coords.ok()) return coords.error();
  if (*coords) out.tex_coords = tex_coords(**coords);

  // Without an indices accessor (-1) the index list stays empty.
  if (primitive.indices >= 0) {
    auto elements = read_accessor(document, primitive.indices, TINYGLTF_TYPE_SCALAR,
                                  {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                   TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT});
    if (!elements.ok()) return Error("indices", std::move(elements).error());
    if (*elements) out.indices = indices(**elements);
  }
  // Strips and fans are rewritten only after the raw index list is complete, because both
  // conversions depend on the original order.
  switch (primitive.mode) {
    case TINYGLTF_MODE_TRIANGLES: break;
    case TINYGLTF_MODE_TRIANGLE_STRIP: out.indices = strip_triangles(out.indices); break;
    case TINYGLTF_MODE_TRIANGLE_FAN: out.indices = fan_triangles(out.indices); break;
    default: out.indices.clear(); break;  // points and lines draw no triangle
  }
  return out;
}
