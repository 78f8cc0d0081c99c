/*
 * Runs the CPU half of a frame. update_scene copies the model's nodes, samples every animation
 * binding into the copy, resets the per-frame world-matrix cache, then walks the mesh ranges so
 * each instanced node gets its world matrix and each range one draw record. world_matrix fills
 * WorldMatrices lazily and marks each node done, so later lookups in the same frame, including
 * choose_camera's, reuse the stored matrix; reset_world_matrices must run first with the current
 * node count. Bad indices, missing spline values and parent cycles end the program through fatal.
 */
#include "renderer/frame_maths.hpp"

#include "common/fatal.hpp"
#include "timeline/spline.hpp"

#include <glm/matrix.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// 1 / tan(20 degrees), far / (near - far) and near x far / (near - far), for
// near 0.1 and far 1000, as f32 bit patterns 0x402FD6AC, 0xBF800347, 0xBDCCD20B.
constexpr float kFocalScale = 2.7474775f;
constexpr float kDepthScale = -1.0001f;
constexpr float kDepthOffset = -0.10001f;

// Per-node marks in WorldMatrices::state; a node seen again while still kOnChain means its parent
// links loop.
enum : uint8_t { kNotYet = 0, kOnChain = 1, kDone = 2 };

[[noreturn]] void out_of_bounds(const char* what, uint64_t index, uint64_t length) {
  fatal(std::string("index out of bounds: ") + what + " " + std::to_string(index) + " of " +
        std::to_string(length));
}

// Checks the binding's spline index against that spline list before it is used.
template <class Spline>
const Spline& bound_spline(const std::vector<Spline>& splines, uint32_t index, const char* what) {
  if (index >= splines.size()) out_of_bounds(what, index, splines.size());
  return splines[index];
}

template <class T, class Spline>
T sampled_value(const Spline& spline, float t, size_t& cursor) {
  // The cursor is both read as the starting guess and updated to the segment found.
  auto value = sample_clamped(spline, t, cursor);
  if (!value) fatal("animation spline gave no value at the music time");
  return *value;
}

}  // namespace

float f32_seconds(std::chrono::nanoseconds position) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(position);
  const auto rest = position - whole;
  // Converts whole seconds and the nanosecond remainder separately, e.g. 90.5 s gives 90.0f +
  // 500000000 / 1e9f = 90.5f.
  return static_cast<float>(whole.count()) + static_cast<float>(rest.count()) / 1e9f;
}


void animate_nodes(std::span<const ModelAnimation> animations, float t, std::span<NodeRecord> nodes,
                   std::vector<size_t>& cursors) {
  size_t binding_count = 0;
  // One cursor per binding across all animations, in the order the loops below visit them: with 3
  // and 2 bindings, 5 cursors, and the second animation's first binding uses cursor 3.
  for (const ModelAnimation& animation : animations) binding_count += animation.bindings.size();
  // A cursor left by other animations is only a poor first guess.
  cursors.resize(binding_count);
  size_t* cursor = cursors.data();
  for (const ModelAnimation& animation : animations) {
    for (const AnimationBinding& binding : animation.bindings) {
      if (binding.node >= nodes.size()) out_of_bounds("animation binding node", binding.node, nodes.size());
      NodeRecord& node = nodes[binding.node];
      // Any property other than scale or rotation is treated as a translation.
      if (binding.property == kChannelScale) {
        const auto& spline = bound_spline(animation.scales, binding.spline, "animation binding scale spline");
        const glm::vec3 s = sampled_value<glm::vec3>(spline, t, *cursor);
        node.scale[0] = s.x, node.scale[1] = s.y, node.scale[2] = s.z;
      } else if (binding.property == kChannelRotation) {
        const auto& spline =
            bound_spline(animation.rotations, binding.spline, "animation binding rotation spline");
        const glm::quat q = sampled_value<glm::quat>(spline, t, *cursor);
        // Dividing each component by the four-component length makes the stored quaternion unit
        // length.
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        node.rotation[0] = q.x / length, node.rotation[1] = q.y / length;
        node.rotation[2] = q.z / length, node.rotation[3] = q.w / length;
      } else {
        const auto& spline =
            bound_spline(animation.translations, binding.spline, "animation binding translation spline");
        const glm::vec3 v = sampled_value<glm::vec3>(spline, t, *cursor);
        node.translation[0] = v.x, node.translation[1] = v.y, node.translation[2] = v.z;
      }
      // Advanced for every binding, whatever its property, so the cursor stays paired with its
      // binding.
      ++cursor;
    }
  }
}

void reset_world_matrices(WorldMatrices& worlds, size_t node_count) {
  worlds.matrices.resize(node_count);
  // Every node starts as kNotYet; matrices keep stale contents but are only read for nodes marked
  // kDone.
  worlds.state.assign(node_count, kNotYet);
  worlds.chain.clear();
}

