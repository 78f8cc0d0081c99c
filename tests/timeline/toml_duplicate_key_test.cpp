#include "timeline/toml_duplicate_key.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

namespace {

struct Parsed {
  std::optional<DuplicateKeyError> duplicate;
  std::string description;
};

// Parses the document, which must fail, and restates its error.
Parsed restate(std::string_view document) {
  try {
    static_cast<void>(toml::parse(document));
  } catch (const toml::parse_error& error) {
    const size_t offset = byte_offset(document, error.source().begin.line, error.source().begin.column);
    return Parsed{find_duplicate_key(document, error.description(), offset), std::string(error.description())};
  }
  ADD_FAILURE() << "parsed without error: " << document;
  return {};
}

}  // namespace

TEST(FindDuplicateKey, NamesTheKeyAndItsTable) {
  struct Case {
    std::string_view document;
    std::string_view message;
    std::string_view key_text;  // what the error points at
  };
  const Case cases[] = {
      {"a = 1\na = 2\n", "duplicate key `a` in document root", "a"},
      {"[demo]\nname = 1\n  name = 2\n", "duplicate key `name` in table `demo`", "name"},
      {"x = { a = 1, b = { c = 1, c = 2 } }\n", "duplicate key `c` in table `x.b`", "c"},
      {"[[shots]]\nname = 1\n[[shots]]\nname = 1\nname = 2\n", "duplicate key `name` in table `shots`", "name"},
      {"a.b = 1\n a . \"b\" = 2\n", "duplicate key `b` in table `a`", "a . \"b\""},
      {"[t]\n'x\"y' = 1\n\"x\\\"y\" = 2\n", "duplicate key `x\"y` in table `t`", "\"x\\\"y\""},
      {"[t]\nk = 1\n[[t.k]]\n", "duplicate key `k` in table `t`", "t.k"},
      {"[demo]\n[demo]\n", "duplicate key `demo` in document root", "demo"},
      {"shots = []\n[[shots]]\n", "duplicate key `shots` in document root", "shots"},
      // Written three times: the second writing is reported.
      {"a = 1\nb = 0\na = 2\na = 3\n", "duplicate key `a` in document root", "a"},
      // A fault further down does not hide the duplicate, which comes first.
      {"a = 1\na = 2\nb = ]\n", "duplicate key `a` in document root", "a"},
      {"[demo]\nname = 1\nname = 2\n[[shots]\n", "duplicate key `name` in table `demo`", "name"},
      // A value running over several lines.
      {"[t]\nk = 1\nk = [\n2]\n", "duplicate key `k` in table `t`", "k"},
      // Inside a multi-line array that a fault further down leaves unclosed.
      {"keys = [\n{ time = 0, time = 1 },\n]\nc = = 1\n", "duplicate key `time` in table `keys`", "time"},
      {"[[channels]]\nname = \"fade\"\nkeys = [\n  { time = 0, value = \"0\" },\n  { time = 1, time = 2 },\n",
       "duplicate key `time` in table `channels.keys`", "time"},
      // Elements of an array, and tables of an array of tables, are tables of their own.
      {"a = [{ b = 1 }, { b = 1, c = [{ b = 1, b = 2 }] }]\n", "duplicate key `b` in table `a.c`", "b"},
      {"[[a]]\nb = 1\n[[a]]\n[a.c]\n[[a]]\n[a.c]\nd = 1\n[a.c]\n", "duplicate key `c` in table `a`", "a.c"},
      // Strings, comments and a date that look like keys or brackets.
      {"s = \"\"\"\nx = 1\n[x]\\\"\"\"\"\" # [y]\nd = 1979-05-27 07:32:00 # x = 2\nt = '''\n{ x = 1 '''\nx = 1\n"
       "x = 2\n",
       "duplicate key `x` in document root", "x"},
      // Escapes in a key are resolved before keys are compared.
      {"\"\\u0000\" = 1\n\"\\u0000\" = 2\n", std::string_view("duplicate key `\0` in document root", 34),
       "\"\\u0000\""},
      {"\"\\u00e9\" = 1\n\"\\U000000E9\" = 2\n", "duplicate key `\xC3\xA9` in document root", "\"\\U000000E9\""},
  };
  for (const Case& c : cases) {
    const Parsed parsed = restate(c.document);
    ASSERT_TRUE(parsed.duplicate.has_value()) << c.document << "\n" << parsed.description;
    EXPECT_EQ(parsed.duplicate->message, c.message) << c.document;
    const TextSpan span = parsed.duplicate->key;
    EXPECT_EQ(c.document.substr(span.begin, span.end - span.begin), c.key_text) << c.document;
  }
}

TEST(FindDuplicateKey, LeavesOtherErrorsAlone) {
  for (std::string_view document : {
           "x = \"abc\n",
           "a = 1\na.b = 2\n",       // extends a value rather than writing a key twice
           "x = { a = 1 }\nx.b = 2\n",
       }) {
    EXPECT_FALSE(restate(document).duplicate.has_value()) << document;
  }
}

// A report of a redefinition where the key was not written before in that table is not taken on trust.
TEST(FindDuplicateKey, NeedsAnEarlierWritingInTheSameTable) {
  constexpr std::string_view kReport = "Error while parsing key-value pair: cannot redefine existing integer 'b'";
  for (std::string_view document : {
           "a = [{ b = 1 }, { b = 2 }]\n",
           "[[a]]\nb = 1\n[[a]]\nb = 2\n",
           "[x]\nb = 1\n[y]\nb = 2\n",
           "x = { c = { b = 1 } }\nb = 2\n",
       }) {
    EXPECT_FALSE(find_duplicate_key(document, kReport, document.find('2')).has_value()) << document;
  }
}
