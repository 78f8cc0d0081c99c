#include "main/cli_args.hpp"

#include <gtest/gtest.h>

TEST(ValidateDeviceIndex, MessagesOfTheIntegerParser) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"0", ""},
      {"2", ""},
      {"+3", ""},
      {"18446744073709551615", ""},
      {"", "cannot parse integer from empty string"},
      {"x", "invalid digit found in string"},
      {"-1", "invalid digit found in string"},
      {"+", "invalid digit found in string"},
      {"-", "invalid digit found in string"},
      {" 1", "invalid digit found in string"},
      {"1 ", "invalid digit found in string"},
      {"++1", "invalid digit found in string"},
      {"18446744073709551616", "number too large to fit in target type"},
      {"99999999999999999999x", "invalid digit found in string"},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_device_index(c.text), c.message) << '"' << c.text << '"';
}

TEST(ParseCliArgs, FillsEveryField) {
  const char* argv[] = {"tessary", "--device-index", "+3", "--allow-mesh-shaders", "--allow-raytracing", "model.glb"};
  const CliArgs args = parse_cli_args(6, const_cast<char**>(argv));
  EXPECT_EQ(args.device_index, size_t{3});
  EXPECT_TRUE(args.allow_mesh_shaders);
  EXPECT_TRUE(args.allow_raytracing);
  EXPECT_EQ(args.file, std::filesystem::path("model.glb"));
}

TEST(ParseCliArgs, DefaultsWhenAbsent) {
  const char* argv[] = {"tessary"};
  const CliArgs args = parse_cli_args(1, const_cast<char**>(argv));
  EXPECT_FALSE(args.device_index);
  EXPECT_FALSE(args.allow_mesh_shaders);
  EXPECT_FALSE(args.allow_raytracing);
  EXPECT_FALSE(args.file);
}

TEST(ParseCliArgsDeathTest, BadDeviceIndexExitsWithOne) {
  const char* argv[] = {"tessary", "--device-index", "x"};
  EXPECT_EXIT(parse_cli_args(3, const_cast<char**>(argv)), testing::ExitedWithCode(1), "invalid digit found in string");
}
