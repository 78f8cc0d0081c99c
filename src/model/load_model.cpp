/*
 * Loads a model into the renderer in stages that first write into a NewModel. It counts the glTF's
 * meshes, materials and used images while reading every resource file ahead, then checks the
 * scene. It creates a GPU buffer per primitive and an image per used texture, unpacks all
 * compressed data into one staging buffer and copies it over in one submission. After reading the
 * materials, install releases the current model and moves the new parts in; animations, a new
 * scene version and the BLAS builds follow. A failure before install leaves the current model in
 * place, and load_model releases what the NewModel holds.
 */
#include "model/load_model.hpp"

#include "assets/lz4_unpack.hpp"
#include "assets/model_counts.hpp"
#include "assets/model_key.hpp"
#include "assets/resource_store.hpp"
#include "assets/scene_resource.hpp"
#include "common/fatal.hpp"
#include "common/parallel_for.hpp"
#include "model/blas.hpp"
#include "model/gpu_material.hpp"
#include "model/mesh_buffer.hpp"
#include "model/mesh_checks.hpp"
#include "model/resource_checks.hpp"
#include "model/resource_reads.hpp"
#include "model/scene_checks.hpp"
#include "model/upload_layout.hpp"
#include "renderer/descriptor_write.hpp"
#include "renderer/draw_data.hpp"
#include "renderer/gpu_release.hpp"
#include "renderer/image_barrier.hpp"
#include "renderer/one_off_submit.hpp"
#include "renderer/vk_check.hpp"
#include "scene/model_animation.hpp"
#include "scene/scene_update.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Prints one timing line for a step: the microseconds elapsed since start on the steady clock.
void print_timing(const char* step, const std::string& key, Clock::time_point start) {
  print_load_timing(step, key, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
}

// What a load has made so far; released again when the load fails.
struct NewModel {
  std::vector<std::vector<GpuPrimitive>> meshes;
  std::vector<GpuImage> images;
  std::vector<ResourceBytes> mesh_files;     // one per primitive, in mesh and primitive order
  std::vector<std::string> mesh_keys;        // likewise
  std::vector<PrimitiveCounts> primitive_counts;  // likewise
  std::vector<ResourceBytes> texture_files;  // one per used image, in image order
  std::vector<TextureHeader> texture_headers;
  std::vector<uint32_t> texture_elements;
  std::optional<GpuBuffer> staging;
  std::vector<GpuMaterial> materials;
  ResourceBytes scene;
  // Every resource file of the load, read ahead; each part must be whole,
  // written for its key and baked from this model file.
  ResourceReads reads;
};

void release_new_model(Renderer& renderer, NewModel& made) {
  // The staging buffer is still set only when upload stopped partway, since a finished upload
  // resets it.
  if (made.staging) release_buffer(renderer.device, renderer.allocator, *made.staging);
  release_model_memory(renderer, made.images, made.meshes);
}

// Every index of the scene must lead somewhere, so that no frame stops on it,
// and its draws must fit a frame slot with the overlay. A sealed payload too
// short for its header can only be crafted: it would draw nothing, silently.
Result<void> check_scene(const Renderer& renderer, const ResourceBytes& scene, const ModelCounts& counts) {
  Result<ByteSpan> payload = scene_payload(scene);
  if (!payload) return std::move(payload).error();
  if (auto contents = check_scene_contents(*payload, counts.meshes.size()); !contents) return contents;
  std::vector<size_t> primitives_per_mesh;
  for (const auto& mesh : counts.meshes) primitives_per_mesh.push_back(mesh.size());
  // A model without materials still gets the default material, so at least one is counted.
  const size_t material_count = std::max<size_t>(counts.material_count, 1);
  // The worst case depends on whether mesh-shader functions are loaded, which is the draw path the
  // renderer will take.
  return check_frame_data_fits(frame_data_worst_case(scene_ranges(*payload), primitives_per_mesh, material_count,
                                                     renderer.mesh_fns.has_value()));
}

Result<GpuPrimitive> create_primitive(Renderer& renderer, const MeshHeader& header, const PrimitiveCounts& counts) {
  // For a U8 source, the layout's index_offset is where unpack_into_staging writes the indices
  // after widening them to 16 bits.
  const MeshBufferLayout layout = mesh_buffer_layout(header, counts.index_count);
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  // A primitive without data still gets a small buffer, so that its address
  // and index binding stay valid; nothing is copied into it.
  info.size = std::max<VkDeviceSize>(layout.size, 4);
  info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
               VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
  // Not a valid usage without the acceleration-structure extension.
  if (renderer.accel_fns) info.usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // GPU-only memory: it is filled only by the copy that record_upload records from staging.
  auto buffer = create_gpu_buffer(renderer.device, *renderer.allocator, info,
                                  MemoryLocation::GpuOnly, "Mesh Buffer");
  if (!buffer) return std::move(buffer).error();

  GpuPrimitive primitive;
  primitive.buffer = std::move(*buffer);
  primitive.index_offset = layout.index_offset;
  primitive.meshlet_offset = header.meshlet_offset;
  primitive.vertex_count = counts.vertex_count;
  primitive.index_count = counts.index_count;
  primitive.meshlet_count = header.meshlet_count;
  primitive.meshlet_aux_count = header.meshlet_aux_count;
  primitive.attribute_flags = attribute_flags(header);
  primitive.material = counts.material;
  primitive.index_format = static_cast<uint8_t>(layout.index_format);
  return primitive;
}

Result<void> read_meshes(Renderer& renderer, const std::string& key, const ModelCounts& counts, NewModel& made) {
  for (size_t i = 0; i < counts.meshes.size(); ++i) {
    // The mesh's list is added before its primitives, so after an error the partial list stays in
    // made and is released.
    std::vector<GpuPrimitive>& primitives = made.meshes.emplace_back();
    for (size_t j = 0; j < counts.meshes[i].size(); ++j) {
      // The key depends on both the position and the count of the meshes and of the primitives.
      const std::string mesh_key = mesh_resource_key(key, i, counts.meshes.size(), j, counts.meshes[i].size());
      // Takes the file read ahead under this key out of made.reads.
      Result<ResourceBytes> fetched = take_resource(made.reads, "Convert Mesh", mesh_key);
      if (!fetched) return std::move(fetched).error();
      ResourceBytes file = std::move(*fetched);
      Result<ByteSpan> payload = mesh_payload(file);
      // Wraps the cause with the key, so the message names the resource.
      if (!payload) return Error("Cannot read resource " + mesh_key, std::move(payload).error());
      const MeshHeader& header = mesh_header(*payload);
      // The header must agree with the counts taken from the glTF before any buffer is sized from
      // it.
      if (auto checked = check_mesh_resource(mesh_key, header, counts.meshes[i][j]); !checked) {
        return std::move(checked).error();
      }
      if (renderer.mesh_fns) {
        // Checked only when mesh shading is available, against the device's mesh-shader limits.
        if (auto drawable = check_mesh_dispatch(mesh_key, header.meshlet_count, renderer.mesh_limits); !drawable) {
          return drawable;
        }
      }
      auto primitive = create_primitive(renderer, header, counts.meshes[i][j]);
      if (!primitive) return std::move(primitive).error();
      primitives.push_back(std::move(*primitive));
      // mesh_files, mesh_keys and primitive_counts grow together, so entry g of each matches the
      // g-th primitive in mesh order.
      made.mesh_files.push_back(std::move(file));
      made.mesh_keys.push_back(mesh_key);
      made.primitive_counts.push_back(counts.meshes[i][j]);
    }
  }
  return {};
}

Result<GpuImage> create_model_image(Renderer& renderer, const TextureHeader& header) {
  // The header's format number is used directly as a VkFormat; read_textures has checked the
  // device's support for it before this runs.
  const VkFormat format = static_cast<VkFormat>(header.format);
  VkImageCreateInfo image_info{};
  image_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  image_info.imageType = VK_IMAGE_TYPE_2D;
  image_info.format = format;
  image_info.extent = {header.width, header.height, 1};
  // Every mip level comes from the file and is copied in by record_upload; none are generated.
  image_info.mipLevels = header.mip_count;
  image_info.arrayLayers = 1;
  image_info.samples = VK_SAMPLE_COUNT_1_BIT;
  image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
  image_info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  image_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

  VkImageViewCreateInfo view_info{};
  view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view_info.format = format;
  view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, header.mip_count, 0, 1};
  return create_gpu_image(renderer.device, *renderer.allocator, image_info, view_info, "Model Image");
}

