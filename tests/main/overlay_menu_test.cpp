#include "main/overlay_menu.hpp"

#include "renderer/overlay.hpp"
#include "renderer/overlay_geometry.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct DialogCall {
  std::string filter;
  std::vector<std::string> extensions;
  std::filesystem::path start;
};

// The overlay context as the renderer makes it, on a 1280 x 720 display,
// driven frame by frame with a mouse of our own instead of the window glue.
class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = create_overlay_context();
    ASSERT_TRUE(font_atlas_texels(context_).ok());
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
    ImGui::GetIO().IniFilename = nullptr;  // no settings file left behind by the test
  }
  void TearDown() override { destroy_overlay_context(context_); }

  MenuBar frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    MenuBar bar = build_menu_bar(track_, dialog_);
    ImGui::Render();
    return bar;
  }
  // Press and release at one point; the bar of the releasing frame.
  MenuBar click(float x, float y) {
    frame(x, y, false);
    frame(x, y, true);
    return frame(x, y, false);
  }

  ImGuiContext* context_ = nullptr;
  std::optional<TrackTimes> track_;
  std::vector<DialogCall> calls_;
  std::optional<std::filesystem::path> answer_ = std::filesystem::path("/chosen/file");
  FileDialog dialog_ = [this](const FileFilter& filter, const std::filesystem::path& start) {
    calls_.push_back({filter.name, filter.extensions, start});
    return answer_;
  };
};

// Where the default font and style put things on the bar.
constexpr float kFileX = 20.0f, kAudioX = 70.0f, kBarY = 9.0f;
constexpr float kFirstItemY = 33.0f, kSecondItemY = 50.0f;

TEST_F(MenuBarTest, FileOpenAsksForAModelFromTheCurrentFolder) {
  click(kFileX, kBarY);
  const MenuBar bar = click(kFileX, kSecondItemY);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].filter, "model");
  EXPECT_EQ(calls_[0].extensions, (std::vector<std::string>{"glb", "gltf"}));
  EXPECT_EQ(calls_[0].start, ".");
  EXPECT_EQ(bar.choices.pending_model, std::filesystem::path("/chosen/file"));
  EXPECT_FALSE(bar.choices.pending_track);
}

TEST_F(MenuBarTest, AudioLoadAsksForATrack) {
  click(kAudioX, kBarY);
  const MenuBar bar = click(kAudioX, kFirstItemY);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].filter, "audio");
  EXPECT_EQ(calls_[0].extensions, (std::vector<std::string>{"mp3", "ogg"}));
  EXPECT_EQ(bar.choices.pending_track, std::filesystem::path("/chosen/file"));
  EXPECT_FALSE(bar.choices.pending_model);
}

TEST_F(MenuBarTest, NewAndACancelledDialogChooseNothing) {
  click(kFileX, kBarY);
  MenuBar bar = click(kFileX, kFirstItemY);  // New
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(bar.choices.pending_model);

  answer_.reset();
  click(kFileX, kBarY);
  bar = click(kFileX, kSecondItemY);
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_FALSE(bar.choices.pending_model);
  EXPECT_FALSE(bar.seek_target);
}

TEST_F(MenuBarTest, SliderSeeksWithinTheTrackOnlyWhenMoved) {
  track_ = TrackTimes{milliseconds(61500), seconds(185)};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(-1.0f, -1.0f, false).seek_target);

  // A press far right of the slider's end drags it to the end, clamped to the length.
  frame(700.0f, kBarY, false);
  frame(700.0f, kBarY, true);
  const MenuBar dragged = frame(5000.0f, kBarY, true);
  ASSERT_TRUE(dragged.seek_target);
  EXPECT_EQ(*dragged.seek_target, seconds(185));
  frame(5000.0f, kBarY, false);

  // In the middle of the slider: near half the length.
  frame(695.0f, kBarY, false);
  const MenuBar pressed = frame(695.0f, kBarY, true);
  ASSERT_TRUE(pressed.seek_target);
  EXPECT_NEAR(std::chrono::duration<double>(*pressed.seek_target).count(), 92.5, 5.0);
}

// The load-time fit check keeps kOverlayReserve bytes of every frame slot
// for the overlay; its vertices, one per index, must never need more.
TEST_F(MenuBarTest, TheLargestOverlayFitsItsReserve) {
  track_ = TrackTimes{std::chrono::nanoseconds::max(), std::chrono::nanoseconds::max()};
  size_t largest = 0;
  const auto measure = [&] {
    largest = std::max(largest, size_t(ImGui::GetDrawData()->TotalIdxCount) * sizeof(OverlayVertex));
  };
  click(kFileX, kBarY);
  frame(kFileX, kSecondItemY, false);  // File open, an item hovered
  measure();
  click(kFileX, kBarY);
  click(kAudioX, kBarY);
  frame(kAudioX, kFirstItemY, false);
  measure();
  frame(700.0f, kBarY, true);  // the slider held
  measure();
  EXPECT_GT(largest, 2000u);
  EXPECT_LE(2 * largest, kOverlayReserve) << largest;
}

}  // namespace
