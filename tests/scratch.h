// SPDX-License-Identifier: Zlib
// A scratch directory for one test. It is made fresh, so that the test starts
// from nothing and sees no other test's files, and it is removed with all of
// its content afterwards, so that no test leaves anything behind.
#ifndef TESTS_SCRATCH_H
#define TESTS_SCRATCH_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

class ScratchDir {
public:
  ScratchDir() {
    // A random name keeps tests that run at the same time, in one process or
    // in several, apart; a name that is taken already is simply drawn again.
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() / ("scratch-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }

  // Nothing here may throw, since a destructor that throws ends the program;
  // whatever cannot be removed is left to the system's temporary directory.
  ~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Tests take permissions away to provoke failures. The owner gets them
    // back first, from the top down, so that every directory can be listed
    // and emptied before the iterator enters it. Links are not followed, so
    // nothing outside the directory is changed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code walk;
    fs::recursive_directory_iterator entry(path_, walk);
    for (; !walk && entry != fs::recursive_directory_iterator(); entry.increment(walk)) {
      if (!entry->is_symlink(ignored))
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }

  // One directory belongs to one test: a copy would remove it twice.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The full name of a file in the directory, for the calls that take a string.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

  // The whole content of a file in the directory; empty when it does not exist.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::filesystem::path path_;
};

// A scratch directory that is also the current directory while it lives, for
// code that works with relative names. The previous current directory is put
// back before the scratch directory is removed, so the process never stays in
// a directory that no longer exists.
class ScratchCwd : public ScratchDir {
public:
  ScratchCwd() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
  }
  ~ScratchCwd() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

private:
  std::filesystem::path previous_;
};

#endif