// What the device offers for 2D images of `format` as the loader makes them.
TextureFormatSupport texture_format_support(const Renderer& renderer, VkFormat format) {
  const InstanceFunctions& instance = renderer.instance;
  VkFormatProperties properties{};
  instance.vkGetPhysicalDeviceFormatProperties(renderer.physical_device, format, &properties);
  constexpr VkFormatFeatureFlags kNeeded = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                           VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
                                           VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
  TextureFormatSupport support;
  // A format that lacks any of the needed features returns support with its default values.
  if ((properties.optimalTilingFeatures & kNeeded) != kNeeded) return support;
  VkImageFormatProperties limits{};
  const VkResult queried = instance.vkGetPhysicalDeviceImageFormatProperties(
      renderer.physical_device, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
      VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, 0, &limits);
  if (queried != VK_SUCCESS) return support;
  VkPhysicalDeviceProperties device{};
  instance.vkGetPhysicalDeviceProperties(renderer.physical_device, &device);
  support.sampled_filtered_and_copied = true;
  // The usable size is the smaller of the format's limit and the device's 2D limit: 16384 and 8192
  // give 8192.
  support.max_width = std::min(limits.maxExtent.width, device.limits.maxImageDimension2D);
  support.max_height = std::min(limits.maxExtent.height, device.limits.maxImageDimension2D);
  support.max_mip_levels = limits.maxMipLevels;
  return support;
}

