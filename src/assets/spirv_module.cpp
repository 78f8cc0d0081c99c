/*
 * Checks a word array for what vkCreateShaderModule expects. The array must open with a five-word
 * SPIR-V header holding the magic number and a version from 1.0 to 1.6. The instructions after it
 * must step exactly to the array's end, and one must be an OpEntryPoint named "main" for the
 * requested stage. spirv_fault walks the instructions once, collecting each entry point's
 * execution model and name, and the helpers phrase whatever fault is found. Names taken from the
 * file are cut and masked before they enter a message.
 */
#include "assets/spirv_module.hpp"

#include <bit>
#include <cstdio>
#include <string_view>
#include <vector>

// entry_point_name reads the name's bytes straight out of the words, which matches the literal's
// byte order only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "entry point names are read from little-endian words");

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr size_t kSpirvHeaderWords = 5;
// The renderer creates Vulkan 1.3 devices only, and those take SPIR-V 1.0 to 1.6.
constexpr uint32_t kNewestSpirvMinor = 6;
constexpr uint32_t kOpEntryPoint = 15;
// OpEntryPoint: opcode word, execution model, function id, then the name.
constexpr size_t kEntryPointNameWord = 3;
// Bound a fault message built from file contents: at most four names listed, each cut to 40
// characters.
constexpr size_t kMaxNamesListed = 4;
constexpr size_t kMaxNameLength = 40;

std::string hex(uint32_t word) {
  // "0x", eight hex digits and the terminating zero fill the 11 bytes exactly.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

// Any model outside the eight listed is shown by number, e.g. "execution model 6".
std::string stage_name(uint32_t execution_model) {
  switch (execution_model) {
    case 0: return "vertex";
    case 1: return "tessellation control";
    case 2: return "tessellation evaluation";
    case 3: return "geometry";
    case 4: return "fragment";
    case 5: return "compute";
    case 5364: return "task";
    case 5365: return "mesh";
  }
  return "execution model " + std::to_string(execution_model);
}

struct EntryPoint {
  uint32_t execution_model;
  std::string_view name;
};

// The name is a literal string: UTF-8 bytes, a terminating zero, padded to
// whole words, all inside the instruction.
std::optional<std::string_view> entry_point_name(std::span<const uint32_t> instruction) {
  // The name starts at word 3, so an instruction of three words or fewer has none.
  if (instruction.size() <= kEntryPointNameWord) return std::nullopt;
  const auto literal = instruction.subspan(kEntryPointNameWord);
  const std::string_view bytes(reinterpret_cast<const char*>(literal.data()), literal.size() * 4);
  // Interface ids may follow the literal, so the name ends at the first zero byte. E.g. "main"
  // fills two words, "main" then four zero bytes, and find returns 4. No zero byte inside the
  // instruction means the name is unterminated.
  const size_t end = bytes.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  return bytes.substr(0, end);
}

// Names come from the file: only printable ASCII is shown, and not too much of it.
std::string printable(std::string_view name) {
  std::string text = "\"";
  for (size_t i = 0; i < name.size() && i < kMaxNameLength; ++i) {
    const char c = name[i];
    // Bytes outside 0x20 to 0x7E, including every byte of a multi-byte UTF-8 character, show as
    // '?'.
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  if (name.size() > kMaxNameLength) text += "...";
  return text + "\"";
}

std::string entry_point_list(const std::vector<EntryPoint>& entry_points) {
  if (entry_points.empty()) return "it has none";
  std::string text = "it has ";
  for (size_t i = 0; i < entry_points.size() && i < kMaxNamesListed; ++i) {
    if (i > 0) text += ", ";
    text += printable(entry_points[i].name) + " for the " + stage_name(entry_points[i].execution_model) + " stage";
  }
  // E.g. six entry points list four, then "and 2 more".
  if (entry_points.size() > kMaxNamesListed) text += " and " + std::to_string(entry_points.size() - kMaxNamesListed) + " more";
  return text;
}

}  // namespace

std::optional<std::string> spirv_fault(std::span<const uint32_t> words, ShaderStage stage) {
  if (words.size() < kSpirvHeaderWords) {
    return "holds " + std::to_string(words.size()) + " words, fewer than a SPIR-V header";
  }
  if (words[0] != kSpirvMagic) return "is not SPIR-V: it starts with " + hex(words[0]) + ", not " + hex(kSpirvMagic);
  const uint32_t version = words[1];
  // The major version is bits 16-23 and the minor bits 8-15, and the mask demands the top and
  // bottom bytes be zero. E.g. 0x00010300 is 1.3 and passes, while 0x00010700 is 1.7 and is
  // refused.
  const uint32_t major = version >> 16, minor = version >> 8 & 0xFF;
  if ((version & 0xFF0000FF) != 0 || major != 1 || minor > kNewestSpirvMinor) {
    return "is SPIR-V of version " + hex(version) + ", which the device does not take (1.0 to 1.6)";
  }
  // A header alone cannot hold an entry point, so it gets its own message.
  if (words.size() == kSpirvHeaderWords) return "holds a SPIR-V header and no instructions";

  std::vector<EntryPoint> entry_points;
  // An instruction's first word holds its word count in the high 16 bits and its opcode in the low
  // 16. The loop steps by that count, which the body checks before the step is taken.
  for (size_t at = kSpirvHeaderWords; at < words.size(); at += words[at] >> 16) {
    const uint32_t count = words[at] >> 16;
    // A zero count would never advance the walk, and a count past the end would read beyond the
    // array, so both are refused. E.g. at word 10 of 12, a count of 3 leaves 2 and fails.
    if (count == 0 || count > words.size() - at) {
      return "is cut short or damaged: the instruction at word " + std::to_string(at) + " claims " +
             std::to_string(count) + " words, " + std::to_string(words.size() - at) + " are left";
    }
    if ((words[at] & 0xFFFF) != kOpEntryPoint) continue;
    const std::span<const uint32_t> instruction = words.subspan(at, count);
    const std::optional<std::string_view> name = entry_point_name(instruction);
    if (!name) return "is damaged: the entry point at word " + std::to_string(at) + " has no terminated name";
    // instruction[1] is the execution model. The name views bytes inside words, so entry_points
    // holds only while words does.
    entry_points.push_back({instruction[1], *name});
  }

  const uint32_t wanted = static_cast<uint32_t>(stage);
  for (const EntryPoint& entry_point : entry_points) {
    // One entry point matching both the stage's execution model and the name suffices; any others
    // are allowed.
    if (entry_point.execution_model == wanted && entry_point.name == "main") return std::nullopt;
  }
  return "has no entry point \"main\" for the " + stage_name(wanted) + " stage: " + entry_point_list(entry_points);
}
