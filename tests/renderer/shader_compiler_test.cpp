/*
 * Tests how shader includes are resolved and read, and that the shaderc compile options send
 * #include through that resolver. ShaderIncludeTest builds a fresh temporary tree for each test,
 * with a shaders/ folder and one file outside it. ShaderCompileOptionsTest builds on it by moving
 * the working directory into that tree, so the options find shaders/ there, and moves back before
 * the tree is removed. Every rejected include, whatever the reason, must give one message that
 * names exactly what was requested. This is checked both on the resolver directly and in the
 * compiler's error text.
 */
#include "renderer/include_resolver.hpp"
#include "renderer/shader_compiler.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Missing parent folders are created first, so nested paths such as shaders/sub/x.glsl can be
// written. The stream is a temporary, so the file is closed at the end of the statement.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Builds the one failure message the resolver is expected to give, from the requested name as
// written rather than any resolved path.
std::string include_message(const std::string& name) {
  return "Failed to load included shader code from " + name + ".";
}

// A scratch folder laid out like the program's working directory:
// shaders/common.glsl, shaders/sub/x.glsl, shaders/bad.glsl (not UTF-8) and a
// file next to shaders/ that includes must not reach.
class ShaderIncludeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessary_include_XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so each test gets its
    // own directory. A null return stops SetUp before anything is written.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    shaders_ = root_ / "shaders";
    write_file(shaders_ / "common.glsl", kCommon);
    write_file(shaders_ / "sub" / "x.glsl", "float x() { return 1.0; }\n");
    // The bytes are spelled out so the file holds a sequence that is not valid UTF-8.
    write_file(shaders_ / "bad.glsl", std::string("float \xC3\x28;\n"));
    // This file sits beside shaders/, so only a path that climbs out of the include root can reach
    // it.
    write_file(root_ / "outside.glsl", "float outside() { return 2.0; }\n");
  }
  // Removes the whole scratch tree, including any case.glsl that single tests write.
  void TearDown() override { fs::remove_all(root_); }

  static constexpr const char* kCommon = "vec4 tint() { return vec4(1.0, 0.5, 0.25, 1.0); }\n";
  fs::path root_;
  fs::path shaders_;
};

TEST_F(ShaderIncludeTest, RelativeIncludeKeepsTheRequestedNameAndReadsUnderShaders) {
  auto common = resolve_shader_include("common.glsl", IncludeType::Relative, shaders_);
  // gtest evaluates the streamed message only when the assertion fails, so error() is read only on
  // a failed result.
  ASSERT_TRUE(common.ok()) << common.error().message;
  EXPECT_EQ(common->name, "common.glsl");
  EXPECT_EQ(common->content, kCommon);

  auto nested = resolve_shader_include("sub/x.glsl", IncludeType::Relative, shaders_);
  ASSERT_TRUE(nested.ok()) << nested.error().message;
  EXPECT_EQ(nested->name, "sub/x.glsl");
  EXPECT_EQ(nested->content, "float x() { return 1.0; }\n");
}

TEST_F(ShaderIncludeTest, FailuresNameTheRequestedInclude) {
  const std::string absolute_existing = (shaders_ / "common.glsl").string();
  struct Case {
    std::string requested;
    IncludeType type;
  };
  // Each case is a separate reason for rejection. Even sub/../common.glsl must fail, though it
  // lands on an existing file inside shaders/, so any use of .. is refused.
  const std::vector<Case> cases = {
      {"common.glsl", IncludeType::Standard},  // angle brackets fail even when the file exists
      {"missing.glsl", IncludeType::Relative},
      {"bad.glsl", IncludeType::Relative},  // not UTF-8
      {"sub", IncludeType::Relative},       // a directory
      {"", IncludeType::Relative},
      {absolute_existing, IncludeType::Relative},
      {"../outside.glsl", IncludeType::Relative},
      {"sub/../../outside.glsl", IncludeType::Relative},
      {"sub/../common.glsl", IncludeType::Relative},
  };
  for (const auto& c : cases) {
    auto result = resolve_shader_include(c.requested, c.type, shaders_);
    ASSERT_FALSE(result.ok()) << c.requested;
    // The message must repeat the request exactly, not a normalized or absolute form of it.
    EXPECT_EQ(result.error().message, include_message(c.requested));
  }
}

TEST_F(ShaderIncludeTest, ReadIncludeFileJoinsTheDirectoryWhenGiven) {
  // With a directory, the name is joined to it. With nullopt the name is used as given, so a full
  // path works and a bare name is not looked up under shaders_.
  EXPECT_EQ(read_include_file(shaders_, "common.glsl"), kCommon);
  EXPECT_EQ(read_include_file(std::nullopt, (shaders_ / "common.glsl").string()), kCommon);
  EXPECT_EQ(read_include_file(std::nullopt, "common.glsl"), std::nullopt);
  // A missing file gives nullopt rather than an error.
  EXPECT_EQ(read_include_file(shaders_, "missing.glsl"), std::nullopt);
}

