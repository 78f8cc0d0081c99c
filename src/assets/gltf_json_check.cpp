/*
 * Screens a glTF document's JSON text before the glTF reader sees it. A character scan caps the
 * nesting depth, then a lenient parse checks that accessor byte offsets and buffer-view byte
 * offsets and strides are non-negative integers. The depth scan works on raw text, so it can
 * refuse text that would not even parse; text that fails to parse, or is not an object, passes so
 * the reader reports its own error.
 */
#include "assets/gltf_json_check.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;

// Counts brackets outside strings. Inside a string a backslash skips the next character, so an
// escaped quote does not end the string. Example: [{"a":[1]}] reaches depth 3.
Result<void> check_depth(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxGltfJsonDepth)
        return Error("the JSON nests deeper than " + std::to_string(kMaxGltfJsonDepth) + " levels");
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return {};
}

// Fails on the first item of the array `list` whose named field is present but not an unsigned
// integer, such as byteOffset -4 or 1.5. A missing list, a non-array, items that are not objects,
// and absent fields all pass.
Result<void> check_unsigned(const json& document, const char* list, const char* singular,
                            std::initializer_list<const char*> fields) {
  auto found = document.find(list);
  if (found == document.end() || !found->is_array()) return {};
  for (size_t i = 0; i < found->size(); ++i) {
    const json& item = (*found)[i];
    if (!item.is_object()) continue;
    for (const char* field : fields) {
      auto value = item.find(field);
      if (value != item.end() && !value->is_number_unsigned())
        return Error(std::string(singular) + " " + std::to_string(i) + ": " + field + " " + value->dump() +
                     " is not a non-negative integer");
    }
  }
  return {};
}

}  // namespace

Result<void> check_gltf_json(std::string_view text) {
  if (auto depth = check_depth(text); !depth.ok()) return depth;
  // With no callback and exceptions off, bad text yields a discarded value instead of throwing.
  json document = json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return {};
  if (auto r = check_unsigned(document, "accessors", "accessor", {"byteOffset"}); !r.ok()) return r;
  return check_unsigned(document, "bufferViews", "buffer view", {"byteOffset", "byteStride"});
}
