/*
 * Tests the envelope that seal_resource wraps around a payload: a 256-byte header with a
 * key-dependent hash at offset 0, the payload size at 8 and a bake stamp at 16, every other header
 * byte zero, then the payload. check_resource_seal is driven through a table of damaged, mis-keyed
 * and re-stamped files and must name the right failure. reseal_resource must recompute the hash
 * over an edited file and leave the stamp and payload bytes as they are.
 */
#include "assets/resource_envelope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "ship.glb:[Mesh 1/2, Prim 1/1]";
constexpr uint64_t kStamp = 0x0123456789ABCDEFull;

// Fills 3000 bytes with i * 13 cut to a byte, so neighbouring bytes differ and flipping one bit
// anywhere changes the content.
std::vector<uint8_t> sample_payload() {
  std::vector<uint8_t> payload(3000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13);
  return payload;
}

template <class T>
T field(const std::vector<uint8_t>& file, size_t offset) {
  T value;
  std::memcpy(&value, file.data() + offset, sizeof value);
  return value;
}

// Turns success into "accepted", so each table row can give its expectation as a single string
// whether or not it is an error.
std::string message_of(const Result<void>& result) { return result.ok() ? "accepted" : result.error().message; }

}  // namespace

TEST(ResourceEnvelope, SealStatesSizeKeyedHashAndStampAndZeroesTheRest) {
  const std::vector<uint8_t> payload = sample_payload();
  const std::vector<uint8_t> file = *seal_resource(kKey, payload, kStamp);
  ASSERT_EQ(file.size(), 256u + payload.size());
  EXPECT_EQ(field<uint64_t>(file, 0), payload_hash(kKey, payload));
  EXPECT_EQ(field<uint32_t>(file, 8), payload.size());
  EXPECT_EQ(field<uint64_t>(file, 16), kStamp);
  // Bytes 12 to 15 lie between the 4-byte size and the stamp at offset 16, and they must be zero
  // too.
  EXPECT_TRUE(std::all_of(file.begin() + 12, file.begin() + 16, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(file.begin() + 24, file.begin() + 256, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin() + 256));
  // The same bytes under another key hash otherwise.
  EXPECT_NE(payload_hash(kKey, payload), payload_hash("ship.glb:[Mesh 2/2, Prim 1/1]", payload));
  EXPECT_NE(payload_hash("", {}), payload_hash("a", {}));
}

TEST(ResourceEnvelope, RefusesDamageAnotherKeysFileAndAnotherBake) {
  const std::vector<uint8_t> sealed = *seal_resource(kKey, sample_payload(), kStamp);
  const std::string damaged = std::string("Resource ") + kKey + " is damaged or belongs to another key";
  const std::string other_bake =
      std::string("Resource ") + kKey + " was baked from another model or by another version of the player: bake the model again";
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string key = kKey;
    uint64_t stamp = kStamp;
  };
  // Copies the sealed file and toggles one bit at `at`. Offsets from 256 up hit the payload, 0 to
  // 7 the hash and 16 to 23 the stamp.
  auto flipped = [&](size_t at) {
    std::vector<uint8_t> file = sealed;
    file[at] ^= 0x10;
    return file;
  };
  auto with_size = [&](uint32_t size) {
    std::vector<uint8_t> file = sealed;
    std::memcpy(file.data() + 8, &size, 4);
    return file;
  };
  std::vector<uint8_t> cut(sealed.begin(), sealed.end() - 1);
  std::vector<uint8_t> trailing = sealed;
  trailing.insert(trailing.end(), {1, 2, 3});
  std::vector<uint8_t> unhashed = sealed;
  std::fill(unhashed.begin(), unhashed.begin() + 8, 0);

  // Trailing bytes and a flipped header byte 100 are accepted, so neither is part of the check. A
  // changed stamp reports another bake, not damage. Declaring 2999 bytes hashes one byte fewer
  // than was sealed, so that file reads as damaged.
  const std::vector<std::pair<Case, std::string>> cases = {
      {{"as sealed", sealed}, "accepted"},
      {{"bytes after the payload are not part of it", trailing}, "accepted"},
      {{"first payload byte", flipped(256)}, damaged},
      {{"a payload byte", flipped(256 + 1500)}, damaged},
      {{"last payload byte", flipped(sealed.size() - 1)}, damaged},
      {{"hash byte", flipped(3)}, damaged},
      {{"no hash", unhashed}, damaged},
      {{"cut by a byte", cut}, damaged},
      {{"payload size cut", with_size(2999)}, damaged},
      {{"the file of another key", sealed, "ship.glb:[Mesh 2/2, Prim 1/1]"}, std::string("Resource ship.glb:[Mesh 2/2, Prim 1/1] is damaged or belongs to another key")},
      {{"another bake", sealed, kKey, kStamp + 1}, other_bake},
      {{"stamp byte", flipped(20)}, other_bake},
      {{"unread header byte", flipped(100)}, "accepted"},
      {{"shorter than a header", std::vector<uint8_t>(sealed.begin(), sealed.begin() + 255)},
       std::string("Cannot read resource ") + kKey},
  };
  for (const auto& [c, expected] : cases) {
    EXPECT_EQ(message_of(check_resource_seal(c.file, c.key, c.stamp)), expected) << c.what;
  }
  // The short-file error carries the header reader's own error as its cause, so both messages can
  // be read.
  const Result<void> short_file = check_resource_seal(std::vector<uint8_t>(255), kKey, 0);
  ASSERT_FALSE(short_file.ok());
  ASSERT_TRUE(short_file.error().cause);
  EXPECT_EQ(short_file.error().cause->message, "Insufficient data for resource header");
}

TEST(ResourceEnvelope, ResealingAnEditedFileKeepsItsStampAndBindsItToTheKey) {
  std::vector<uint8_t> file = *seal_resource(kKey, sample_payload(), kStamp);
  // Byte 300 of the file is payload byte 44, because the payload starts at 256.
  file[300] ^= 0xFF;
  ASSERT_FALSE(check_resource_seal(file, kKey, kStamp).ok());
  reseal_resource(file, kKey);
  EXPECT_TRUE(check_resource_seal(file, kKey, kStamp).ok());
  // Resealing rewrites only the hash, so the edited byte is still there afterwards.
  EXPECT_EQ(file[300], static_cast<uint8_t>(sample_payload()[44] ^ 0xFF));

  // A shortened payload_size is resealed over the payload as cut.
  const uint32_t shorter = 100;
  std::memcpy(file.data() + 8, &shorter, 4);
  reseal_resource(file, "another key");
  EXPECT_FALSE(check_resource_seal(file, kKey, kStamp).ok());
  EXPECT_TRUE(check_resource_seal(file, "another key", kStamp).ok());
  // envelope_payload follows the rewritten payload_size, so the view is 100 bytes even though 3000
  // follow the header.
  EXPECT_EQ(envelope_payload(file)->size(), 100u);

  std::vector<uint8_t> short_file(255);
  // A file shorter than the 256-byte header cannot be resealed. This stops the process instead of
  // returning an error.
  EXPECT_DEATH(reseal_resource(short_file, kKey), "cannot reseal resource .* shorter than its header");
}
