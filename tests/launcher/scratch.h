// A scratch directory that a test works in: made fresh, made the current
// directory, and removed with its content when the test ends.
#ifndef TESTS_LAUNCHER_SCRATCH_H
#define TESTS_LAUNCHER_SCRATCH_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class ScratchCwd {
public:
  ScratchCwd() : previous_(std::filesystem::current_path()) {
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() / ("launcher-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
    std::filesystem::current_path(path_);
  }
  ~ScratchCwd() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchCwd(const ScratchCwd&) = delete;
  ScratchCwd& operator=(const ScratchCwd&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The whole content of a file in the directory; empty when it does not exist.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

#endif
