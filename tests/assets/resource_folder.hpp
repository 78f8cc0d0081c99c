#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

// Runs each test in a fresh folder of its own holding an empty res/, the
// working directory the resource store reads from, and returns to the old
// folder after.
class InResourceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            (std::string("resources_") + test->test_suite_name() + "_" + std::to_string(::getpid()) + "_" +
             test->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "res");
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path old_dir_;
  std::filesystem::path root_;
};
