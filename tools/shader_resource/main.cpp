// shader_resource --glslc PATH [--spirv-val PATH] --key KEY --source FILE
//                 --res-dir DIR --stamp FILE --depfile FILE
//
// Compiles the GLSL source with glslc for Vulkan 1.3, optionally validates it
// with spirv-val, writes it sealed under its resource key (the envelope of
// every resource) into res-dir under the file name of the key, and
// writes a dependency file (source and every included header) whose target is
// the stamp, which is touched last: the build re-runs the tool when any of
// them changes.
#include "assets/resource_envelope.hpp"
#include "assets/resource_store.hpp"
#include "common/file_read.hpp"
#include "common/file_write.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

int usage(const char* message) {
  std::fprintf(stderr, "shader_resource: %s\n", message);
  std::fprintf(stderr,
               "usage: shader_resource --glslc PATH [--spirv-val PATH] --key KEY --source FILE "
               "--res-dir DIR --stamp FILE --depfile FILE\n");
  return 2;
}

bool run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "shader_resource: cannot run %s\n", argv[0]);
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  if (argc % 2 == 0) return usage("every option needs a value");
  for (const char* required : {"--glslc", "--key", "--source", "--res-dir", "--stamp", "--depfile"}) {
    if (!options.count(required)) return usage((std::string("missing ") + required).c_str());
  }

  const std::string& source = options["--source"];
  const fs::path resource = fs::path(options["--res-dir"]) / resource_file_name(options["--key"]);
  const fs::path partial = resource.string() + ".partial";

  // glslc knows .vert, .frag and .comp by their extension; the mesh stage has none.
  std::vector<std::string> glslc = {options["--glslc"], "--target-env=vulkan1.3", "-O", "-Werror"};
  if (ends_with(source, ".mesh.glsl")) glslc.push_back("-fshader-stage=mesh");
  glslc.insert(glslc.end(), {"-MD", "-MF", options["--depfile"], "-MT", options["--stamp"], "-o", partial.string(),
                             source});
  // A resource that no longer matches its source must not outlive a failed build.
  if (!run(glslc)) {
    fs::remove(partial);
    fs::remove(resource);
    return 1;
  }
  if (options.count("--spirv-val") &&
      !run({options["--spirv-val"], "--target-env", "vulkan1.3", partial.string()})) {
    std::fprintf(stderr, "shader_resource: %s does not validate\n", source.c_str());
    fs::remove(partial);
    fs::remove(resource);
    return 1;
  }
  // The program is sealed under its key, so that it cannot pass for another
  // program; a half-written resource never carries the real name.
  auto spirv = read_whole_file(partial);
  fs::remove(partial);
  if (!spirv.ok()) {
    std::fprintf(stderr, "shader_resource: cannot read %s: %s\n", partial.c_str(), spirv.error().text().c_str());
    fs::remove(resource);
    return 1;
  }
  Result<std::vector<uint8_t>> sealed = seal_resource(options["--key"], *spirv);
  Result<void> written = sealed ? write_file_atomically(resource, *sealed) : Result<void>(sealed.error());
  if (!written) {
    std::fprintf(stderr, "shader_resource: %s\n", written.error().message.c_str());
    fs::remove(resource);
    return 1;
  }
  std::ofstream(options["--stamp"]) << options["--key"] << " -> " << resource.filename().string() << "\n";
  return 0;
}