TEST_F(ShaderIncludeTest, ReadIncludeFileAcceptsOnlyValidUtf8) {
  struct Case {
    const char* label;
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"ascii with NUL", std::string("a\0b", 3), true},
      {"two-byte", "\xC3\xA9", true},
      {"three-byte", "\xE2\x82\xAC", true},
      {"four-byte", "\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "\x80", false},
      {"overlong two-byte", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"overlong four-byte", "\xF0\x80\x80\x80", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated at end", "ok\xE2\x82", false},
      {"bad continuation", "\xE2\x28\xA1", false},
      {"byte FF", "\xFF", false},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so each read sees only that case's bytes.
    write_file(shaders_ / "case.glsl", c.bytes);
    auto text = read_include_file(shaders_, "case.glsl");
    EXPECT_EQ(text.has_value(), c.valid) << c.label;
    // Valid content must come back byte for byte, including the embedded NUL, so reading cannot
    // stop at the first zero byte.
    if (c.valid && text) {
      EXPECT_EQ(*text, c.bytes) << c.label;
    }
  }
}

// The compile options resolve includes from shaders/ under the working
// directory, as the program does at run time.
class ShaderCompileOptionsTest : public ShaderIncludeTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the tree exists before the working directory moves into it.
    ShaderIncludeTest::SetUp();
    previous_ = fs::current_path();
    // The compile options look for shaders/ under the working directory, so moving here makes them
    // read this test's files.
    fs::current_path(root_);
    auto compiler = create_shader_compiler();
    ASSERT_TRUE(compiler.ok()) << compiler.error().message;
    compiler_ = *compiler;
    options_ = create_shader_compile_options();
    ASSERT_NE(options_, nullptr);
  }
  // Cleanup runs in reverse order. The working directory is restored before the base removes the
  // tree, so the process is never left inside a deleted folder.
  void TearDown() override {
    // options_ stays null if SetUp stopped before creating it.
    if (options_) shaderc_compile_options_release(options_);
    destroy_shader_compiler(compiler_);
    fs::current_path(previous_);
    ShaderIncludeTest::TearDown();
  }

  // Returns the compiler's error text, empty on success.
  std::string compile(const std::string& source) {
    // Compiles as a fragment shader named test.frag with entry point main, using the fixture's
    // options so includes go through the resolver.
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler_.compiler, source.data(), source.size(),
                                 shaderc_fragment_shader, "test.frag", "main", options_);
    std::string errors;
    if (shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success) {
      errors = shaderc_result_get_error_message(result);
      // A failed status with empty text still returns non-empty text, so callers can treat an
      // empty string as success.
      if (errors.empty()) errors = "compilation failed";
    }
    // The text was already copied into errors, so releasing the result does not affect the
    // returned string.
    shaderc_result_release(result);
    return errors;
  }

  fs::path previous_;
  ShaderCompiler compiler_;
  shaderc_compile_options_t options_ = nullptr;
};

TEST_F(ShaderCompileOptionsTest, QuotedIncludeCompiles) {
  EXPECT_EQ(compile("#version 460\n"
                    "#include \"common.glsl\"\n"
                    "#include \"sub/x.glsl\"\n"
                    "layout(location = 0) out vec4 color;\n"
                    "void main() { color = tint() * x(); }\n"),
            "");
}

TEST_F(ShaderCompileOptionsTest, RejectedIncludesReportTheResolverMessage) {
  // The cases cover an angle-bracket include, a missing file and an escape from shaders/.
  for (const std::string directive : {"<common.glsl>", "\"missing.glsl\"", "\"../outside.glsl\""}) {
    const std::string errors = compile("#version 460\n#include " + directive +
                                       "\nvoid main() {}\n");
    // Strips the enclosing quotes or brackets, so <common.glsl> becomes common.glsl, the name the
    // resolver message must carry.
    const std::string name = directive.substr(1, directive.size() - 2);
    // The resolver's message only has to appear somewhere in the output; the compiler may add its
    // own context around it.
    EXPECT_NE(errors.find(include_message(name)), std::string::npos) << errors;
  }
}

TEST(ShaderCompilerTest, DestroyReleasesOnce) {
  auto compiler = create_shader_compiler();
  ASSERT_TRUE(compiler.ok()) << compiler.error().message;
  EXPECT_NE(compiler->compiler, nullptr);
  // The first destroy must set the handle to null.
  destroy_shader_compiler(*compiler);
  EXPECT_EQ(compiler->compiler, nullptr);
  // A second destroy on the nulled handle must return normally without releasing again.
  destroy_shader_compiler(*compiler);
}

}  // namespace
