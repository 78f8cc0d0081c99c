#include "timeline/toml_duplicate_key.hpp"

#include "common/utf8.hpp"
#include "timeline/toml_key_writings.hpp"

#include <set>

namespace {

constexpr std::string_view kKeyValueRedefinition = "Error while parsing key-value pair: cannot redefine existing ";
constexpr std::string_view kHeaderRedefinition = "Error while parsing table header: cannot redefine existing ";
// Reported for `a.b = 1` after `a = 1`: a key extended, not written twice.
constexpr std::string_view kDottedExtension = "as dotted key-value pair";

std::string table_name(const TomlPath& table) {
  std::string name;
  for (const TomlStep& step : table) {
    if (!step.is_element) name += (name.empty() ? "" : ".") + step.key;
  }
  return name;
}

}  // namespace

std::optional<DuplicateKeyError> find_duplicate_key(std::string_view document, std::string_view description,
                                                    size_t error_offset) {
  const bool header = description.starts_with(kHeaderRedefinition);
  if (!header && !(description.starts_with(kKeyValueRedefinition) && !description.ends_with(kDottedExtension))) {
    return std::nullopt;
  }
  // Everything before the reported key parsed, so the writings before it are
  // followed exactly, however the text goes on after it.
  std::set<TomlPath> written;
  std::optional<DuplicateKeyError> duplicate;
  walk_toml_keys(document, [&](const TomlKeyWriting& writing) {
    if (writing.reported_at > error_offset) return false;
    // A pair's dotted key defines the tables it passes through; a header's
    // do not count, as [a.b] may come before [a].
    for (size_t i = writing.table.size() - writing.dotted; i < writing.table.size(); ++i) {
      written.emplace(writing.table.begin(), writing.table.begin() + static_cast<long>(i) + 1);
    }
    TomlPath path = writing.table;
    path.push_back(TomlStep{writing.name});
    if (writing.reported_at == error_offset && writing.header == header) {
      if (written.contains(path)) {
        // Keys from a stranger's file may be megabytes long.
        constexpr size_t kMaxQuotedChars = 100;
        const std::string table = utf8_excerpt(table_name(writing.table), kMaxQuotedChars);
        duplicate = DuplicateKeyError{"duplicate key `" + utf8_excerpt(writing.name, kMaxQuotedChars) + "` in " +
                                          (table.empty() ? "document root" : "table `" + table + "`"),
                                      writing.span};
      }
      return false;
    }
    written.insert(std::move(path));
    return true;
  });
  return duplicate;
}
