#include "timeline/toml_key_writings.hpp"

#include "common/utf8.hpp"

#include <map>

namespace {

// Arrays and inline tables nested deeper than this are text the walker does
// not follow; a TOML reader refuses them long before. Without a limit, a file
// of brackets alone would keep a path per level, quadratic in its length.
constexpr size_t kMaxNesting = 512;

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a basic string's body with its escapes resolved. Faults in the
// escapes are the TOML reader's to report; they are passed over here.
std::string unescape(std::string_view body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    const char kind = body[++i];
    switch (kind) {
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case 'u':
      case 'U': {
        const size_t digits = kind == 'u' ? 4 : 8;
        char32_t code = 0;
        size_t taken = 0;
        for (; taken < digits && i + 1 + taken < body.size() && hex_value(body[i + 1 + taken]) >= 0; ++taken) {
          code = code * 16 + static_cast<char32_t>(hex_value(body[i + 1 + taken]));
        }
        i += taken;
        append_utf8(out, code);
        break;
      }
      default: out += kind;  // \" and \\ stand for themselves
    }
  }
  return out;
}

class Walker {
 public:
  Walker(std::string_view text, const std::function<bool(const TomlKeyWriting&)>& visit)
      : text_(text), visit_(visit) {}

  // True when the whole text was followed or the visitor stopped the walk.
  bool run() {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    while (!stopped_) {
      if (frames_.empty()) {
        skip_space_and_comments();
        if (pos_ >= text_.size()) return true;
        if (!(at('[') ? header() : top_level_pair())) return stopped_;
      } else if (!(frames_.back().is_array ? array_item() : inline_table_item())) {
        return stopped_;
      }
    }
    return true;
  }

 private:
  struct Frame {
    TomlPath path;
    bool is_array = false;
    size_t next_element = 0;
  };

  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  void skip_comment() {
    if (!at('#')) return;
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  }