Result<void> read_textures(Renderer& renderer, const std::string& key, const ModelCounts& counts, NewModel& made) {
  // p is the image's position in the glTF. Unused images get no GPU image, no descriptor and no
  // list entry.
  for (size_t p = 0; p < counts.images_used.size(); ++p) {
    if (!counts.images_used[p]) continue;
    const std::string texture_key = texture_resource_key(key, p, counts.images_used.size());
    Result<ResourceBytes> fetched = take_resource(made.reads, "Convert Texture", texture_key);
    if (!fetched) return std::move(fetched).error();
    ResourceBytes file = std::move(*fetched);
    Result<ByteSpan> payload = texture_payload(file);
    if (!payload) return Error("Cannot read resource " + texture_key, std::move(payload).error());
    const TextureHeader header = texture_header(*payload);
    if (auto checked = check_texture_resource(texture_key, header); !checked) return checked;
    const TextureFormatSupport support = texture_format_support(renderer, static_cast<VkFormat>(header.format));
    if (auto supported = check_texture_support(texture_key, header, support); !supported) return supported;
    auto image = create_model_image(renderer, header);
    if (!image) return std::move(image).error();
    // Element p + 1, because element 0 is the font atlas. Image 4 takes element 5 whether or not
    // the images before it are used.
    const uint32_t element = static_cast<uint32_t>(p + 1);
    // Binding 1 of the texture set, in the shader-read layout that record_upload's last barrier
    // leaves the image in.
    write_image_descriptor(renderer.device, renderer.texture_set, 1, element, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                           image->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    made.images.push_back(std::move(*image));
    // images, texture_headers, texture_elements and texture_files stay parallel and are indexed
    // like layout.textures.
    made.texture_headers.push_back(header);
    made.texture_elements.push_back(element);
    made.texture_files.push_back(std::move(file));
  }
  return {};
}

// Each payload decodes into its own region, so the payloads are unpacked (and
// the mesh data checked) side by side; the workers are joined before anything
// is recorded or submitted. The compressed ranges are taken here first, on
// this thread, since a range that leaves its payload stops the program. The
// first error in upload order is the load's error, as if done in turn.
Result<void> unpack_into_staging(const NewModel& made, const UploadLayout& layout) {
  // The workers write straight into this memory, so it must be host-mapped.
  uint8_t* mapped = static_cast<uint8_t*>(made.staging->allocation->mapped);
  if (!mapped) fatal("The Scratch Upload Buffer has no mapped memory");
  const size_t mesh_count = made.mesh_files.size();
  std::vector<ByteSpan> frames;
  std::vector<UploadRegion> regions;
  for (size_t g = 0; g < mesh_count; ++g) {
    // read_meshes has already parsed each of these payloads successfully, so the dereference meets
    // no error.
    frames.push_back(mesh_compressed_bytes(*mesh_payload(made.mesh_files[g])));
    regions.push_back(layout.meshes[g]);
  }
  for (size_t t = 0; t < made.texture_files.size(); ++t) {
    frames.push_back(texture_compressed_bytes(*texture_payload(made.texture_files[t])));
    regions.push_back(layout.textures[t]);
  }
  std::vector<Result<void>> done(frames.size());
  // Jobs below mesh_count are meshes and the rest are textures; each job writes only done[job] and
  // its own region.
  parallel_for(frames.size(), [&](size_t job) {
    // A texture decodes into its whole region as it is.
    if (job >= mesh_count) {
      done[job] = unpack_lz4_frame(frames[job], {mapped + regions[job].offset, regions[job].size});
      return;
    }
    const MeshHeader& header = mesh_header(*mesh_payload(made.mesh_files[job]));
    const PrimitiveCounts& counts = made.primitive_counts[job];
    // Only header.unpacked_size bytes of the region receive the decoded file; the region itself is
    // sized by mesh_buffer_layout.
    const std::span<uint8_t> unpacked{mapped + regions[job].offset, header.unpacked_size};
    done[job] = unpack_lz4_frame(frames[job], unpacked);
    if (!done[job]) return;
    done[job] = check_mesh_contents(made.mesh_keys[job], unpacked, header, counts.vertex_count, counts.index_count);
    // Only 8-bit indices are widened; other index formats stay as decoded.
    if (!done[job] || index_format_from_u32(header.index_format) != IndexFormat::U8) return;
    const uint64_t wide_offset = mesh_buffer_layout(header, counts.index_count).index_offset;
    // Reads index_count bytes at the file's index_offset and writes 2 * index_count bytes at the
    // buffer layout's index_offset in the same region, so 300 8-bit indices become 600 bytes.
    widen_indices(unpacked.subspan(header.index_offset, counts.index_count),
                  {mapped + regions[job].offset + wide_offset, 2ull * counts.index_count});
  });
  // Scanned in job order, so the first failing mesh comes before any texture, as in a sequential
  // run.
  for (Result<void>& result : done) {
    if (!result) return result;
  }
  return {};
}

// Records without submitting: all images go to the transfer layout, then the buffer-to-image
// copies for each mip, then the mesh copies, then all images go to the shader-read layout.
Result<void> record_upload(const Renderer& renderer, const NewModel& made, const UploadLayout& layout) {
  const DeviceFunctions& device = renderer.device;
  const VkCommandBuffer command_buffer = renderer.command_buffers.at(0);
  if (auto begun = begin_one_off(device, command_buffer); !begun) return begun;

  const auto to_transfer = image_barriers_to_transfer(made.images, made.texture_headers);
  pipeline_barrier(device, command_buffer, to_transfer.data(), static_cast<uint32_t>(to_transfer.size()));
  // made.images[i] pairs with texture_headers[i] and layout.textures[i].
  for (size_t i = 0; i < made.images.size(); ++i) {
    const std::vector<VkBufferImageCopy> regions = mip_copy_regions(made.texture_headers[i], layout.textures[i]);
    device.vkCmdCopyBufferToImage(command_buffer, made.staging->buffer, made.images[i].image,
                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<uint32_t>(regions.size()),
                                  regions.data());
  }
  // g walks the primitives in mesh order, the same order in which layout.meshes was built from
  // mesh_files.
  size_t g = 0;
  for (const auto& mesh : made.meshes) {
    for (const GpuPrimitive& primitive : mesh) {
      const UploadRegion region = layout.meshes[g++];
      // A primitive with nothing to copy keeps its 4-byte minimum buffer untouched.
      if (region.size == 0) continue;
      // Each region lands at offset 0 of the primitive's own buffer.
      const VkBufferCopy copy{region.offset, 0, region.size};
      device.vkCmdCopyBuffer(command_buffer, made.staging->buffer, primitive.buffer.buffer, 1, &copy);
    }
  }
  const auto to_shader_read = image_barriers_to_shader_read(made.images, made.texture_headers);
  pipeline_barrier(device, command_buffer, to_shader_read.data(), static_cast<uint32_t>(to_shader_read.size()));
  VK_CHECK(device.vkEndCommandBuffer(command_buffer));
  return {};
}

// Sizes one staging buffer from both lists, fills it, copies it to the GPU and frees it. After an
// error it stays in made.staging for release_new_model.
Result<void> upload(Renderer& renderer, NewModel& made) {
  std::vector<uint64_t> mesh_sizes;
  for (size_t g = 0; g < made.mesh_files.size(); ++g) {
    const MeshHeader& header = mesh_header(*mesh_payload(made.mesh_files[g]));
    mesh_sizes.push_back(mesh_buffer_layout(header, made.primitive_counts[g].index_count).size);
  }
  std::vector<uint64_t> texture_sizes;
  std::vector<uint32_t> texture_block_bytes;
  for (const TextureHeader& header : made.texture_headers) {
    texture_sizes.push_back(header.unpacked_size);
    texture_block_bytes.push_back(*texel_block_bytes(header.format));
  }
  const UploadLayout layout = upload_layout(mesh_sizes, texture_sizes, texture_block_bytes);
  // Nothing to copy: no zero-sized staging buffer and no empty submission.
  if (layout.staging_size == 0) return {};

  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = layout.staging_size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  auto staging = create_gpu_buffer(renderer.device, *renderer.allocator, info, MemoryLocation::CpuReadWrite,
                                   "Scratch Upload Buffer");
  if (!staging) return std::move(staging).error();
  // Stored in made before anything else can fail, so every later error path frees it.
  made.staging = std::move(*staging);

  if (auto unpacked = unpack_into_staging(made, layout); !unpacked) return unpacked;
  // Flushed after the workers have written and before the GPU reads, which memory that is not
  // host-coherent needs.
  if (auto flushed = gpu_flush(*renderer.allocator, *made.staging->allocation); !flushed) return flushed;
  if (auto recorded = record_upload(renderer, made, layout); !recorded) return recorded;
  // Waits until the copies finish, so the staging buffer can be freed right after.
  if (auto submitted = submit_and_wait_idle(renderer.device, renderer.command_buffers.at(0)); !submitted) {
    return submitted;
  }

  release_buffer(renderer.device, renderer.allocator, *made.staging);
  // The reset keeps release_new_model from freeing the buffer a second time.
  made.staging.reset();
  return {};
}

// Takes every material file first, then checks and converts each in turn; the first bad one stops
// the load.
Result<void> read_materials(const std::string& key, const ModelCounts& counts, NewModel& made) {
  std::vector<std::pair<std::string, ResourceBytes>> files;
  for (size_t m = 0; m < counts.material_count; ++m) {
    std::string material_key = material_resource_key(key, m, counts.material_count);
    Result<ResourceBytes> file = take_resource(made.reads, "Convert Material", material_key);
    if (!file) return std::move(file).error();
    files.emplace_back(std::move(material_key), std::move(*file));
  }
  for (const auto& [material_key, file] : files) {
    Result<ByteSpan> payload = material_payload(file);
    if (!payload) return Error("Cannot read resource " + material_key, std::move(payload).error());
    const MaterialInfo& info = material_info(*payload);
    if (auto checked = check_material_resource(material_key, info, counts.images_used); !checked) return checked;
    made.materials.push_back(gpu_material(info));
  }
  // A model with zero materials ends up with exactly one.
  if (made.materials.empty()) made.materials.push_back(default_gpu_material());
  return {};
}

// Runs only after every fallible step before it. It frees the current model's images and meshes
// first, then moves the new parts in.
void install(Renderer& renderer, NewModel& made) {
  Model& model = renderer.model;
  release_model_memory(renderer, model.images, model.meshes);
  model.meshes = std::move(made.meshes);
  model.images = std::move(made.images);
  model.materials = std::move(made.materials);
  model.scene = std::move(made.scene);
  // Emptied so that release_new_model finds nothing to release if a later step fails.
  made = NewModel{};
  // Room for the most draws a frame of this model lists, so that no frame
  // grows the list when an instance turns mirrored or a split gains a dispatch.
  // The scene was checked before anything was made.
  renderer.primitive_draws.reserve(max_primitive_draws(scene_ranges(*scene_payload(model.scene)), model.meshes,
                                                       draw_path(renderer), renderer.mesh_limits));
}

Result<void> load_new_model(Renderer& renderer, const std::string& key, const std::filesystem::path& path,
                            NewModel& made) {
  // The resource files are read while the primitives are counted, as soon as
  // their keys are known; the steps below take them in their order, each
  // printing its timing line and meeting its errors as before.
  const auto read_ahead = [&](const ModelCounts& layout) {
    // The counts may name images out of range; the read-ahead is then skipped, and the check below
    // returns the error.
    if (!check_used_image_positions(layout.images_used)) return;
    made.reads = read_resources(model_resource_keys(key, layout), layout.source_stamp);
  };
  const auto convert_start = Clock::now();
  Result<ModelCounts> counts = count_gltf_model(path, read_ahead);
  if (!counts) return std::move(counts).error();
  print_timing("Load Model", key, convert_start);
  if (auto positions = check_used_image_positions(counts->images_used); !positions) return positions;
  if (auto materials = check_primitive_materials(*counts); !materials) return materials;

  // The scene's resource key is the model key itself.
  Result<ResourceBytes> scene_file = take_resource(made.reads, "Convert Scene", key);
  if (!scene_file) return std::move(scene_file).error();
  made.scene = std::move(*scene_file);
  // Checked before any GPU object exists, so a bad scene costs no allocation.
  if (auto scene = check_scene(renderer, made.scene, *counts); !scene) {
    return Error("Cannot load the scene of " + key, std::move(scene).error());
  }

  if (auto meshes = read_meshes(renderer, key, *counts, made); !meshes) return meshes;
  if (auto textures = read_textures(renderer, key, *counts, made); !textures) return textures;
  // Runs after both reads, because it needs every mesh and texture file and the GPU objects to
  // copy into.
  if (auto uploaded = upload(renderer, made); !uploaded) return uploaded;
  // Materials come after the upload but still before install, so a failure here leaves the current
  // model in place.
  if (auto materials = read_materials(key, *counts, made); !materials) return materials;
  install(renderer, made);

  if (auto animations = animations_from_scene(renderer.model.scene)) renderer.model.animations = std::move(*animations);
  // Every load gets a new version, even a reload of the same file.
  renderer.model.scene_version = new_scene_version();
  // Runs on the installed model; its error becomes the load's error, but the new model stays
  // installed.
  return build_model_blases(renderer);
}

}  // namespace

Result<void> load_model(Renderer& renderer, const std::filesystem::path& path) {
  const std::optional<std::string> key = model_key(path);
  // A path without a file name stops the program instead of returning an error.
  if (!key) fatal("The model path \"" + path.string() + "\" has no file name");
  NewModel made;
  Result<void> loaded = load_new_model(renderer, *key, path, made);
  if (!loaded) release_new_model(renderer, made);
  return loaded;
}
