#pragma once

#include "timeline/toml_error_text.hpp"

#include <optional>
#include <string>
#include <string_view>

struct DuplicateKeyError {
  std::string message;  // "duplicate key `{}` in table `{}`" or "duplicate key `{}` in document root"
  TextSpan key;         // the second writing of the key
};

// The TOML parser reports a key written twice in one table (as a key-value
// pair or as a table header) as "cannot redefine existing ..." without naming
// the table. Given that report (its description and the byte offset of its
// position), finds the key written there and, from the keys written before
// it, the table it went into. None for any other error, or when the key there
// was not written before in the same table.
std::optional<DuplicateKeyError> find_duplicate_key(std::string_view document, std::string_view description,
                                                    size_t error_offset);
