/*
 * Decides whether a group of Vulkan extension names can be enabled together, appending all of them
 * only when every one is offered, and prints one status line per name.
 */
#include "renderer/extension_groups.hpp"

#include <cstring>

namespace {

bool is_offered(std::span<const VkExtensionProperties> offered, const char* name) {
  for (const VkExtensionProperties& properties : offered) {
    // Compares at most VK_MAX_EXTENSION_NAME_SIZE characters, the length of the fixed
    // extensionName array.
    if (strncmp(properties.extensionName, name, VK_MAX_EXTENSION_NAME_SIZE) == 0) return true;
  }
  return false;
}

}  // namespace

bool enable_extension_group(std::span<const VkExtensionProperties> offered, std::vector<const char*>& names,
                            std::span<const char* const> group, std::ostream& out) {
  if (group.empty()) return true;
  bool enabled = true;
  for (const char* name : group) {
    if (!is_offered(offered, name)) {
      enabled = false;
      break;
    }
  }
  // With one name missing, e.g. VK_KHR_ray_query in the three-name ray tracing group, none of the
  // three is appended and all three print Disabled.
  if (enabled) names.insert(names.end(), group.begin(), group.end());
  for (const char* name : group) out << name << ": " << (enabled ? "Enabled" : "Disabled") << '\n';
  return enabled;
}
