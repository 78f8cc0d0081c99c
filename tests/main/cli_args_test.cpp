/*
 * Tests the command-line parser. validate_device_index returns an empty string for an accepted
 * number and otherwise the integer parser's message. parse_cli_args fills the device index, both
 * flags and the model file, accepts --option=value and "--", and exits with status 1 on a usage
 * error.
 */
#include "main/cli_args.hpp"

#include <gtest/gtest.h>

#include <vector>

TEST(ValidateDeviceIndex, MessagesOfTheIntegerParser) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A leading "+" is accepted, but "-", spaces and a second sign are not. 18446744073709551615
  // fits and one more overflows. Twenty 9s pass the maximum before the "x" is reached, so they
  // report "too large"; the 19-digit prefix of the last case fits, so its "x" is reported instead.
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
      {"99999999999999999999x", "number too large to fit in target type"},
      {"1844674407370955161x", "invalid digit found in string"},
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

TEST(ParseCliArgs, ValueAfterAnEqualsSign) {
  // "--" ends the options, so the "--device-index=" after it is taken as the model file.
  const char* argv[] = {"tessary", "--device-index=7", "--", "--device-index="};
  const CliArgs args = parse_cli_args(4, const_cast<char**>(argv));
  EXPECT_EQ(args.device_index, size_t{7});
  EXPECT_EQ(args.file, std::filesystem::path("--device-index="));
}

TEST(ParseCliArgsDeathTest, UsageErrorsExitWithOne) {
  struct Case {
    std::vector<const char*> argv;
    const char* message;
  };
  const Case cases[] = {
      {{"tessary", "--device-index", "x"}, "invalid digit found in string"},
      {{"tessary", "--device-index", ""}, "cannot parse integer from empty string"},
      // An empty value after '=' is the option's value; the next argument is the model file.
      {{"tessary", "--device-index=", "1"}, "cannot parse integer from empty string"},
      {{"tessary", "--device-index", "1", "--device-index", "2"}, ""},
      // Flags take no value.
      {{"tessary", "--allow-raytracing=false"}, ""},
      {{"tessary", "--allow-mesh-shaders=1"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.argv;
    // argv ends with a null pointer as main's does, and the count passed excludes it.
    argv.push_back(nullptr);
    EXPECT_EXIT(parse_cli_args(static_cast<int>(c.argv.size()), const_cast<char**>(argv.data())),
                testing::ExitedWithCode(1), c.message)
        << c.argv.back();
  }
}
