#pragma once

#include "timeline/toml_error_text.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One step from a table to what it holds: a key, or an element of an array
// (each [[header]] table is an element of its array).
struct TomlStep {
  std::string key;
  bool is_element = false;
  size_t element = 0;

  bool operator==(const TomlStep&) const = default;
  auto operator<=>(const TomlStep&) const = default;
};

using TomlPath = std::vector<TomlStep>;

// A key as written in the text: the key of a key-value pair or of a table header.
struct TomlKeyWriting {
  // The table the key's last segment is written into, from the document root.
  TomlPath table;
  // How many steps at the end of `table` a dotted key of a pair adds itself
  // (b for `b.c = 1`); 0 for a header.
  size_t dotted = 0;
  std::string name;  // the last segment, quotes removed and escapes resolved
  TextSpan span;     // the key's raw text, all segments
  // The header's '[' or the start of the pair's value: where a TOML reader
  // reports a key written twice.
  size_t reported_at = 0;
  bool header = false;
  bool array_header = false;  // [[header]]
};

// Follows the structure of TOML text (headers, key-value pairs, inline tables
// and arrays) without building its tables, and calls `visit` for every key in
// the order of the text until `visit` returns false. Works on text that is
// valid only up to some point. Returns false when it met text it cannot
// follow, which a TOML reader refuses as well.
bool walk_toml_keys(std::string_view text, const std::function<bool(const TomlKeyWriting&)>& visit);
