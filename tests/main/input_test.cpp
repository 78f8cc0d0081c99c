/*
 * Tests the input handlers, which turn wheel, button, motion and key events into camera distance,
 * drag state, yaw and pitch, and loop actions, each changing the state it is handed by reference.
 */
#include "main/input.hpp"

#include <gtest/gtest.h>

namespace {

TEST(MouseWheel, LinesAwayFromTheUserBringTheCameraCloserWithoutAClamp) {
  float distance = 5.0f;
  // Each wheel line of 1 takes 0.1 off the distance: 20 lines take 5 to 3, 30 more reach 0, one
  // more goes to -0.1, and a wheel value of -2.5 adds 0.25 to give 0.15.
  for (int line = 0; line < 20; ++line) apply_mouse_wheel(distance, 1.0f);
  EXPECT_NEAR(distance, 3.0f, 1e-5f);
  for (int line = 0; line < 30; ++line) apply_mouse_wheel(distance, 1.0f);
  EXPECT_NEAR(distance, 0.0f, 1e-5f);
  apply_mouse_wheel(distance, 1.0f);
  EXPECT_NEAR(distance, -0.1f, 1e-5f);
  apply_mouse_wheel(distance, -2.5f);
  EXPECT_NEAR(distance, 0.15f, 1e-5f);
}

TEST(MouseButton, OnlyTheLeftButtonStartsAndEndsADrag) {
  struct Case {
    bool before;
    MouseButton button;
    bool pressed;
    bool after;
  };
  // Only the left button changes dragging: a press sets it and a release clears it, while every
  // other button leaves it as it was.
  const Case cases[] = {
      {false, MouseButton::Left, true, true},    {true, MouseButton::Left, false, false},
      {false, MouseButton::Right, true, false},  {true, MouseButton::Right, false, true},
      {false, MouseButton::Middle, true, false}, {true, MouseButton::Other, false, true},
  };
  for (const Case& c : cases) {
    bool dragging = c.before;
    apply_mouse_button(dragging, c.button, c.pressed);
    EXPECT_EQ(dragging, c.after) << static_cast<int>(c.button) << " " << c.pressed;
  }
}

TEST(MouseMotion, TurnsTheCameraOnlyWhileDragging) {
  float yaw = 0.0f;
  float pitch = 0.0f;
  apply_mouse_motion(yaw, pitch, false, 400.0, -200.0);
  EXPECT_EQ(yaw, 0.0f);
  EXPECT_EQ(pitch, 0.0f);
  // Motion scales by 1/400: 400 gives a yaw of 1 and -200 a pitch of -0.5; 4000 further one-unit
  // steps add 10 to reach 11, with no wrap into a range.
  apply_mouse_motion(yaw, pitch, true, 400.0, -200.0);
  EXPECT_FLOAT_EQ(yaw, 1.0f);
  EXPECT_FLOAT_EQ(pitch, -0.5f);
  for (int step = 0; step < 4000; ++step) apply_mouse_motion(yaw, pitch, true, 1.0, 0.0);
  EXPECT_NEAR(yaw, 11.0f, 1e-3f);  // no wrap
}

TEST(KeyboardAction, EscapeEndsTheLoopAndIsRecordedKeysWithoutCodeAreIgnored) {
  struct Case {
    uint32_t key;
    bool exit;
    bool record;
  };
  // Escape both ends the loop and is recorded; key code 0 is neither, while any other code, small
  // or large, is only recorded.
  for (const Case c : {Case{kEscapeKey, true, true}, Case{'a', false, true}, Case{0, false, false},
                       Case{0x4000004F, false, true}}) {
    const KeyAction action = keyboard_action(c.key);
    EXPECT_EQ(action.exit, c.exit) << c.key;
    EXPECT_EQ(action.record, c.record) << c.key;
  }
}

}  // namespace
