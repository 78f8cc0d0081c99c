/*
 * Tests spirv_fault, which requires an OpEntryPoint named "main" for the stage the module is
 * loaded as. Otherwise it returns a message listing the entry points the module has. It reports
 * the module as damaged when a name is not terminated inside its own instruction. The helpers
 * build modules word by word: a header, a Shader capability, then hand-made entry-point
 * instructions.
 */
#include "assets/spirv_module.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// This is the first word of OpCapability: word count 2 in the high half and opcode 17 in the low
// half. spirv() appends the capability operand after it.
constexpr uint32_t kCapabilityShader = 0x00020011;

// OpEntryPoint of `execution_model` naming function %1 `name`, with `interface`
// ids after the name; the name is padded with zeros to whole words.
std::vector<uint32_t> entry_point(uint32_t execution_model, const std::string& name,
                                  std::vector<uint32_t> interface = {}) {
  // (size + 4) / 4 words always leaves room for at least one zero byte. "main" takes 2 words, the
  // second all zero, and "mai" takes 1 word with its zero in the last byte.
  std::vector<uint32_t> literal((name.size() + 4) / 4, 0);
  std::memcpy(literal.data(), name.data(), name.size());
  std::vector<uint32_t> words = {0, execution_model, 1};
  words.insert(words.end(), literal.begin(), literal.end());
  words.insert(words.end(), interface.begin(), interface.end());
  // The first word holds the word count in the high 16 bits and opcode 15, OpEntryPoint, in the
  // low 16.
  words[0] = static_cast<uint32_t>(words.size()) << 16 | 15;
  return words;
}

std::vector<uint32_t> spirv(std::vector<std::vector<uint32_t>> instructions) {
  // The five header words come first, then the two words of OpCapability Shader, so the first
  // added instruction starts at word 7.
  std::vector<uint32_t> words = {0x07230203, 0x00010300, 0, 8, 0, kCapabilityShader, 1};
  for (const auto& instruction : instructions) words.insert(words.end(), instruction.begin(), instruction.end());
  return words;
}

std::string fault_of(const std::vector<uint32_t>& words, ShaderStage stage) {
  return spirv_fault(words, stage).value_or("accepted");
}

}  // namespace

TEST(SpirvModule, EntryPointMainOfTheLoadedStageIsRequired) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    ShaderStage stage;
    std::string expected;
  };
  // The execution models used here are 0 vertex, 1 tessellation control, 2 tessellation
  // evaluation, 3 geometry, 4 fragment, 5 compute, 5364 task and 5365 mesh. Others are shown as
  // "execution model N". Unprintable bytes in a name show as ?, a name is cut after 40 characters
  // and ..., and at most four entry points are listed before "and N more".
  const Case cases[] = {
      {"vertex", spirv({entry_point(0, "main", {2, 3})}), ShaderStage::Vertex, "accepted"},
      {"fragment", spirv({entry_point(4, "main")}), ShaderStage::Fragment, "accepted"},
      {"compute", spirv({entry_point(5, "main")}), ShaderStage::Compute, "accepted"},
      {"mesh", spirv({entry_point(5365, "main", {4})}), ShaderStage::Mesh, "accepted"},
      {"one of several", spirv({entry_point(4, "main"), entry_point(0, "main")}), ShaderStage::Vertex, "accepted"},
      {"a fragment program loaded as vertex", spirv({entry_point(4, "main", {5})}), ShaderStage::Vertex,
       "has no entry point \"main\" for the vertex stage: it has \"main\" for the fragment stage"},
      {"a vertex program loaded as fragment", spirv({entry_point(0, "main")}), ShaderStage::Fragment,
       "has no entry point \"main\" for the fragment stage: it has \"main\" for the vertex stage"},
      {"a mesh program of the older extension", spirv({entry_point(5268, "main")}), ShaderStage::Mesh,
       "has no entry point \"main\" for the mesh stage: it has \"main\" for the execution model 5268 stage"},
      {"another name", spirv({entry_point(5, "mainx")}), ShaderStage::Compute,
       "has no entry point \"main\" for the compute stage: it has \"mainx\" for the compute stage"},
      {"a name that stops short", spirv({entry_point(5, "mai")}), ShaderStage::Compute,
       "has no entry point \"main\" for the compute stage: it has \"mai\" for the compute stage"},
      {"no entry point", spirv({}), ShaderStage::Compute,
       "has no entry point \"main\" for the compute stage: it has none"},
      {"unprintable and long names are shown in part",
       spirv({entry_point(1, std::string("a\x01\xFF") + std::string(50, 'z'))}), ShaderStage::Vertex,
       "has no entry point \"main\" for the vertex stage: it has \"a??" + std::string(37, 'z') +
           "...\" for the tessellation control stage"},
      {"many entry points", spirv({entry_point(3, "a"), entry_point(2, "b"), entry_point(5364, "c"),
                                   entry_point(6, "d"), entry_point(5, "e"), entry_point(5, "f")}),
       ShaderStage::Vertex,
       "has no entry point \"main\" for the vertex stage: it has \"a\" for the geometry stage, \"b\" for the "
       "tessellation evaluation stage, \"c\" for the task stage, \"d\" for the execution model 6 stage and 2 more"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_of(c.words, c.stage), c.expected) << c.what;
}

// The name is read only inside its instruction, which must hold its terminating zero.
TEST(SpirvModule, EntryPointNamesStayInsideTheirInstruction) {
  std::vector<uint32_t> unterminated = entry_point(0, "main");
  unterminated.pop_back();  // the zero word after "main"
  // The instruction is four words now, and its name word "main" fills it with no zero byte left
  // inside.
  unterminated[0] = 4u << 16 | 15;
  std::vector<uint32_t> nameless = {3u << 16 | 15, 0, 1};
  // The bytes after the cut name spell "main\0" in the next instruction.
  std::vector<uint32_t> cut_before_main = {4u << 16 | 15, 0, 1, 0x61616161, 0x00010000 | 0, 0x6E69616D, 0};

  for (const auto& instruction : {unterminated, nameless}) {
    EXPECT_EQ(fault_of(spirv({instruction}), ShaderStage::Vertex),
              "is damaged: the entry point at word 7 has no terminated name");
    // Even as the module's last instruction, where reading on would leave it.
    std::vector<uint32_t> words = spirv({entry_point(0, "main"), instruction});
    // After the 5-word entry point, the faulty instruction starts at word 7 + 5 = 12.
    EXPECT_EQ(fault_of(words, ShaderStage::Vertex), "is damaged: the entry point at word 12 has no terminated name");
  }
  // Only the fourth word of this instruction can hold its name. Reading past the instruction would
  // reach the "main" bytes of the next one.
  EXPECT_EQ(fault_of(spirv({cut_before_main}), ShaderStage::Vertex),
            "is damaged: the entry point at word 7 has no terminated name");
}
