#include "renderer/debug_names.hpp"

void set_debug_name(const DebugNames& names, VkObjectType type, uint64_t handle, const std::string& name) {
  if (!names.set_object_name || handle == 0) return;
  VkDebugUtilsObjectNameInfoEXT info{};
  info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = name.c_str();
  // Naming is a debugging aid: a driver that refuses a name changes nothing else.
  (void)names.set_object_name(names.device, &info);
}
