/*
 * Tests parse_config, which reads TOML text into a Config holding one demo record (name, group,
 * party, track, scene), a list of channels with named keys made of a time and a text value, and a
 * list of named shots with times. The tests fix which notations are accepted, including a
 * positional array form for any record, and how times convert to float. They also fix the exact
 * error text: a position line, the quoted source line with carets under the faulty span, then one
 * message line. When a table has no text of its own, a key path replaces the position. Nesting
 * limits and very long lines are covered as well.
 */
#include "timeline/config.hpp"

#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Keys written after this text land in the demo table. The duplicate-key test relies on that, and
// the other tests avoid it by placing the text last.
constexpr std::string_view kDemoTable = R"([demo]
name = "Example Demo"
group = "Example Group"
party = "Example Party"
track = "music.ogg"
scene = "scene.glb"
)";

// A complete demo line to put before test-specific channels and shots.
const std::string kDemoInline = R"(demo = { name = "N", group = "G", party = "P", track = "t.ogg", scene = "s.glb" })"
                                "\n";

// Returns the whole message, position block included, or "<no error>", so a successful parse shows
// up as a plain mismatch in the comparisons.
std::string error_of(std::string_view text) {
  const Result<Config> result = parse_config(text);
  if (result.ok()) return "<no error>";
  return result.error().message;
}

}  // namespace

TEST(ParseConfig, ReadsTheTableForm) {
  const std::string text = R"(
[[channels]]
name = "camera_fade"
keys = [ { time = 0, value = "0.0" }, { time = 2.5, value = "1.0" }, { time = 95, value = "0.0" } ]

[[shots]]
name = "CameraA"
time = 0.0

[[shots]]
name = "CameraB"
time = 12.5
)" + std::string(kDemoTable);
  const Result<Config> config = parse_config(text);
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config->demo.name, "Example Demo");
  EXPECT_EQ(config->demo.group, "Example Group");
  EXPECT_EQ(config->demo.party, "Example Party");
  EXPECT_EQ(config->demo.track, "music.ogg");
  EXPECT_EQ(config->demo.scene, "scene.glb");
  ASSERT_EQ(config->channels.size(), 1u);
  EXPECT_EQ(config->channels[0].name, "camera_fade");
  ASSERT_EQ(config->channels[0].keys.size(), 3u);
  // Key times become floats, while values stay as text: "1.0" is kept as written.
  EXPECT_EQ(config->channels[0].keys[1].time, 2.5f);
  EXPECT_EQ(config->channels[0].keys[1].value, "1.0");
  // The integer 95 is accepted as a time and becomes 95.0f.
  EXPECT_EQ(config->channels[0].keys[2].time, 95.0f);
  ASSERT_EQ(config->shots.size(), 2u);
  EXPECT_EQ(config->shots[1].name, "CameraB");
  EXPECT_EQ(config->shots[1].time, 12.5f);
}

TEST(ParseConfig, ReadsTheArrayFormOfEveryRecord) {
  // Fields in declaration order; elements past the last field are ignored unread.
  const Result<Config> config = parse_config(R"(
demo = ["n", "g", "p", "t", "s"]
channels = [ ["fade", [[1, "0.5"], [2, "x", {}]]] ]
shots = [ ["A", 3], { name = "B", time = 4 }, ["C", 5, "extra", 1979-05-27] ]
)");
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config->demo.name, "n");
  EXPECT_EQ(config->demo.group, "g");
  EXPECT_EQ(config->demo.party, "p");
  EXPECT_EQ(config->demo.track, "t");
  EXPECT_EQ(config->demo.scene, "s");
  ASSERT_EQ(config->channels.size(), 1u);
  ASSERT_EQ(config->channels[0].keys.size(), 2u);
  EXPECT_EQ(config->channels[0].keys[0].time, 1.0f);
  EXPECT_EQ(config->channels[0].keys[0].value, "0.5");
  EXPECT_EQ(config->channels[0].keys[1].value, "x");
  // Array and table forms can be mixed within one list.
  ASSERT_EQ(config->shots.size(), 3u);
  EXPECT_EQ(config->shots[0].name, "A");
  EXPECT_EQ(config->shots[1].name, "B");
  EXPECT_EQ(config->shots[2].time, 5.0f);
}

