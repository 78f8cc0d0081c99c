/*
 * Tests load_spirv_resource, which reads a sealed resource by key from res/ under the working
 * directory and returns its SPIR-V words. It stops the process with a message naming the key when
 * the file is missing, is sealed under another key, is not whole 32-bit words, is not a usable
 * SPIR-V module, or lacks a main entry point for the requested stage. The fixture makes a scratch
 * folder with res/ for each process, moves the working directory into it for each test, and moves
 * back before deleting it. Helpers build modules from a five-word header plus instructions and can
 * put a vertex main entry point first. A final test loads every built program from the demo run
 * folder.
 */
#include "assets/resource_envelope.hpp"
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
    // The process id in the name keeps concurrent test processes apart; remove_all clears anything
    // left by an earlier run with the same id.
    root_ = fs::temp_directory_path() / ("shader_module_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "res");
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(root_);
  }

  // The file of `key` holding `bytes` sealed under `sealed_as`.
  void write(std::string_view key, const std::string& bytes, std::string_view sealed_as) {
    // The file is named after key but sealed under sealed_as, so two different keys give a file
    // found under one key but sealed for another.
    const std::vector<uint8_t> file =
        *seal_resource(sealed_as, ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::ofstream(root_ / "res" / resource_file_name(key), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }

  // The usual case: sealed under the same key the file is named for.
  void write(std::string_view key, const std::string& bytes) { write(key, bytes, key); }

  void write(std::string_view key, const std::vector<uint32_t>& words) {
    // Writes the words as raw bytes in host order, 4 bytes per word.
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
// OpEntryPoint Vertex %1 "main".
constexpr uint32_t kMainVertex[] = {0x0005000F, 0, 1, 0x6E69616D, 0};

std::vector<uint32_t> with_main(std::vector<uint32_t> instructions) {
  // The entry point goes first, ahead of any instructions the caller passes.
  instructions.insert(instructions.begin(), std::begin(kMainVertex), std::end(kMainVertex));
  return instructions;
}

TEST_F(LoadSpirvResource, CopiesLittleEndianWordsOfThePayload) {
  // The length is given explicitly because the literal holds zero bytes. 48 bytes are 12 words:
  // the 5 header words, the 5-word entry point and the two words after it.
  write("shaders/A.vert", std::string("\x03\x02\x23\x07\x00\x00\x01\x00\0\0\0\0\x01\0\0\0\0\0\0\0"
                                      "\x0F\0\x05\0\0\0\0\0\x01\0\0\0main\0\0\0\0\x11\0\x02\0\x01\0\0\0",
                                      48));
  EXPECT_EQ(load_spirv_resource("shaders/A.vert", ShaderStage::Vertex), module_of(with_main({kCapabilityShader, 1u})));

  // 240 no-op words after the header and entry point give 5 + 5 + 240 = 250 words, under a
  // different version word.
  write("shaders/B.vert", module_of(with_main(std::vector<uint32_t>(240, kNop)), 0x00010600));
  const std::vector<uint32_t> words = load_spirv_resource("shaders/B.vert", ShaderStage::Vertex);
  EXPECT_EQ(words.size(), 250u);
  EXPECT_EQ(words.back(), kNop);
}

// A program under another key's name, or one for another stage, stops the
// program before a driver sees it, naming the key.
TEST_F(LoadSpirvResource, RefusesAnotherKeysProgramAndAnotherStagesProgram) {
  const std::vector<uint32_t> vertex = module_of(with_main({kCapabilityShader, 1u}));
  const std::string vertex_bytes(reinterpret_cast<const char*>(vertex.data()), vertex.size() * 4);
  // A valid vertex program stored under the fragment key but sealed under the vertex key, so the
  // seal check stops it first.
  write("shaders/Simple.frag", vertex_bytes, "shaders/Simple.vert");
  EXPECT_DEATH(load_spirv_resource("shaders/Simple.frag", ShaderStage::Fragment),
               "^Resource shaders/Simple.frag is damaged or belongs to another key");
  // Now sealed under its own key, the same bytes pass the seal and fail only on the stage of their
  // entry point.
  write("shaders/Simple.frag", vertex_bytes);
  EXPECT_DEATH(load_spirv_resource("shaders/Simple.frag", ShaderStage::Fragment),
               "^shader resource \"shaders/Simple.frag\" has no entry point \"main\" for the fragment stage: it has "
               "\"main\" for the vertex stage");
}

// What a driver would crash on stops the program first, with the key in the message.
TEST_F(LoadSpirvResource, RefusesWhatIsNoSpirvForTheDevice) {
  struct Case {
    std::vector<uint32_t> words;
    const char* message;
  };
  // module_of({kCapabilityShader}) puts that instruction at word 5, where its high half claims 2
  // words while only 1 is left. In the last case the 0 at word 6 claims 0 words with 2 left.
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
    // The .* lets other text sit between the key and each case's message.
    EXPECT_DEATH(load_spirv_resource("shaders/Bad.frag", ShaderStage::Fragment),
                 std::string("shader resource \"shaders/Bad.frag\" .*") + c.message)
        << c.message;
  }
}

TEST_F(LoadSpirvResource, SizeNotAMultipleOfFourStops) {
  // 1001 bytes are 250 whole words plus one byte left over.
  write("shaders/C.frag", std::string(1001, '\0'));
  EXPECT_DEATH(load_spirv_resource("shaders/C.frag", ShaderStage::Fragment),
               "shader resource \"shaders/C.frag\" holds 1001 bytes, not a whole number of 32-bit SPIR-V words");
  // A key with no file stops with the loader's own message rather than a shader message.
  EXPECT_DEATH(load_spirv_resource("shaders/Missing.frag", ShaderStage::Fragment), "^failed to load resource");
  // Zero bytes are a multiple of 4, but no module can be made of no code.
  write("shaders/Empty.comp", "");
  EXPECT_DEATH(load_spirv_resource("shaders/Empty.comp", ShaderStage::Compute),
               "shader resource \"shaders/Empty.comp\" is empty");
  // Written unsealed under the resource file name, so the seal check fails even though 1000 bytes
  // would be whole words.
  std::ofstream(root_ / "res" / resource_file_name("shaders/Raw.comp"), std::ios::binary) << std::string(1000, '\0');
  EXPECT_DEATH(load_spirv_resource("shaders/Raw.comp", ShaderStage::Compute),
               "^Resource shaders/Raw.comp is damaged or belongs to another key");
}

// The build compiles every program into the run folder's res/; the tests run
// in the build's tests/ folder next to it. Each loads for its stage.
TEST(ShaderResources, EveryProgramIsBuiltUnderItsKeyForItsStage) {
  const fs::path run_dir = fs::current_path().parent_path() / "demo";
  ASSERT_TRUE(fs::is_directory(run_dir / "res")) << run_dir << ": build the shader_resources target first";
  const fs::path old_dir = fs::current_path();
  // Moves into the run folder so each key resolves against its res/.
  fs::current_path(run_dir);

  struct Case {
    const char* key;
    ShaderStage stage;
  };
  for (const Case& c : {Case{kSimpleVertKey, ShaderStage::Vertex}, Case{kSimpleFragKey, ShaderStage::Fragment},
                        Case{kSimpleMeshKey, ShaderStage::Mesh}, Case{kPrimaryVisibilityKey, ShaderStage::Compute},
                        Case{kPostProcessingKey, ShaderStage::Compute}, Case{kImguiVertKey, ShaderStage::Vertex},
                        Case{kImguiFragKey, ShaderStage::Fragment}}) {
    const std::vector<uint32_t> words = load_spirv_resource(c.key, c.stage);
    // More than 5 words means at least one instruction after the header.
    EXPECT_GT(words.size(), 5u) << c.key;
  }
  // Every load either returns or ends the process, so this line runs whenever the test gets past
  // its loads.
  fs::current_path(old_dir);
}

}  // namespace
