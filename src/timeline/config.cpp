#include "timeline/config.hpp"

#include "timeline/toml_duplicate_key.hpp"
#include "timeline/toml_error_text.hpp"
#include "timeline/toml_found_text.hpp"
#include "timeline/toml_key_writings.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

// A mapping fault on its way up to parse_config.
struct Fault {
  std::string message;
  // The item the fault arose in; null when its position is not shown (the document's top-level table).
  const toml::node* item = nullptr;
  // The keys of the tables the fault passed up through, outermost first.
  std::vector<std::string> keys;
};

using Read = std::optional<Fault>;

Fault fault_at(const toml::node* item, std::string message) { return Fault{std::move(message), item, {}}; }

Fault invalid_type(const toml::node& item, std::string_view expected) {
  return fault_at(&item, "invalid type: " + found_text(item) + ", expected " + std::string(expected));
}

bool is_date_time(const toml::node& node) { return node.is_date() || node.is_time() || node.is_date_time(); }

// Round to nearest, with values beyond the float range becoming infinities.
float nearest_f32(double value) {
  constexpr double kOverflow = 0x1.ffffffp127;  // halfway between the largest float and the next power of two
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (value >= kOverflow) return kInfinity;
  if (value <= -kOverflow) return -kInfinity;
  if (value > kMax) return kMax;
  if (value < -kMax) return -kMax;
  return static_cast<float>(value);
}

Read read_text(const toml::node& node, std::string& out) {
  const auto* text = node.as_string();
  if (!text) return invalid_type(node, "a string");
  out = text->get();
  return std::nullopt;
}

Read read_time(const toml::node& node, float& out) {
  if (const auto* number = node.as_floating_point()) {
    out = nearest_f32(number->get());
  } else if (const auto* integer = node.as_integer()) {
    out = static_cast<float>(integer->get());
  } else {
    return invalid_type(node, "f32");
  }
  return std::nullopt;
}

template <class Record>
struct Field {
  std::string_view name;
  Read (*read)(const toml::node&, Record&);
};

// A record's name and its fields in declaration order, which is also the
// element order of its array form.
template <class Record, size_t N>
struct RecordShape {
  std::string_view name;
  std::array<Field<Record>, N> fields;
};

template <class Record, size_t N>
Read read_table_form(const toml::table& table, const toml::node* position, const RecordShape<Record, N>& shape,
                     Record& out) {
  // The parser keeps a table's keys sorted by name; their source positions give the order of the text.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  entries.reserve(table.size());
  for (const auto& [key, value] : table) entries.emplace_back(&key, &value);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position& pa = a.first->source().begin;
    const toml::source_position& pb = b.first->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });

  std::array<bool, N> taken{};
  for (const auto& entry : entries) {
    const toml::key* key = entry.first;  // not a structured binding: clang 14 cannot capture one
    const toml::node* value = entry.second;
    const auto field = std::find_if(shape.fields.begin(), shape.fields.end(),
                                    [&](const Field<Record>& f) { return f.name == key->str(); });
    if (field == shape.fields.end()) continue;
    const size_t index = static_cast<size_t>(field - shape.fields.begin());
    if (taken[index]) return fault_at(position, "duplicate field `" + std::string(field->name) + "`");
    taken[index] = true;
    if (Read fault = field->read(*value, out)) {
      fault->keys.insert(fault->keys.begin(), std::string(key->str()));
      return fault;
    }
  }
  for (size_t i = 0; i < N; ++i) {
    if (!taken[i]) return fault_at(position, "missing field `" + std::string(shape.fields[i].name) + "`");
  }
  return std::nullopt;
}

template <class Record, size_t N>
Read read_array_form(const toml::array& array, const RecordShape<Record, N>& shape, Record& out) {
  // Elements beyond the last field are neither read nor checked.
  for (size_t i = 0; i < N; ++i) {
    if (i >= array.size()) {
      return fault_at(&array, "invalid length " + std::to_string(array.size()) + ", expected struct " +
                                  std::string(shape.name) + " with " + std::to_string(N) + " elements");
    }
    if (Read fault = shape.fields[i].read(*array.get(i), out)) return fault;
  }
  return std::nullopt;
}

template <class Record, size_t N>
Read read_record(const toml::node& node, const RecordShape<Record, N>& shape, Record& out) {
  if (const toml::table* table = node.as_table()) return read_table_form(*table, &node, shape, out);
  if (const toml::array* array = node.as_array()) return read_array_form(*array, shape, out);
  if (is_date_time(node)) {
    return fault_at(&node, "missing field `" + std::string(shape.fields[0].name) + "`");
  }
  return invalid_type(node, "struct " + std::string(shape.name));
}

template <class Record, size_t N>
Read read_list(const toml::node& node, const RecordShape<Record, N>& shape, std::vector<Record>& out) {
  const toml::array* array = node.as_array();
  if (!array) return invalid_type(node, "a sequence");
  out.clear();
  out.reserve(array->size());
  for (const toml::node& element : *array) {
    Record record;
    if (Read fault = read_record(element, shape, record)) return fault;
    out.push_back(std::move(record));
  }
  return std::nullopt;
}

const RecordShape<ChannelKey, 2> kChannelKeyShape{
    "ChannelKey",
    {{
        {"time", [](const toml::node& n, ChannelKey& r) { return read_time(n, r.time); }},
        {"value", [](const toml::node& n, ChannelKey& r) { return read_text(n, r.value); }},
    }},
};