TEST(ParseConfig, ReadsEveryTableNotationOfDemo) {
  // The header table, the inline table and dotted keys must all yield a filled-in demo.
  for (const std::string& demo : {
           std::string(kDemoTable),
           kDemoInline,
           std::string("demo.name = \"Example Demo\"\ndemo.group = \"Example Group\"\ndemo.party = \"Example Party\"\n"
                       "demo.track = \"music.ogg\"\ndemo.scene = \"scene.glb\"\n"),
       }) {
    // channels and shots first: after a [demo] header they would belong to the demo table.
    const Result<Config> config = parse_config("channels = []\nshots = []\n" + demo);
    ASSERT_TRUE(config.ok()) << demo << config.error().message;
    EXPECT_FALSE(config->demo.name.empty());
    EXPECT_TRUE(config->channels.empty());
    EXPECT_TRUE(config->shots.empty());
  }
}

TEST(ParseConfig, KeepsTextsAndOrderAsWritten) {
  const Result<Config> config = parse_config(kDemoInline + R"(
channels = [ { name = "b", keys = [] }, { name = "", keys = [] }, { name = "b", keys = [] } ]
shots = [ { name = ' spaced\t', time = 5 }, { name = "\u00e9", time = -3 }, { name = """multi""", time = 5 } ]
)");
  ASSERT_TRUE(config.ok()) << config.error().message;
  // Duplicate and empty channel names are kept as separate entries, in text order.
  ASSERT_EQ(config->channels.size(), 3u);
  EXPECT_EQ(config->channels[0].name, "b");
  EXPECT_EQ(config->channels[1].name, "");
  ASSERT_EQ(config->shots.size(), 3u);
  EXPECT_EQ(config->shots[0].name, " spaced\\t");  // literal strings keep backslashes
  EXPECT_EQ(config->shots[1].name, "\xC3\xA9");
  EXPECT_EQ(config->shots[1].time, -3.0f);
  // A triple-quoted string with no line break reads like a one-line basic string.
  EXPECT_EQ(config->shots[2].name, "multi");
}

TEST(ParseConfig, SkipsUndeclaredKeysAtEveryLevel) {
  const Result<Config> config = parse_config(R"(
version = 3
[extra]
anything = [1, "two", { three = 3 }]
[demo]
name = "n"
group = "g"
party = "p"
track = "t"
scene = "s"
comment = { x = 1 }
[[channels]]
name = "c"
colour = "red"
keys = [ { time = 1, value = "2", note = true } ]
[[shots]]
name = "A"
time = 1
lens = 35
)");
  // Unknown keys at the root, in a table of their own, in demo, in a channel, in a key and in a
  // shot are all passed over without error.
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config->channels[0].keys[0].value, "2");
  EXPECT_EQ(config->shots[0].name, "A");
}

TEST(ParseConfig, ConvertsTimesToFloat) {
  // The trailing comma after the last shot is accepted.
  const Result<Config> config = parse_config(kDemoInline + R"(
channels = []
shots = [
  { name = "int", time = 3 },
  { name = "big int", time = 16777217 },
  { name = "huge", time = 1e40 },
  { name = "negative huge", time = -1e40 },
  { name = "double", time = 0.1 },
  { name = "nan", time = nan },
  { name = "minus inf", time = -inf },
  { name = "tiny", time = 1e-50 },
]
)");
  ASSERT_TRUE(config.ok()) << config.error().message;
  const std::vector<Shot>& shots = config->shots;
  ASSERT_EQ(shots.size(), 8u);
  EXPECT_EQ(shots[0].time, 3.0f);
  // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
  EXPECT_EQ(shots[1].time, 16777216.0f);
  // 1e40 lies beyond the largest finite float, so it becomes infinity, and -1e40 becomes minus
  // infinity.
  EXPECT_EQ(shots[2].time, INFINITY);
  EXPECT_EQ(shots[3].time, -INFINITY);
  // 0.1 is rounded to the nearest float, which is the same value as the literal 0.1f.
  EXPECT_EQ(shots[4].time, 0.1f);
  EXPECT_TRUE(std::isnan(shots[5].time));
  EXPECT_EQ(shots[6].time, -INFINITY);
  // 1e-50 is below the smallest float and becomes 0.
  EXPECT_EQ(shots[7].time, 0.0f);
}

