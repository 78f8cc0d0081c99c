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

  void write(std::string_view key, const std::vector<uint32_t>& words) {
    write(key, std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4));
  }

  fs::path old_dir_;
  fs::path root_;
};

// A SPIR-V 1.0 header (magic, version, generator, bound, schema), then the instructions.
std::vector<uint32_t> module_of(std::vector<uint32_t> instructions, uint32_t version = 0x00010000) {
  std::vector<uint32_t> words{0x07230203u, version, 0u, 1u, 0u};
  words.insert(words.end(), instructions.begin(), instructions.end());
  return words;
}

// The word count of an instruction is its first word's high half.
constexpr uint32_t kNop = 0x00010000, kCapabilityShader = 0x00020011;

TEST_F(LoadSpirvResource, CopiesLittleEndianWords) {
  write("shaders/A.vert",
        std::string("\x03\x02\x23\x07\x00\x00\x01\x00\0\0\0\0\x01\0\0\0\0\0\0\0\x11\0\x02\0\x01\0\0\0", 28));
  EXPECT_EQ(load_spirv_resource("shaders/A.vert"), module_of({kCapabilityShader, 1u}));

  write("shaders/B.vert", module_of(std::vector<uint32_t>(245, kNop), 0x00010600));
  const std::vector<uint32_t> words = load_spirv_resource("shaders/B.vert");
  EXPECT_EQ(words.size(), 250u);
  EXPECT_EQ(words.back(), kNop);
}

// What a driver would crash on stops the program first, with the key in the message.
TEST_F(LoadSpirvResource, RefusesWhatIsNoSpirvForTheDevice) {
  struct Case {
    std::vector<uint32_t> words;
    const char* message;
  };
  const Case cases[] = {
      {{0x07230203u, 0x00010000u, 0u, 1u}, "holds 4 words, fewer than a SPIR-V header"},
      {std::vector<uint32_t>(250, 0x11111111u), "is not SPIR-V: it starts with 0x11111111, not 0x07230203"},
      {{0x03022307u, 0x00000100u, 0u, 0x01000000u, 0u, kNop}, "is not SPIR-V: it starts with 0x03022307"},
      {module_of({kNop}, 0x00010700), "is SPIR-V of version 0x00010700, which the device does not take"},
      {module_of({kNop}, 0x00020000), "is SPIR-V of version 0x00020000"},
      {module_of({kNop}, 0x00010001), "is SPIR-V of version 0x00010001"},
      {module_of({}), "holds a SPIR-V header and no instructions"},
      {module_of({kCapabilityShader}), "is cut short or damaged: the instruction at word 5 claims 2 words, 1 are left"},
      {module_of({kNop, 0u, kNop}), "the instruction at word 6 claims 0 words, 2 are left"},
  };
  for (const Case& c : cases) {
    write("shaders/Bad.frag", c.words);
    EXPECT_DEATH(load_spirv_resource("shaders/Bad.frag"),
                 std::string("shader resource \"shaders/Bad.frag\" .*") + c.message)
        << c.message;
  }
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
