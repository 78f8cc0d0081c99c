#pragma once

#include "common/result.hpp"

#include <string>
#include <string_view>
#include <vector>

// The demo description read from demo.toml. Every field is required; texts
// and lists may be empty, names need not be unique, times may be anything a
// float holds, and nothing needs to be in time order.

struct Demo {
  std::string name;  // the window title is "{name} - {group} ({party})"
  std::string group;
  std::string party;
  std::string track;  // music file
  std::string scene;  // glTF model loaded when the command line names none
};

struct ChannelKey {
  float time = 0.0f;  // seconds of music
  std::string value;  // a number written as text, read when the channel becomes a spline
};

struct Channel {
  std::string name;
  std::vector<ChannelKey> keys;  // file order
};

struct Shot {
  std::string name;   // the camera node the shot looks through
  float time = 0.0f;  // seconds of music at which the shot begins
};

struct Config {
  Demo demo;
  std::vector<Channel> channels;  // file order
  std::vector<Shot> shots;        // file order
};

// Reads the whole text of demo.toml. Each record is a table or an array of its
// fields in declaration order; keys no record declares are skipped. The error
// text is complete, ready to print: the position of the faulty item and the
// message, one line feed after each line.
Result<Config> parse_config(std::string_view text);
