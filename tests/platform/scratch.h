// A scratch directory for one test, removed with everything in it afterwards.
#ifndef TESTS_PLATFORM_SCRATCH_H
#define TESTS_PLATFORM_SCRATCH_H

#include <filesystem>
#include <fstream>
#include <string>

// Each object owns one directory below the system's temporary directory. The constructor settles
// path_, File, Write and Read build on it, and the destructor removes the tree with its errors
// ignored.
class ScratchDir {
public:
  ScratchDir() {
    for (int i = 0;; i++) {
      path_ =
          std::filesystem::temp_directory_path() /
          ("layer-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" + std::to_string(i));
      // create_directory returns false when the directory is there already, so the next number is
      // tried: the address alone can repeat, in another process for instance. Other failures throw
      // and end the loop.
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::filesystem::path path_;
};

#endif
