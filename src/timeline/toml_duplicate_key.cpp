#include "timeline/toml_duplicate_key.hpp"

#include <toml++/toml.h>

#include <vector>

namespace {

constexpr std::string_view kKeyValueRedefinition = "Error while parsing key-value pair: cannot redefine existing ";
constexpr std::string_view kHeaderRedefinition = "Error while parsing table header: cannot redefine existing ";
// Reported for `a.b = 1` after `a = 1`: a key extended, not written twice.
constexpr std::string_view kDottedExtension = "as dotted key-value pair";
// Renamed keys start with this character, which no sensible demo description holds in a key.
constexpr char kMark = '\x07';
// Each renaming pass may uncover one more writing of the same key.
constexpr int kMaxRenames = 16;

enum class KeyQuoting { Bare, Basic, Literal };

struct KeySegment {
  size_t begin = 0;  // raw text, quotes included
  size_t end = 0;
  KeyQuoting quoting = KeyQuoting::Bare;
};

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

size_t skip_blanks(std::string_view text, size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos;
}

// A dotted key starting at `pos`; `end` is set just past its last segment.
std::vector<KeySegment> lex_key(std::string_view text, size_t pos, size_t& end) {
  std::vector<KeySegment> segments;
  for (;;) {
    KeySegment segment{pos, pos, KeyQuoting::Bare};
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
      const char quote = text[pos];
      segment.quoting = quote == '"' ? KeyQuoting::Basic : KeyQuoting::Literal;
      size_t i = pos + 1;
      while (i < text.size() && text[i] != quote && text[i] != '\n') {
        if (quote == '"' && text[i] == '\\') ++i;
        ++i;
      }
      if (i >= text.size() || text[i] != quote) return {};
      segment.end = i + 1;
    } else {
      size_t i = pos;
      while (i < text.size() && is_bare_key_char(text[i])) ++i;
      if (i == pos) return {};
      segment.end = i;
    }
    segments.push_back(segment);
    const size_t after = skip_blanks(text, segment.end);
    if (after < text.size() && text[after] == '.') {
      pos = skip_blanks(text, after + 1);
      continue;
    }
    end = segment.end;
    return segments;
  }
}

// The key of a table header whose '[' is at `pos`.
std::vector<KeySegment> header_key(std::string_view text, size_t pos) {
  if (pos >= text.size() || text[pos] != '[') return {};
  ++pos;
  if (pos < text.size() && text[pos] == '[') ++pos;
  size_t end = 0;
  return lex_key(text, skip_blanks(text, pos), end);
}

// The key of the key-value pair whose value starts at `value_pos`: the key
// must open its line or follow '{' or ',' and be followed by '='.
std::vector<KeySegment> key_value_key(std::string_view text, size_t value_pos) {
  const size_t line_start = value_pos == 0 ? 0 : text.rfind('\n', value_pos - 1) + 1;  // npos + 1 wraps to 0
  for (size_t start = line_start; start < value_pos; ++start) {
    size_t before = start;
    while (before > line_start && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    if (before != line_start && text[before - 1] != '{' && text[before - 1] != ',') continue;
    size_t end = 0;
    std::vector<KeySegment> segments = lex_key(text, start, end);
    if (segments.empty()) continue;
    size_t pos = skip_blanks(text, end);
    if (pos >= text.size() || text[pos] != '=') continue;
    if (skip_blanks(text, pos + 1) == value_pos) return segments;
  }
  return {};
}

std::vector<KeySegment> redefined_key(std::string_view text, std::string_view description, size_t error_offset) {
  if (description.starts_with(kHeaderRedefinition)) return header_key(text, error_offset);
  if (description.starts_with(kKeyValueRedefinition) && !description.ends_with(kDottedExtension)) {
    return key_value_key(text, error_offset);
  }
  return {};
}

std::string mark(int pass) { return std::string(1, kMark) + std::to_string(pass) + std::string(1, kMark); }

// The segment rewritten as a basic string whose text is the mark followed by the segment's own text.
std::string renamed_segment(std::string_view text, const KeySegment& segment, int pass) {
  const std::string_view raw = text.substr(segment.begin, segment.end - segment.begin);
  std::string renamed = "\"\\u0007" + std::to_string(pass) + "\\u0007";
  switch (segment.quoting) {
    case KeyQuoting::Bare:
      renamed += raw;
      renamed += '"';
      break;
    case KeyQuoting::Basic:
      renamed += raw.substr(1);  // escapes stay as written; the closing quote is kept
      break;
    case KeyQuoting::Literal:
      for (char c : raw.substr(1, raw.size() - 2)) {
        if (c == '"' || c == '\\') renamed += '\\';
        renamed += c;
      }
      renamed += '"';
      break;
  }
  return renamed;
}

// Looks for the key that starts with `prefix`; `path` holds the keys of the tables above it.
bool find_marked_key(const toml::node& node, std::string_view prefix, std::vector<std::string>& path,
                     std::string& key) {
  if (const toml::array* array = node.as_array()) {
    for (const toml::node& element : *array) {
      if (find_marked_key(element, prefix, path, key)) return true;
    }
    return false;
  }
  const toml::table* table = node.as_table();
  if (!table) return false;
  for (const auto& [name, value] : *table) {
    if (name.str().starts_with(prefix)) {
      key = name.str().substr(prefix.size());
      return true;
    }
    path.emplace_back(name.str());
    if (find_marked_key(value, prefix, path, key)) return true;
    path.pop_back();
  }
  return false;
}

// Renames the writings of the key one after another until the text parses,
// then names the table that the first renamed writing went into.
std::optional<std::string> duplicate_key_message(std::string text, std::string description, size_t error_offset) {
  for (int pass = 0; pass < kMaxRenames; ++pass) {
    const std::vector<KeySegment> segments = redefined_key(text, description, error_offset);
    if (segments.empty()) return std::nullopt;
    const KeySegment& last = segments.back();
    text.replace(last.begin, last.end - last.begin, renamed_segment(text, last, pass));
    try {
      const toml::table root = toml::parse(text);
      std::vector<std::string> path;
      std::string key;
      if (!find_marked_key(root, mark(0), path, key)) return std::nullopt;
      std::string message = "duplicate key `" + key + "` in ";
      if (path.empty()) {
        message += "document root";
      } else {
        std::string table;
        for (const std::string& name : path) table += (table.empty() ? "" : ".") + name;
        message += "table `" + table + "`";
      }
      return message;
    } catch (const toml::parse_error& error) {
      description = error.description();
      error_offset = byte_offset(text, error.source().begin.line, error.source().begin.column);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<DuplicateKeyError> find_duplicate_key(std::string_view document, std::string_view description,
                                                    size_t error_offset) {
  const std::vector<KeySegment> segments = redefined_key(document, description, error_offset);
  if (segments.empty()) return std::nullopt;
  const TextSpan key_span{segments.front().begin, segments.back().end};

  std::optional<std::string> message =
      duplicate_key_message(std::string(document), std::string(description), error_offset);
  if (!message) {
    // A fault further down would keep the renamed text from parsing; the
    // table is settled by the text up to the end of the duplicate's line.
    const size_t line_end = document.find('\n', error_offset);
    if (line_end != std::string_view::npos) {
      message = duplicate_key_message(std::string(document.substr(0, line_end + 1)), std::string(description),
                                      error_offset);
    }
  }
  if (!message) return std::nullopt;
  return DuplicateKeyError{std::move(*message), key_span};
}