TEST(ParseConfig, ReportsMissingFieldsInDeclarationOrder) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Missing fields are named in declaration order: demo, then channels, then shots, and within
  // demo name, group, party, track, scene. An empty text or one holding only a comment has nothing
  // to quote, so the message is the bare line.
  const Case cases[] = {
      {"", "missing field `demo`\n"},
      {"# only a comment\n", "missing field `demo`\n"},
      {kDemoInline, "missing field `channels`\n"},
      {kDemoInline + "channels = []\n", "missing field `shots`\n"},
      // party and scene both missing: the earlier field is named.
      {"channels = []\nshots = []\n[demo]\nname = \"n\"\ngroup = \"g\"\ntrack = \"t\"\n",
       "TOML parse error at line 3, column 1\n"
       "  |\n"
       "3 | [demo]\n"
       "  | ^^^^^^\n"
       "missing field `party`\n"},
      // Keys match by exact case: Time is skipped and time is missing.
      {kDemoInline + "channels = []\n[[shots]]\nname = \"A\"\nTime = 3\n",
       "TOML parse error at line 3, column 1\n"
       "  |\n"
       "3 | [[shots]]\n"
       "  | ^^^^^^^^^\n"
       "missing field `time`\n"},
      {kDemoInline + "shots = []\nchannels = [ { name = \"c\", keys = [ { value = \"1\" } ] } ]\n",
       "TOML parse error at line 3, column 37\n"
       "  |\n"
       "3 | channels = [ { name = \"c\", keys = [ { value = \"1\" } ] } ]\n"
       "  |                                     ^^^^^^^^^^^^^^^\n"
       "missing field `time`\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(ParseConfig, ReportsWrongValueKindsWithWhatWasFound) {
  struct Case {
    std::string line;  // third line of the document, after the demo and an empty channel list
    std::string message;
  };
  // A date or time is reported as a map, and integral floats print without a fraction: -2.0 as
  // `-2` and 1e20 in full digits. NaN is spelled that way. An offset date-time shot is a map
  // without name, so it reports the missing field instead of a type. The array form checks its
  // length first, expecting 2, and [1, "A"] then fails on the name.
  const Case cases[] = {
      {R"(shots = [ { name = "A", time = "3" } ])", "invalid type: string \"3\", expected f32"},
      {R"(shots = [ { name = "A", time = true } ])", "invalid type: boolean `true`, expected f32"},
      {R"(shots = [ { name = "A", time = 1979-05-27 } ])", "invalid type: map, expected f32"},
      {R"(shots = [ { name = "A", time = [] } ])", "invalid type: sequence, expected f32"},
      {R"(shots = [ { name = 3, time = 1 } ])", "invalid type: integer `3`, expected a string"},
      {R"(shots = [ { name = -2.0, time = 1 } ])", "invalid type: floating point `-2`, expected a string"},
      {R"(shots = [ { name = 0.25, time = 1 } ])", "invalid type: floating point `0.25`, expected a string"},
      {R"(shots = [ { name = 1e20, time = 1 } ])",
       "invalid type: floating point `100000000000000000000`, expected a string"},
      {R"(shots = [ { name = -inf, time = 1 } ])", "invalid type: floating point `-inf`, expected a string"},
      {R"(shots = [ { name = nan, time = 1 } ])", "invalid type: floating point `NaN`, expected a string"},
      {R"(shots = [ { name = { a = 1 }, time = 1 } ])", "invalid type: map, expected a string"},
      {R"(shots = [ { name = 07:32:00, time = 1 } ])", "invalid type: map, expected a string"},
      {R"(shots = [ "A" ])", "invalid type: string \"A\", expected struct Shot"},
      {R"(shots = [ 1.5 ])", "invalid type: floating point `1.5`, expected struct Shot"},
      {R"(shots = [ 1979-05-27T07:32:00Z ])", "missing field `name`"},
      {R"(shots = [ [] ])", "invalid length 0, expected struct Shot with 2 elements"},
      {R"(shots = [ ["A"] ])", "invalid length 1, expected struct Shot with 2 elements"},
      {R"(shots = [ [1, "A"] ])", "invalid type: integer `1`, expected a string"},
      {R"(shots = "A")", "invalid type: string \"A\", expected a sequence"},
      {R"(shots = { name = "A", time = 1 })", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    const std::string message = error_of(kDemoInline + "channels = []\n" + c.line + "\n");
    const size_t last_line = message.rfind('\n', message.size() - 2);
    ASSERT_NE(last_line, std::string::npos) << c.line << "\n" << message;
    EXPECT_EQ(message.substr(last_line + 1), c.message + "\n") << c.line;
    EXPECT_TRUE(message.starts_with("TOML parse error at line 3, column ")) << message;
  }
}

TEST(ParseConfig, WrongKindsOfRecordsAndLists) {
  struct Case {
    std::string text;
    std::string message;
  };
  // A date where demo is expected reads as a map and fails for lacking name. [[demo]] makes an
  // array whose first element, a table, is read as the name string. Two elements fail the check
  // for five fields.
  const Case cases[] = {
      {"demo = \"x\"\n",
       "TOML parse error at line 1, column 8\n"
       "  |\n"
       "1 | demo = \"x\"\n"
       "  |        ^^^\n"
       "invalid type: string \"x\", expected struct Demo\n"},
      {"demo = 1979-05-27\n",
       "TOML parse error at line 1, column 8\n"
       "  |\n"
       "1 | demo = 1979-05-27\n"
       "  |        ^^^^^^^^^^\n"
       "missing field `name`\n"},
      // An array of tables is an array: demo is read in its array form.
      {"[[demo]]\nname = \"n\"\n",
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | [[demo]]\n"
       "  | ^^^^^^^^\n"
       "invalid type: map, expected a string\n"},
      {"demo = [\"n\", \"g\"]\n",
       "TOML parse error at line 1, column 8\n"
       "  |\n"
       "1 | demo = [\"n\", \"g\"]\n"
       "  |        ^^^^^^^^^^\n"
       "invalid length 2, expected struct Demo with 5 elements\n"},
      {kDemoInline + "[channels]\nname = \"camera_fade\"\n",
       "TOML parse error at line 2, column 1\n"
       "  |\n"
       "2 | [channels]\n"
       "  | ^^^^^^^^^^\n"
       "invalid type: map, expected a sequence\n"},
      {kDemoInline + "shots = []\nchannels = [ { name = \"c\", keys = [ { time = 1, value = 1.0 } ] } ]\n",
       "TOML parse error at line 3, column 57\n"
       "  |\n"
       "3 | channels = [ { name = \"c\", keys = [ { time = 1, value = 1.0 } ] } ]\n"
       "  |                                                         ^^^\n"
       "invalid type: floating point `1`, expected a string\n"},
  };
  // In the last case, column 57 is where 1.0 starts, three carets wide, and the float prints as
  // `1`.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(ParseConfig, ValueTextsAreNotCheckedWhileReading) {
  const Result<Config> config = parse_config(
      kDemoInline + "shots = []\nchannels = [ { name = \"c\", keys = [ { time = 1, value = \"abc\" } ] } ]\n");
  ASSERT_TRUE(config.ok()) << config.error().message;
  // Any text is accepted as a key value while reading.
  EXPECT_EQ(config->channels[0].keys[0].value, "abc");
}

TEST(ParseConfig, StopsAtTheFirstFaultInTextOrder) {
  // The demo table comes first in the text, so its missing scene is reported
  // although the channel below it is also faulty and sorts first by name.
  const std::string text = R"([demo]
name = "n"
group = "g"
party = "p"
track = "t"

[[channels]]
name = 5
keys = []
)";
  EXPECT_EQ(error_of(text),
            "TOML parse error at line 1, column 1\n"
            "  |\n"
            "1 | [demo]\n"
            "  | ^^^^^^\n"
            "missing field `scene`\n");
  // Within one table a faulty value is met before the missing fields are looked for.
  EXPECT_EQ(error_of("shots = 1\n"),
            "TOML parse error at line 1, column 9\n"
            "  |\n"
            "1 | shots = 1\n"
            "  |         ^\n"
            "invalid type: integer `1`, expected a sequence\n");
}

TEST(ParseConfig, NamesTheKeysOfTablesThatHaveNoTextOfTheirOwn) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Without text of its own, the message has no position block and instead ends with a line naming
  // the table's key path. The path carries no array index: a table inside the first channel is
  // `channels.keys`.
  const Case cases[] = {
      // Made by dotted keys.
      {"channels = []\nshots = []\ndemo.name = \"n\"\n", "missing field `group`\nin `demo`\n"},
      // Made by a header naming a table below it.
      {"channels = []\nshots = []\n[demo.extra]\nx = 1\n", "missing field `name`\nin `demo`\n"},
      {"channels = [ { name = \"c\", keys.time = 1 } ]\n",
       "invalid type: map, expected a sequence\nin `channels.keys`\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
  // A value inside such a table still has its position.
  EXPECT_EQ(error_of("channels = []\nshots = []\ndemo.name = 1\n"),
            "TOML parse error at line 3, column 13\n"
            "  |\n"
            "3 | demo.name = 1\n"
            "  |             ^\n"
            "invalid type: integer `1`, expected a string\n");
}

TEST(ParseConfig, ReportsKeysWrittenTwice) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The position given is that of the second occurrence. A quoted "name" equals the bare name, and
  // its carets include the quotes. A repeated [demo] header points at the key inside the brackets:
  // column 2, four carets.
  const Case cases[] = {
      {"a = 1\na = 2\n",
       "TOML parse error at line 2, column 1\n"
       "  |\n"
       "2 | a = 2\n"
       "  | ^\n"
       "duplicate key `a` in document root\n"},
      {std::string(kDemoTable) + "name = \"again\"\n",
       "TOML parse error at line 7, column 1\n"
       "  |\n"
       "7 | name = \"again\"\n"
       "  | ^^^^\n"
       "duplicate key `name` in table `demo`\n"},
      {"demo = { name = \"a\", \"name\" = \"b\" }\n",
       "TOML parse error at line 1, column 22\n"
       "  |\n"
       "1 | demo = { name = \"a\", \"name\" = \"b\" }\n"
       "  |                      ^^^^^^\n"
       "duplicate key `name` in table `demo`\n"},
      {"[demo]\n[demo]\n",
       "TOML parse error at line 2, column 2\n"
       "  |\n"
       "2 | [demo]\n"
       "  |  ^^^^\n"
       "duplicate key `demo` in document root\n"},
      // The duplicate comes first; a syntax fault below it does not change the report.
      {std::string(kDemoTable) + "name = \"again\"\n[[shots]\n",
       "TOML parse error at line 7, column 1\n"
       "  |\n"
       "7 | name = \"again\"\n"
       "  | ^^^^\n"
       "duplicate key `name` in table `demo`\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(ParseConfig, ReportsSyntaxErrorsWithTheirPosition) {
  const std::string message = error_of("channels = []\nshots = [\n  { name = \"A\" time = 1 },\n]\n");
  EXPECT_TRUE(message.starts_with("TOML parse error at line 3, column ")) << message;
  EXPECT_NE(message.find("\n3 |   { name = \"A\" time = 1 },\n"), std::string::npos) << message;
  // Five newlines means a position line, an empty gutter, the quoted line, the caret line and the
  // message, so the message itself is a single line.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 5) << message;
}

TEST(ParseConfig, AcceptsAByteOrderMark) {
  const Result<Config> config = parse_config("\xEF\xBB\xBF" + kDemoInline + "channels = []\nshots = []\n");
  EXPECT_TRUE(config.ok()) << config.error().message;
  // The byte order mark does not count toward the column: demo's value is still at column 8, and
  // the quoted line leaves the mark out.
  EXPECT_EQ(error_of("\xEF\xBB\xBF"
                     "demo = 1\n"),
            "TOML parse error at line 1, column 8\n"
            "  |\n"
            "1 | demo = 1\n"
            "  |        ^\n"
            "invalid type: integer `1`, expected struct Demo\n");
}

// A stranger's file may be one line of megabytes; the error quotes little of it.
TEST(ParseConfig, ErrorsAboutHugeLinesStayShort) {
  // 1 << 20 bytes of x.
  const std::string huge(1 << 20, 'x');
  const std::string cases[] = {
      "demo = \"" + huge + "\"\n",                       // the found text quotes the string
      kDemoInline + "channels = [] # " + huge + "\nshots = 1\n",  // a long comment after the item
      "[demo]\n" + huge + " = 1\n" + huge + " = 2\n",   // a duplicate key names the key
      "shots = [" + huge + "]\n",                       // a syntax error in a long line
  };
  for (const std::string& text : cases) {
    const std::string message = error_of(text);
    // The message stays under 1500 bytes wherever the huge text sits, and is_valid_utf8 must
    // accept it.
    EXPECT_LT(message.size(), 1500u) << message.substr(0, 2000);
    EXPECT_TRUE(is_valid_utf8(message));
  }
  // A long key is cut to its first 100 characters followed by "...".
  EXPECT_TRUE(error_of(cases[2]).ends_with("\nduplicate key `" + huge.substr(0, 100) + "...` in table `demo`\n"));
}

// Brackets alone: the key scanner that runs first must not keep a path per level.
TEST(ParseConfig, DeeplyNestedArraysAreTheReadersToRefuse) {
  // One unclosed run of 100000 brackets and one closed run of 300: both must carry the depth
  // message.
  for (const std::string& text : {"x = " + std::string(100000, '['),
                                   "x = " + std::string(300, '[') + std::string(300, ']') + "\n"}) {
    const std::string message = error_of(text);
    EXPECT_NE(message.find("exceeded maximum nested value depth"), std::string::npos) << message;
  }
}

// Nesting that deep would overflow the stack inside the TOML reader.
TEST(ParseConfig, RefusesKeysNestedTooDeep) {
  // dotted(n) gives n segments, for example "a.a.a" for 3.
  const auto dotted = [](size_t segments) {
    std::string key = "a";
    for (size_t i = 1; i < segments; ++i) key += ".a";
    return key;
  };
  // Unlike the reader's errors, this message quotes no source line.
  const std::string kDeep = "key nested more than 128 levels deep at line ";
  struct Case {
    std::string text;
    std::string message;
  };
  // The limit of 128 counts header, dotted key, inline tables and array elements together. A
  // 100-segment header plus 29 segments makes 129 and is refused, while plus 28 makes 128, passes,
  // and reaches the missing demo. b = { 27 segments } adds 1 + 27 for exactly 128, and one more
  // inline table c or an array around the table makes 129.
  const Case cases[] = {
      {dotted(100000) + " = 1\n", kDeep + "1, column 1\n"},
      {"[" + dotted(100000) + "]\n", kDeep + "1, column 2\n"},
      {"[[" + dotted(100000) + "]]\n", kDeep + "1, column 3\n"},
      {kDemoInline + "x = { " + dotted(100000) + " = 1 }\n", kDeep + "2, column 7\n"},
      // Header, dotted key and inline tables add up; array elements count as levels too.
      {"[" + dotted(100) + "]\n" + dotted(29) + " = 1\n", kDeep + "2, column 1\n"},
      {"[" + dotted(100) + "]\n" + dotted(28) + " = 1\n", "missing field `demo`\n"},
      {"[" + dotted(100) + "]\n" + "b = { " + dotted(27) + " = 1 }\n", "missing field `demo`\n"},
      {"[" + dotted(100) + "]\n" + "b = { c = { " + dotted(27) + " = 1 } }\n", kDeep + "2, column 13\n"},
      {"[" + dotted(100) + "]\n" + "b = [{ " + dotted(27) + " = 1 }]\n", kDeep + "2, column 8\n"},
      {"\xEF\xBB\xBF" "# caf\xC3\xA9\n\"\xC3\xA9\" = 1 # x\n  " + dotted(200) + " = 1\n", kDeep + "3, column 3\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text.substr(0, 40);
}
