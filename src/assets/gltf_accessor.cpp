/*
 * Reads one glTF accessor into tightly packed element bytes after checking every byte it touches.
 * read_accessor checks the accessor's type and component type, then sizes a zero-filled output
 * from count × element size under a byte limit. It copies each element from its buffer view,
 * following the stride, through view_bytes; view_bytes resolves a view to a span of its buffer via
 * buffer_lookup. substitute_sparse then overwrites the listed elements. float_components and
 * AccessorElements::component read the packed result.
 */
#include "assets/gltf_accessor.hpp"

#include <tiny_gltf.h>

#include <algorithm>
#include <string>

namespace {

// Far above any model this player draws. An accessor without a buffer view
// starts from zeros that no data in the file backs, so its own limit is lower.
constexpr size_t kMaxAccessorBytes = size_t{1} << 28;
// 2^28 bytes is 256 MiB; 2^24 bytes is 16 MiB, used when no buffer view backs the data.
constexpr size_t kMaxZeroFilledBytes = size_t{1} << 24;

std::string text(size_t n) { return std::to_string(n); }
std::string text(int n) { return std::to_string(n); }

// Matrix types and unknown types give 0, which read_accessor treats as unsupported.
uint32_t type_components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
  }
}

const char* type_name(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return "SCALAR";
    case TINYGLTF_TYPE_VEC2: return "VEC2";
    case TINYGLTF_TYPE_VEC3: return "VEC3";
    case TINYGLTF_TYPE_VEC4: return "VEC4";
    default: return "a matrix";
  }
}

// 0 marks a component type with no known size; read_accessor rejects it.
size_t component_size(int component_type) {
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// offset + size <= limit, without wrapping.
bool fits(size_t offset, size_t size, size_t limit) {
  // __builtin_add_overflow reports wrap, so a huge offset cannot wrap around to a small end that
  // passes the limit.
  size_t end = 0;
  return !__builtin_add_overflow(offset, size, &end) && end <= limit;
}

// Checks the view index, the buffer index and the view's byte range before buffer_lookup is
// reached, so the subspan always lies inside the buffer.
Result<std::span<const uint8_t>> view_bytes(const tinygltf::Model& document, int index) {
  if (index < 0 || static_cast<size_t>(index) >= document.bufferViews.size())
    return Error("buffer view " + text(index) + " does not exist");
  const tinygltf::BufferView& view = document.bufferViews[index];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= document.buffers.size())
    return Error("buffer view " + text(index) + " names buffer " + text(view.buffer) + ", which does not exist");
  std::span<const uint8_t> buffer = buffer_lookup(document, view.buffer);
  if (!fits(view.byteOffset, view.byteLength, buffer.size()))
    return Error("buffer view " + text(index) + " reaches past the end of buffer " + text(view.buffer));
  return buffer.subspan(view.byteOffset, view.byteLength);
}

// i is an element index, not a byte index; the caller has already checked that count × index size
// bytes fit in the span.
uint32_t sparse_index(std::span<const uint8_t> bytes, size_t i, int component_type) {
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return bytes[i];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, bytes.data() + 2 * i, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, bytes.data() + 4 * i, 4);
      return v;
    }
  }
}

// Overwrites chosen elements of out, which already holds accessor.count elements, either copied or
// zero-filled.
Result<void> substitute_sparse(const tinygltf::Model& document, const tinygltf::Accessor& accessor,
                               AccessorElements& out, size_t element_size, const std::string& name) {
  const auto& sparse = accessor.sparse;
  // With count at most accessor.count, count × element_size is at most the byte total
  // read_accessor already bounded, so the fits sizes below cannot overflow.
  if (sparse.count < 1 || static_cast<size_t>(sparse.count) > accessor.count)
    return Error(name + ": sparse count " + text(sparse.count) + " is not between 1 and " + text(accessor.count));
  size_t count = static_cast<size_t>(sparse.count);
  // index_size is only meaningful after the check below, which limits the type to the three
  // unsigned types of size 1, 2 or 4.
  size_t index_size = component_size(sparse.indices.componentType);
  if (sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
      sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
    return Error(name + ": sparse indices must be unsigned integers");
  // Negative offsets are refused before being cast to size_t, where they would turn into huge
  // values.
  if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) return Error(name + ": negative sparse offset");

  auto indices = view_bytes(document, sparse.indices.bufferView);
  if (!indices.ok()) return Error(name + ": sparse indices", std::move(indices).error());
  auto values = view_bytes(document, sparse.values.bufferView);
  if (!values.ok()) return Error(name + ": sparse values", std::move(values).error());
  // Both counts are bounded by the accessor's element count, whose byte size was checked.
  if (!fits(static_cast<size_t>(sparse.indices.byteOffset), count * index_size, indices->size()))
    return Error(name + ": sparse indices reach past the end of buffer view " + text(sparse.indices.bufferView));
  if (!fits(static_cast<size_t>(sparse.values.byteOffset), count * element_size, values->size()))
    return Error(name + ": sparse values reach past the end of buffer view " + text(sparse.values.bufferView));

  // The fits checks above prove count indices and count values lie inside their views from these
  // offsets.
  auto index_bytes = indices->subspan(static_cast<size_t>(sparse.indices.byteOffset));
  const uint8_t* value_bytes = values->data() + sparse.values.byteOffset;
  for (size_t k = 0; k < count; ++k) {
    uint32_t target = sparse_index(index_bytes, k, sparse.indices.componentType);
    // Bounding each target by accessor.count keeps the copy below inside out.bytes. For example,
    // with 4 elements of 12 bytes, target 3 writes bytes 36–47.
    if (target >= accessor.count)
      return Error(name + ": sparse index " + text(size_t{target}) + " is not below the count " + text(accessor.count));
    // A later duplicate index overwrites an earlier one, since the values are copied in index-list
    // order.
    std::memcpy(out.bytes.data() + target * element_size, value_bytes + k * element_size, element_size);
  }
  return {};
}

}  // namespace

