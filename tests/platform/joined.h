// SPDX-License-Identifier: Zlib
// The path that JoinTarget gives, put together as the composition does, for
// the tests of each side's reading of a target's form.
#ifndef TESTS_PLATFORM_JOINED_H
#define TESTS_PLATFORM_JOINED_H

#include "platform/path.h"

#include <string>

inline std::string Joined(const std::string& directory, const std::string& target) {
  TargetJoin join =
      JoinTarget(directory.c_str(), static_cast<uint32_t>(directory.size()), target.c_str());
  return std::string(join.head, join.headLength) +
         (join.separator ? std::string(1, kPathSeparator) : std::string()) +
         target.substr(join.tail);
}

#endif
