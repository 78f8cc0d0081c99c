#include "assets/resource_store.hpp"
#include "renderer/pipelines.hpp"
#include "renderer/shader_module.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class LoadSpirvResource : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("shader_module_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "res");
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(root_);
  }

  void write(std::string_view key, const std::string& bytes) {
    std::ofstream(root_ / "res" / resource_file_name(key), std::ios::binary) << bytes;
  }

  fs::path old_dir_;
  fs::path root_;
};

TEST_F(LoadSpirvResource, CopiesLittleEndianWords) {
  write("shaders/A.vert", std::string("\x03\x02\x23\x07\x01\x00\x00\x80", 8));
  EXPECT_EQ(load_spirv_resource("shaders/A.vert"), (std::vector<uint32_t>{0x07230203u, 0x80000001u}));

  write("shaders/B.vert", std::string(1000, '\x11'));
  const std::vector<uint32_t> words = load_spirv_resource("shaders/B.vert");
  EXPECT_EQ(words.size(), 250u);
  EXPECT_EQ(words.back(), 0x11111111u);
}

TEST_F(LoadSpirvResource, SizeNotAMultipleOfFourStops) {
  write("shaders/C.frag", std::string(1001, '\0'));
  EXPECT_DEATH(load_spirv_resource("shaders/C.frag"),
               "shader resource \"shaders/C.frag\" holds 1001 bytes, not a whole number of 32-bit SPIR-V words");
  EXPECT_DEATH(load_spirv_resource("shaders/Missing.frag"), "^failed to load resource");
  // Zero bytes are a multiple of 4, but no module can be made of no code.
  write("shaders/Empty.comp", "");
  EXPECT_DEATH(load_spirv_resource("shaders/Empty.comp"), "shader resource \"shaders/Empty.comp\" is empty");
}

// Execution models of OpEntryPoint.
constexpr uint32_t kVertex = 0, kFragment = 4, kGLCompute = 5, kMeshEXT = 5365;

// The build compiles every program into the run folder's res/; the tests run
// in the build's tests/ folder next to it.
TEST(ShaderResources, EveryProgramIsBuiltUnderItsKey) {
  const fs::path run_dir = fs::current_path().parent_path() / "demo";
  ASSERT_TRUE(fs::is_directory(run_dir / "res")) << run_dir << ": build the shader_resources target first";
  const fs::path old_dir = fs::current_path();
  fs::current_path(run_dir);

  struct Case {
    const char* key;
    uint32_t execution_model;
  };
  for (const Case& c : {Case{kSimpleVertKey, kVertex}, Case{kSimpleFragKey, kFragment},
                        Case{kSimpleMeshKey, kMeshEXT}, Case{kPrimaryVisibilityKey, kGLCompute},
                        Case{kPostProcessingKey, kGLCompute}, Case{kImguiVertKey, kVertex},
                        Case{kImguiFragKey, kFragment}}) {
    const std::vector<uint32_t> words = load_spirv_resource(c.key);
    ASSERT_GT(words.size(), 5u) << c.key;
    EXPECT_EQ(words[0], 0x07230203u) << c.key;
    // One entry point "main" of the stage the key names.
    int entry_points = 0;
    for (size_t at = 5; at < words.size(); at += words[at] >> 16) {
      if ((words[at] & 0xFFFF) != 15) continue;
      ++entry_points;
      EXPECT_EQ(words[at + 1], c.execution_model) << c.key;
      EXPECT_STREQ(reinterpret_cast<const char*>(&words[at + 3]), "main") << c.key;
    }
    EXPECT_EQ(entry_points, 1) << c.key;
  }
  fs::current_path(old_dir);
}

}  // namespace