const RecordShape<Channel, 2> kChannelShape{
    "Channel",
    {{
        {"name", [](const toml::node& n, Channel& r) { return read_text(n, r.name); }},
        {"keys", [](const toml::node& n, Channel& r) { return read_list(n, kChannelKeyShape, r.keys); }},
    }},
};

const RecordShape<Shot, 2> kShotShape{
    "Shot",
    {{
        {"name", [](const toml::node& n, Shot& r) { return read_text(n, r.name); }},
        {"time", [](const toml::node& n, Shot& r) { return read_time(n, r.time); }},
    }},
};

const RecordShape<Demo, 5> kDemoShape{
    "Demo",
    {{
        {"name", [](const toml::node& n, Demo& r) { return read_text(n, r.name); }},
        {"group", [](const toml::node& n, Demo& r) { return read_text(n, r.group); }},
        {"party", [](const toml::node& n, Demo& r) { return read_text(n, r.party); }},
        {"track", [](const toml::node& n, Demo& r) { return read_text(n, r.track); }},
        {"scene", [](const toml::node& n, Demo& r) { return read_text(n, r.scene); }},
    }},
};

const RecordShape<Config, 3> kConfigShape{
    "Config",
    {{
        {"demo", [](const toml::node& n, Config& r) { return read_record(n, kDemoShape, r.demo); }},
        {"channels", [](const toml::node& n, Config& r) { return read_list(n, kChannelShape, r.channels); }},
        {"shots", [](const toml::node& n, Config& r) { return read_list(n, kShotShape, r.shots); }},
    }},
};

std::optional<TextSpan> span_of(std::string_view document, const toml::source_region& region) {
  if (region.begin.line == 0) return std::nullopt;
  const size_t begin = byte_offset(document, region.begin.line, region.begin.column);
  const size_t end = region.end.line == 0 ? begin : byte_offset(document, region.end.line, region.end.column);
  return TextSpan{begin, std::max(begin, end)};
}

// Tables that are never written out themselves, made by a dotted key
// (`demo.name = ...`) or by a header naming a table below them (`[demo.extra]`
// without `[demo]`). The parser gives them the position of that key or header,
// which would point at something else; faults in them name their keys instead.
void collect_unwritten_tables(const toml::node& node, std::unordered_set<const toml::node*>& out) {
  if (const toml::array* array = node.as_array()) {
    for (const toml::node& element : *array) collect_unwritten_tables(element, out);
    return;
  }
  const toml::table* table = node.as_table();
  if (!table) return;
  for (const auto& [key, value] : *table) {
    if (const toml::table* child = value.as_table()) {
      const toml::source_region& region = child->source();
      const bool dotted = region.begin == key.source().begin;
      const bool named_by_sub_header =
          !child->is_inline() && std::any_of(child->begin(), child->end(), [&](const auto& entry) {
            const toml::source_position& at = entry.first.source().begin;
            return region.begin <= at && at < region.end;
          });
      if (dotted || named_by_sub_header) out.insert(child);
    }
    collect_unwritten_tables(value, out);
  }
}

std::string syntax_error_text(std::string_view document, const toml::parse_error& error) {
  const std::string_view description = error.description();
  const std::optional<TextSpan> position = span_of(document, error.source());
  if (position) {
    if (auto duplicate = find_duplicate_key(document, description, position->begin)) {
      return toml_error_text(document, duplicate->message, duplicate->key, {});
    }
  }
  return toml_error_text(document, description, position, {});
}

// The TOML reader builds and frees nested tables by recursion, so a key of
// some hundred thousand dotted segments overflows the stack. A demo
// description needs a handful of levels.
constexpr size_t kMaxKeyDepth = 128;

std::optional<std::string> key_depth_fault(std::string_view text) {
  std::optional<std::string> fault;
  walk_toml_keys(text, [&](const TomlKeyWriting& writing) {
    if (writing.table.size() + 1 <= kMaxKeyDepth) return true;
    const std::string_view before = text.substr(0, writing.span.begin);
    const size_t line_start = before.rfind('\n') + 1;  // npos + 1 wraps to 0
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const size_t column = static_cast<size_t>(std::count_if(before.begin() + static_cast<long>(line_start),
                                                            before.end(),
                                                            [](char c) { return (c & 0xC0) != 0x80; })) + 1;
    fault = "key nested more than " + std::to_string(kMaxKeyDepth) + " levels deep at line " + std::to_string(line) +
            ", column " + std::to_string(column);
    return false;
  });
  return fault;
}

}  // namespace

Result<Config> parse_config(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  if (std::optional<std::string> fault = key_depth_fault(text)) return Error(toml_error_text(text, *fault, {}, {}));

  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return Error(syntax_error_text(text, error));
  }

  Config config;
  // The top-level table is shown without a position: "missing field `demo`" alone says what is wrong.
  if (Read fault = read_table_form(document, nullptr, kConfigShape, config)) {
    std::unordered_set<const toml::node*> unwritten;
    collect_unwritten_tables(document, unwritten);
    std::optional<TextSpan> span;
    if (fault->item && !unwritten.contains(fault->item)) span = span_of(text, fault->item->source());
    return Error(toml_error_text(text, fault->message, span, fault->keys));
  }
  return config;
}
