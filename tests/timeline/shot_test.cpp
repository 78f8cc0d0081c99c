/*
 * Checks how find_active_shot picks a shot of a config for a time, and how hash_name hashes a shot
 * name. The selection test lists ties, out-of-order lists, times before every start, NaN times and
 * single-shot lists case by case. hash_name is compared with siphash13 of the name followed by one
 * 0xFF byte.
 */
#include "timeline/shot.hpp"

#include "common/siphash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

Config config_with_shots(std::vector<Shot> shots) {
  Config config;
  config.shots = std::move(shots);
  return config;
}

std::string active_name(const Config& config, float t) {
  const Shot* shot = find_active_shot(config, t);
  return shot ? shot->name : "<none>";
}

}  // namespace

TEST(FindActiveShot, PicksTheShotThatStartedLast) {
  struct Case {
    std::vector<Shot> shots;
    float t;
    std::string expected;
  };
  const std::vector<Shot> abc = {{"A", 0}, {"B", 10}, {"C", 20}};
  // With several shots a NaN time matches none, while a single shot is returned for any time, NaN
  // included.
  const Case cases[] = {
      {abc, -1, "A"},
      {abc, 0, "A"},
      {abc, 5, "A"},
      {abc, 10, "B"},
      {abc, 15, "B"},
      {abc, 20, "C"},
      {abc, 99, "C"},
      {abc, NAN, "<none>"},
      // Equal times: the later shot wins, except at the first shot's own time.
      {{{"A", 0}, {"B", 5}, {"C", 5}, {"D", 10}}, 5, "C"},
      {{{"A", 0}, {"B", 5}, {"C", 5}, {"D", 10}}, 7, "C"},
      {{{"A", 5}, {"B", 5}, {"C", 10}}, 5, "A"},
      // Out of order: the list is taken as written.
      {{{"A", 0}, {"B", 10}, {"C", 5}}, 7, "C"},
      {{{"A", 0}, {"B", 10}, {"C", 5}}, 3, "A"},
      {{}, 0, "<none>"},
      {{{"Only", 30}}, 0, "Only"},
      {{{"Only", 30}}, 99, "Only"},
      {{{"Only", 30}}, NAN, "Only"},
  };
  for (const Case& c : cases) {
    const Config config = config_with_shots(c.shots);
    EXPECT_EQ(active_name(config, c.t), c.expected) << c.t << " with " << c.shots.size() << " shots";
  }
}

TEST(FindActiveShot, ReturnsTheShotOfTheConfig) {
  const Config config = config_with_shots({{"A", 0}, {"B", 10}});
  // Addresses are compared, so the result must point into config.shots and not at a copy.
  EXPECT_EQ(find_active_shot(config, 12.0f), &config.shots[1]);
}

TEST(HashName, HashesTheNameFollowedByOneFFByte) {
  // A fixed value pins the output for one name, so any change to the hashing shows up here.
  EXPECT_EQ(hash_name("CameraA"), 0x18785abf81acc2e1ull);
  const uint8_t ff = 0xFF;
  // An empty name hashes exactly the single 0xFF byte.
  EXPECT_EQ(hash_name(""), siphash13(std::span<const uint8_t>(&ff, 1)));
  // The appended byte makes the result differ from a hash of the bare name.
  EXPECT_NE(hash_name("CameraA"), siphash13("CameraA"));
  // Longer than the stack buffer.
  const std::string long_name(300, 'x');
  const std::string with_ff = long_name + '\xFF';
  // The 301-byte input is built by hand as the name plus 0xFF.
  EXPECT_EQ(hash_name(long_name), siphash13(with_ff));
}