// at() throws on a bad index; callers check the index first, so this is never expected to fire.
std::span<const uint8_t> buffer_lookup(const tinygltf::Model& document, int buffer) {
  const std::vector<unsigned char>& data = document.buffers.at(static_cast<size_t>(buffer)).data;
  return {data.data(), data.size()};
}

Result<std::optional<AccessorElements>> read_accessor(const tinygltf::Model& document, int index, int type,
                                                      std::initializer_list<int> component_types) {
  if (index < 0 || static_cast<size_t>(index) >= document.accessors.size())
    return Error("accessor " + text(index) + " does not exist");
  const tinygltf::Accessor& accessor = document.accessors[index];
  std::string name = "accessor " + text(index);
  // The second test rejects a requested matrix type even when the accessor matches it.
  if (accessor.type != type || type_components(type) == 0)
    return Error(name + " is " + type_name(accessor.type) + ", not " + type_name(type));
  // The component type must be in the caller's list and also have a known size.
  if (std::find(component_types.begin(), component_types.end(), accessor.componentType) == component_types.end() ||
      component_size(accessor.componentType) == 0)
    return Error(name + " has the unsupported component type " + text(accessor.componentType));
  // -1 means "no buffer view"; any other negative value is malformed.
  if (accessor.bufferView < -1) return Error(name + " names buffer view " + text(accessor.bufferView));
  // With neither a view nor sparse data there is nothing to read, so the caller gets an empty
  // optional rather than zeros.
  if (accessor.bufferView == -1 && !accessor.sparse.isSparse) return std::optional<AccessorElements>();

  AccessorElements out;
  out.component_type = accessor.componentType;
  out.components = type_components(type);
  out.count = accessor.count;
  // For example, VEC3 of FLOAT gives 3 × 4 = 12 bytes per element.
  size_t element_size = out.components * component_size(accessor.componentType);
  size_t total = 0;
  // A sparse-only accessor starts as zeros no file data backs, so it gets the smaller 16 MiB
  // limit.
  size_t limit = accessor.bufferView == -1 ? kMaxZeroFilledBytes : kMaxAccessorBytes;
  if (__builtin_mul_overflow(accessor.count, element_size, &total) || total > limit)
    return Error(name + " with " + text(accessor.count) + " elements is too large");
  // Zero-filling gives a sparse-only accessor its base values; copied elements overwrite them
  // otherwise.
  out.bytes.assign(total, 0);

  // With count 0 the count - 1 below would wrap, so the copy is skipped and out stays empty.
  if (accessor.bufferView >= 0 && accessor.count > 0) {
    auto view = view_bytes(document, accessor.bufferView);
    if (!view.ok()) return Error(name, std::move(view).error());
    size_t stride = document.bufferViews[accessor.bufferView].byteStride;
    // Stride 0 means tightly packed.
    if (stride == 0) stride = element_size;
    if (stride < element_size)
      return Error(name + ": the byte stride " + text(stride) + " of buffer view " + text(accessor.bufferView) +
                   " is smaller than its " + text(element_size) + "-byte elements");
    // Only the last element's end is checked: stride × (count - 1) + byteOffset + element_size ≤
    // view size. For example, stride 16, count 3, offset 4, 12-byte elements need 36 + 12 = 48
    // bytes.
    size_t last_start = 0;
    if (__builtin_mul_overflow(stride, accessor.count - 1, &last_start) ||
        __builtin_add_overflow(last_start, accessor.byteOffset, &last_start) ||
        !fits(last_start, element_size, view->size()))
      return Error(name + " reaches past the end of buffer view " + text(accessor.bufferView));
    // Every earlier element starts below last_start, so each copy stays inside the view.
    const uint8_t* source = view->data() + accessor.byteOffset;
    for (size_t i = 0; i < accessor.count; ++i)
      std::memcpy(out.bytes.data() + i * element_size, source + i * stride, element_size);
  }
  // Sparse values are applied after the dense copy so they replace it.
  if (accessor.sparse.isSparse) {
    if (auto substituted = substitute_sparse(document, accessor, out, element_size, name); !substituted.ok())
      return substituted.error();
  }
  return std::optional<AccessorElements>(std::move(out));
}

// Precondition: the accessor's components are FLOAT; the bytes are reinterpreted as floats with no
// conversion.
std::vector<float> float_components(const AccessorElements& elements) {
  std::vector<float> values(elements.count * elements.components);
  if (!values.empty()) std::memcpy(values.data(), elements.bytes.data(), values.size() * sizeof(float));
  return values;
}
