#include "main/cli_args.hpp"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Parses like an unsigned integer literal: an optional '+', then decimal
// digits. Reads left to right and reports the first fault it meets.
std::optional<size_t> parse_unsigned(const std::string& text, std::string* why) {
  if (text.empty()) {
    *why = "cannot parse integer from empty string";
    return std::nullopt;
  }
  size_t at = text[0] == '+' && text.size() > 1 ? 1 : 0;
  size_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') {
      *why = "invalid digit found in string";
      return std::nullopt;
    }
    const size_t digit = size_t(c - '0');
    if (value > (std::numeric_limits<size_t>::max() - digit) / 10) {
      *why = "number too large to fit in target type";
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

// "--device-index=" gives the option an empty value, which the validator must
// reject; the parser would instead take the next argument as its value.
std::vector<std::string> arguments_in_reverse(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      args.insert(args.end(), argv + i, argv + argc);
      break;
    }
    if (arg == "--device-index=") {
      args.push_back("--device-index");
      args.push_back("");
    } else {
      args.push_back(arg);
    }
  }
  return {args.rbegin(), args.rend()};
}

}  // namespace

std::string validate_device_index(const std::string& text) {
  std::string why;
  parse_unsigned(text, &why);
  return why;
}

CliArgs parse_cli_args(int argc, char** argv) {
  CLI::App app{"", "Tessary"};
  app.set_version_flag("-V,--version", "Tessary 0.1.0");

  std::string device_index;
  std::string file;
  CliArgs args;
  app.add_option("--device-index", device_index, "Specifies which Vulkan devices should be selected by the renderer")
      ->check(CLI::Validator(
          [](std::string& text) { return validate_device_index(text); }, "UINT", "device index"));
  // Flags count by presence alone: "--allow-raytracing=false" is a usage error, not a way to turn one off.
  app.add_flag("--allow-mesh-shaders", args.allow_mesh_shaders, "Allows mesh shaders to be used when available")
      ->disable_flag_override();
  app.add_flag("--allow-raytracing", args.allow_raytracing, "Allows ray tracing hardware to be used when available")
      ->disable_flag_override();
  app.add_option("FILE", file, "Model to load");

  try {
    app.parse(arguments_in_reverse(argc, argv));
  } catch (const CLI::CallForHelp& e) {
    std::exit(app.exit(e));
  } catch (const CLI::CallForVersion& e) {
    std::exit(app.exit(e));
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    std::exit(1);
  }

  if (app.count("--device-index") > 0) {
    std::string unused;
    args.device_index = parse_unsigned(device_index, &unused);
  }
  if (app.count("FILE") > 0) args.file = std::filesystem::path(file);
  return args;
}