  void skip_space_and_comments() {
    for (;;) {
      skip_blanks();
      skip_comment();
      if (at('\n') || at('\r')) {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // The end of a top-level line: blanks, perhaps a comment, then a line feed or the end.
  bool end_of_line() {
    skip_blanks();
    skip_comment();
    if (at('\r')) ++pos_;
    if (pos_ >= text_.size()) return true;
    if (!at('\n')) return false;
    ++pos_;
    return true;
  }

  // A dotted key; false when the text holds none here.
  bool key(std::vector<std::string>& segments, TextSpan& span) {
    span.begin = pos_;
    for (;;) {
      if (at('"') || at('\'')) {
        const char quote = text_[pos_];
        size_t i = pos_ + 1;
        while (i < text_.size() && text_[i] != quote && text_[i] != '\n') {
          if (quote == '"' && text_[i] == '\\') ++i;
          ++i;
        }
        if (i >= text_.size() || text_[i] != quote) return false;
        const std::string_view body = text_.substr(pos_ + 1, i - pos_ - 1);
        segments.push_back(quote == '"' ? unescape(body) : std::string(body));
        pos_ = i + 1;
      } else {
        const size_t start = pos_;
        while (pos_ < text_.size() && is_bare_key_char(text_[pos_])) ++pos_;
        if (pos_ == start) return false;
        segments.emplace_back(text_.substr(start, pos_ - start));
      }
      span.end = pos_;
      skip_blanks();
      if (!at('.')) return true;
      ++pos_;
      skip_blanks();
    }
  }

  bool report(TomlKeyWriting writing) {
    if (!visit_(writing)) stopped_ = true;
    return !stopped_;
  }

  // The table a header names; for the keys before its last, the latest
  // element of each array of tables.
  TomlPath resolve(const std::vector<std::string>& segments, size_t count) const {
    TomlPath path;
    for (size_t i = 0; i < count; ++i) {
      path.push_back(TomlStep{segments[i]});
      const auto array = array_tables_.find(path);
      if (array != array_tables_.end()) path.push_back(TomlStep{"", true, array->second - 1});
    }
    return path;
  }

  bool header() {
    const size_t start = pos_;
    ++pos_;
    const bool array_header = at('[');
    if (array_header) ++pos_;
    skip_blanks();
    TomlKeyWriting writing;
    writing.header = true;
    writing.array_header = array_header;
    writing.reported_at = start;
    std::vector<std::string> segments;
    if (!key(segments, writing.span)) return false;
    if (!at(']')) return false;
    ++pos_;
    if (array_header) {
      if (!at(']')) return false;
      ++pos_;
    }
    writing.table = resolve(segments, segments.size() - 1);
    writing.name = std::move(segments.back());
    TomlPath table = writing.table;
    table.push_back(TomlStep{writing.name});
    if (!report(std::move(writing))) return false;
    if (array_header) {
      const size_t count = ++array_tables_[table];
      table.push_back(TomlStep{"", true, count - 1});
    }
    table_ = std::move(table);
    return end_of_line();
  }

  // `key = value`, reported with the table it is written into; `path` is the value's.
  bool pair(const TomlPath& table, TomlPath& path) {
    TomlKeyWriting writing;
    std::vector<std::string> segments;
    if (!key(segments, writing.span)) return false;
    if (!at('=')) return false;
    ++pos_;
    skip_blanks();
    writing.reported_at = pos_;
    writing.table = table;
    for (size_t i = 0; i + 1 < segments.size(); ++i) writing.table.push_back(TomlStep{std::move(segments[i])});
    writing.dotted = segments.size() - 1;
    writing.name = std::move(segments.back());
    path = writing.table;
    path.push_back(TomlStep{writing.name});
    return report(std::move(writing));
  }

  bool top_level_pair() {
    TomlPath path;
    if (!pair(table_, path)) return false;
    if (!value(std::move(path))) return false;
    return !frames_.empty() || end_of_line();
  }

  bool inline_table_item() {
    skip_space_and_comments();
    if (at('}')) return close_frame();
    if (at(',')) {
      ++pos_;
      return true;
    }
    TomlPath path;
    return pair(frames_.back().path, path) && value(std::move(path));
  }

  bool array_item() {
    skip_space_and_comments();
    if (at(']')) return close_frame();
    if (at(',')) {
      ++pos_;
      return true;
    }
    Frame& frame = frames_.back();
    const size_t element = frame.next_element++;
    // Only a nested array or table keeps its path: an array of a million numbers copies none.
    if (!at('[') && !at('{')) return value({});
    TomlPath path = frame.path;
    path.push_back(TomlStep{"", true, element});
    return value(std::move(path));
  }

  bool close_frame() {
    ++pos_;
    frames_.pop_back();
    return frames_.empty() ? end_of_line() : true;
  }

  bool value(TomlPath path) {
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      if (frames_.size() >= kMaxNesting) return false;
      ++pos_;
      frames_.push_back(Frame{std::move(path), c == '['});
      return true;
    }
    if (c == '"' || c == '\'') return string();
    return scalar();
  }

  bool string() {
    const char quote = text_[pos_];
    const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    if (text_.substr(pos_).starts_with(triple)) {
      size_t i = pos_ + 3;
      for (;;) {
        if (i >= text_.size()) return false;
        if (quote == '"' && text_[i] == '\\') {
          i += 2;
          continue;
        }
        if (text_.substr(i).starts_with(triple)) break;
        ++i;
      }
      i += 3;
      // Up to two quotes right before the closing ones belong to the text.
      for (int extra = 0; extra < 2 && i < text_.size() && text_[i] == quote; ++extra) ++i;
      pos_ = i;
      return true;
    }
    size_t i = pos_ + 1;
    while (i < text_.size() && text_[i] != quote && text_[i] != '\n') {
      if (quote == '"' && text_[i] == '\\') ++i;
      ++i;
    }
    if (i >= text_.size() || text_[i] != quote) return false;
    pos_ = i + 1;
    return true;
  }

  // A number, boolean or date-time: everything up to the next delimiter.
  bool scalar() {
    const auto token_end = [&](size_t i) {
      while (i < text_.size() && std::string_view(" \t\r\n#,]}").find(text_[i]) == std::string_view::npos) ++i;
      return i;
    };
    const size_t start = pos_;
    pos_ = token_end(pos_);
    if (pos_ == start) return false;
    // A date and a time may be parted by a blank: 1979-05-27 07:32:00.
    const std::string_view token = text_.substr(start, pos_ - start);
    if (token.size() == 10 && token[4] == '-' && token[7] == '-' && at(' ') && pos_ + 1 < text_.size() &&
        is_digit(text_[pos_ + 1])) {
      pos_ = token_end(pos_ + 1);
    }
    return true;
  }

  std::string_view text_;
  const std::function<bool(const TomlKeyWriting&)>& visit_;
  size_t pos_ = 0;
  bool stopped_ = false;
  TomlPath table_;
  std::vector<Frame> frames_;
  std::map<TomlPath, size_t> array_tables_;  // element count of each array of tables
};

}  // namespace

bool walk_toml_keys(std::string_view text, const std::function<bool(const TomlKeyWriting&)>& visit) {
  return Walker(text, visit).run();
}