namespace {

// Climbs to a root or to a node already done, then multiplies back down.
[[gnu::noinline]] void world_matrix_through_chain(WorldMatrices& worlds, std::span<const NodeRecord> nodes,
                                                  uint32_t node) {
  // Walks from the asked node upwards, marking each node kOnChain, until it reaches a root or a
  // parent already done; e.g. node 5 with parent 3 whose parent 0 is a root gives chain [5, 3, 0].
  worlds.chain.clear();
  uint32_t at = node;
  for (;;) {
    if (worlds.state[at] == kOnChain) fatal("scene node parents form a cycle through node " + std::to_string(at));
    worlds.state[at] = kOnChain;
    worlds.chain.push_back(at);
    const uint32_t parent = nodes[at].parent;
    if (parent == kNoParent) break;
    // A parent index out of range stops the program before it is used to index state.
    if (parent >= nodes.size()) out_of_bounds("scene node parent", parent, nodes.size());
    if (worlds.state[parent] == kDone) break;
    at = parent;
  }
  // Goes from the top of the chain down, so each parent's matrix is done before its child's: for
  // [5, 3, 0] it computes 0, then 3, then 5.
  for (size_t i = worlds.chain.size(); i-- > 0;) {
    const uint32_t k = worlds.chain[i];
    const uint32_t parent = nodes[k].parent;
    worlds.matrices[k] = parent == kNoParent ? local_matrix(nodes[k])
                                             : child_world_matrix(worlds.matrices[parent], nodes[k]);
    worlds.state[k] = kDone;
  }
}

}  // namespace

const glm::mat4& world_matrix(WorldMatrices& worlds, std::span<const NodeRecord> nodes, uint32_t node) {
  if (node >= nodes.size()) out_of_bounds("scene node", node, nodes.size());
  // Requires reset_world_matrices for this node count first, since state is indexed directly.
  if (worlds.state[node] != kDone) {
    // Most nodes are roots or children of a node already done: no chain to walk.
    const uint32_t parent = nodes[node].parent;
    if (parent == kNoParent) {
      worlds.matrices[node] = local_matrix(nodes[node]);
      worlds.state[node] = kDone;
    } else if (parent < nodes.size() && worlds.state[parent] == kDone) {
      worlds.matrices[node] = child_world_matrix(worlds.matrices[parent], nodes[node]);
      worlds.state[node] = kDone;
    } else {
      world_matrix_through_chain(worlds, nodes, node);
    }
  }
  return worlds.matrices[node];
}

std::optional<uint32_t> find_camera_node(std::span<const NodeRecord> nodes, uint64_t name_hash) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Returns the first match in node order, so a duplicate name hash on a later camera node is
    // never found.
    if (nodes[i].kind == kNodeKindCamera && nodes[i].name_hash == name_hash) return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

void build_instances(std::span<const RangeRecord> ranges, std::span<const uint32_t> index_list,
                     std::span<const NodeRecord> nodes, WorldMatrices& worlds, std::vector<uint32_t>& instance_nodes,
                     std::vector<DrawRecord>& draw_records) {
  for (const RangeRecord& range : ranges) {
    // Summed in 64 bits so first + count cannot wrap past the index list's size check.
    const uint64_t end = uint64_t(range.first) + range.count;
    if (end > index_list.size()) out_of_bounds("mesh instance range end", end, index_list.size());
    // The draw's first instance is the instance list's length before this range's entries are
    // appended, e.g. 10 entries already and a range of 3 gives first_instance 10 and instances
    // 10..12.
    const auto first_instance = static_cast<uint32_t>(instance_nodes.size());
    for (uint32_t entry = range.first; entry < end; ++entry) {
      // Called for its side effect: the node's world matrix is stored in worlds for the instance
      // list to read.
      world_matrix(worlds, nodes, index_list[entry]);
      instance_nodes.push_back(index_list[entry]);
    }
    draw_records.push_back(DrawRecord{range.mesh, first_instance, range.count});
  }
}

void update_scene(std::span<const NodeRecord> nodes, std::span<const RangeRecord> ranges,
                  std::span<const uint32_t> index_list, std::span<const ModelAnimation> animations, float t,
                  FrameLists& lists) {
  // Animates a copy, so the model's own nodes keep their rest values for the next frame.
  lists.animated_nodes.assign(nodes.begin(), nodes.end());
  animate_nodes(animations, t, lists.animated_nodes, lists.spline_cursors);
  // Must follow animation, since world matrices are built from the animated nodes.
  reset_world_matrices(lists.worlds, nodes.size());
  lists.instance_nodes.clear();
  lists.draw_records.clear();
  build_instances(ranges, index_list, lists.animated_nodes, lists.worlds, lists.instance_nodes, lists.draw_records);
}

void clear_scene(FrameLists& lists) {
  // Leaves every list empty with capacity kept, so no instance or draw is recorded.
  lists.animated_nodes.clear();
  reset_world_matrices(lists.worlds, 0);
  lists.instance_nodes.clear();
  lists.draw_records.clear();
}

