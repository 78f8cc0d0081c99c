/*
 * Checks that AudioError renders its code both as a message and as a debug form, and that
 * AudioResult holds either a value or an error, for int and for void.
 */
#include "audio_device/audio_error.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AudioError, TextAndDebugForms) {
  struct Case {
    int32_t code;
    const char* text;
    const char* debug;
  };
  // The last case checks that the most negative 32-bit code prints all its digits in both forms.
  const Case cases[] = {
      {5, "BASS Error Code: 5", "AudioError { error_code: 5 }"},
      {-1, "BASS Error Code: -1", "AudioError { error_code: -1 }"},
      {41, "BASS Error Code: 41", "AudioError { error_code: 41 }"},
      {INT32_MIN, "BASS Error Code: -2147483648", "AudioError { error_code: -2147483648 }"},
  };
  for (const Case& c : cases) {
    const AudioError error{c.code};
    EXPECT_EQ(error.message(), c.text);
    EXPECT_EQ(error.debug(), c.debug);
  }
}

TEST(AudioResult, HoldsValueOrError) {
  const AudioResult<int> value(7);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 7);

  const AudioResult<int> failed(AudioError{8});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().error_code, 8);

  EXPECT_TRUE(AudioResult<void>().ok());
  const AudioResult<void> void_failed(AudioError{2});
  ASSERT_FALSE(void_failed.ok());
  EXPECT_EQ(void_failed.error().error_code, 2);
}

}  // namespace
