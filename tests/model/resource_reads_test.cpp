#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "assets/resource_envelope.hpp"
#include "model/resource_reads.hpp"
#include "../assets/resource_folder.hpp"

namespace fs = std::filesystem;

TEST(ModelResourceKeys, ListsTheSceneThenPrimitivesUsedImagesAndMaterialsInLoadOrder) {
  ModelCounts counts;
  counts.meshes = {{{3, 3, 0}, {3, 3, 0}}, {}, {{4, 6, 0}}};
  counts.images_used = {false, true, false, true};
  counts.material_count = 2;
  const std::vector<std::string> expected = {
      "ship.glb",
      "ship.glb:[Mesh 1/3, Prim 1/2]",
      "ship.glb:[Mesh 1/3, Prim 2/2]",
      "ship.glb:[Mesh 3/3, Prim 1/1]",
      "ship.glb:[Texture 2/4]",
      "ship.glb:[Texture 4/4]",
      "ship.glb:[Material 1/2]",
      "ship.glb:[Material 2/2]",
  };
  EXPECT_EQ(model_resource_keys("ship.glb", counts), expected);
}

class ReadResources : public InResourceFolder {
 protected:
  // A resource file for `key` sealed as if written for `sealed_for`.
  static std::vector<uint8_t> write(std::string_view key, std::string_view sealed_for, uint64_t stamp) {
    const std::vector<uint8_t> payload(1000, static_cast<uint8_t>(key.size()));
    const std::vector<uint8_t> file = *seal_resource(sealed_for, payload, stamp);
    std::ofstream(resource_path(key), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return file;
  }
};

// The files are read when the load starts and handed over later, in the
// load's own order: a file changed or removed in between is not read again,
// and a file that cannot be read stops the program only when its turn comes.
TEST_F(ReadResources, ReadsAheadAndMeetsEachOutcomeWhenTheKeyIsTaken) {
  const uint64_t stamp = 7;
  const std::vector<uint8_t> whole = write("whole", "whole", stamp);
  write("foreign", "another key", stamp);
  write("old bake", "old bake", stamp + 1);
  ResourceReads reads = read_resources({"whole", "foreign", "old bake", "missing"}, stamp);
  fs::remove(resource_path("whole"));
  write("late", "late", stamp);

  testing::internal::CaptureStdout();
  Result<ResourceBytes> taken = take_resource(reads, "Convert Mesh", "whole");
  const std::string line = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(taken.ok()) << taken.error().chain();
  EXPECT_TRUE(std::ranges::equal(*taken, whole));
  EXPECT_TRUE(std::regex_match(line, std::regex("Convert Mesh whole [0-9]+us\n"))) << line;

  testing::internal::CaptureStdout();
  Result<ResourceBytes> foreign = take_resource(reads, "Convert Texture", "foreign");
  Result<ResourceBytes> old_bake = take_resource(reads, "Convert Texture", "old bake");
  Result<ResourceBytes> late = take_resource(reads, "Convert Material", "late");
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(lines, std::regex("Convert Texture foreign [0-9]+us\nConvert Texture old bake [0-9]+us\n"
                                                 "Convert Material late [0-9]+us\n")))
      << lines;
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().message, "Resource foreign is damaged or belongs to another key");
  ASSERT_FALSE(old_bake.ok());
  EXPECT_NE(old_bake.error().message.find("was baked from another model"), std::string::npos);
  EXPECT_TRUE(late.ok()) << "a key not read ahead is read when taken";

  EXPECT_DEATH(take_resource(reads, "Convert Texture", "missing"),
               "^failed to load resource res/0x[0-9a-f]+\\.bin \\(key \"missing\"\\): No such file or directory");
}

// A file that cannot be read stops the load before its timing line: the line
// stands for a file that was read. Standard output goes to standard error in
// the dying process, so a line printed first would come before the message.
TEST_F(ReadResources, AMissingFileStopsBeforeItsTimingLine) {
  const char* steps[] = {"Convert Scene", "Convert Mesh", "Convert Texture", "Convert Material"};
  for (const char* step : steps) {
    ResourceReads read_ahead = read_resources({"missing"}, 7);
    ResourceReads not_read_ahead;
    for (ResourceReads* reads : {&read_ahead, &not_read_ahead}) {
      EXPECT_DEATH(
          {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            (void)take_resource(*reads, step, "missing");
          },
          "^failed to load resource res/0x[0-9a-f]+\\.bin \\(key \"missing\"\\)")
          << step;
    }
  }
}