glm::mat4 projection_matrix(uint32_t width, uint32_t height) {
  // Width over height, e.g. 1920 × 1080 gives 1.777…, so m[0][0] is about 1.545.
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  glm::mat4 m(0.0f);
  m[0][0] = kFocalScale / aspect;
  // Negative so clip-space Y points down.
  m[1][1] = -kFocalScale;
  m[2][2] = kDepthScale;
  // glm indexes [column][row], so this places -1 in row 3 of column 2: clip w becomes the negated
  // view-space z.
  m[2][3] = -1.0f;
  m[3][2] = kDepthOffset;
  return m;
}

// The view matrix is the inverse of the node's camera-to-world matrix, which is kept as
// inverse_view.
Camera node_camera(const glm::mat4& world) { return Camera{glm::inverse(world), world}; }

Camera orbit_camera(float distance, float yaw, float pitch) {
  // With yaw 0 and pitch 0 the eye is at (0, 0, distance) on +Z.
  const glm::vec3 eye = distance * glm::vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                             std::cos(yaw) * std::cos(pitch));
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  // For that eye f = (0, 0, -1), s = cross(f, up) = (1, 0, 0) and u = (0, 1, 0), the usual
  // right-handed look-at basis.
  const glm::vec3 f = glm::normalize(glm::vec3(0.0f) - eye);
  const glm::vec3 s = glm::normalize(glm::cross(f, up));
  const glm::vec3 u = glm::cross(s, f);
  glm::mat4 view(1.0f);
  // Rows of the rotation are s, u and -f, written into the columns by component.
  view[0] = glm::vec4(s.x, u.x, -f.x, 0.0f);
  view[1] = glm::vec4(s.y, u.y, -f.y, 0.0f);
  view[2] = glm::vec4(s.z, u.z, -f.z, 0.0f);
  // The translation moves the eye to the origin: its position dotted with each basis row, negated
  // for s and u and positive for -f.
  view[3] = glm::vec4(-glm::dot(s, eye), -glm::dot(u, eye), glm::dot(f, eye), 1.0f);
  return Camera{view, glm::inverse(view)};
}

Camera choose_camera(std::optional<uint64_t> shot_hash, std::span<const NodeRecord> nodes, WorldMatrices& worlds,
                     const OrbitState& orbit) {
  if (shot_hash) {
    // world_matrix uses the frame's cache, so the camera node's matrix is computed once even when
    // it also has instances.
    if (auto node = find_camera_node(nodes, *shot_hash)) return node_camera(world_matrix(worlds, nodes, *node));
  }
  return orbit_camera(orbit.distance, orbit.yaw, orbit.pitch);
}

// Copies the 16 floats in glm's column-major storage order.
void store_matrix(float (&out)[16], const glm::mat4& matrix) { std::memcpy(out, &matrix[0][0], sizeof(out)); }

glm::mat4 load_matrix(const float (&in)[16]) {
  glm::mat4 matrix;
  std::memcpy(&matrix[0][0], in, sizeof(in));
  return matrix;
}

// Takes the projection from projection_matrix and the view pair from the camera, then stores both
// products.
FrameConstants frame_constants(const FrameInputs& inputs) {
  const glm::mat4 projection = projection_matrix(inputs.width, inputs.height);
  const glm::mat4 inverse_projection = glm::inverse(projection);
  FrameConstants constants{};
  constants.elapsed_time = inputs.elapsed_time;
  constants.fade = inputs.fade;
  constants.extent_f[0] = static_cast<float>(inputs.width);
  constants.extent_f[1] = static_cast<float>(inputs.height);
  constants.extent_u[0] = inputs.width;
  constants.extent_u[1] = inputs.height;
  store_matrix(constants.projection, projection);
  store_matrix(constants.inverse_projection, inverse_projection);
  store_matrix(constants.view, inputs.camera.view);
  store_matrix(constants.inverse_view, inputs.camera.inverse_view);
  store_matrix(constants.view_projection, projection * inputs.camera.view);
  store_matrix(constants.inverse_view_projection, inputs.camera.inverse_view * inverse_projection);
  return constants;
}

uint32_t draw_data_start(size_t material_count) {
  // In 64 bits so the product cannot wrap before it is compared with FRAME_SLOT_SIZE.
  const uint64_t start = FRAME_CONSTANTS_SIZE + uint64_t(sizeof(GpuMaterial)) * material_count;
  if (start > FRAME_SLOT_SIZE) {
    fatal("the model's " + std::to_string(material_count) + " materials do not fit the frame slot");
  }
  return static_cast<uint32_t>(start);
}

DispatchSize post_processing_dispatch(uint32_t width, uint32_t height) {
  // Ceiling division into 8 × 8 groups, e.g. 1080 rows give 135 groups.
  return DispatchSize{(width + 7) / 8, (height + 7) / 8, 1};
}
