/*
 * Builds one depth image and its view per swapchain image, and releases them again.
 * create_depth_buffers fills the same image and view descriptions on each round and hands them to
 * create_gpu_image, which allocates from the shared allocator. destroy_sized_images releases the
 * renderer's list with the renderer's own device and allocator.
 */
#include "renderer/depth_buffers.hpp"

#include "renderer/renderer.hpp"

Result<std::vector<GpuImage>> create_depth_buffers(const SwapchainState& swapchain, const DeviceFunctions& device,
                                                   GpuAllocator& allocator) {
  std::vector<GpuImage> depth_images;
  for (size_t index = 0; index < swapchain.images.size(); ++index) {
    VkImageCreateInfo image_info{};
    image_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.format = VK_FORMAT_D32_SFLOAT;
    // Width and height are the swapchain's current extent; the depth is 1 because the image is 2D.
    image_info.extent = {swapchain.extent.width, swapchain.extent.height, 1};
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;
    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    image_info.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    image_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    VkImageViewCreateInfo view_info{};
    view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = VK_FORMAT_D32_SFLOAT;
    view_info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                            VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    view_info.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};

    auto image = create_gpu_image(device, allocator, image_info, view_info, "Depth Buffer");
    // On the first failure the error is returned at once, and the list built so far is dropped.
    if (!image) return std::move(image).error();
    depth_images.push_back(*image);
  }
  return depth_images;
}

void destroy_sized_images(Renderer& renderer) {
  for (GpuImage& image : renderer.depth_images) release_image(renderer.device, renderer.allocator, image);
}
