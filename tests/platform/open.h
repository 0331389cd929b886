// SPDX-License-Identifier: Zlib
// The file tests' open: CreateFileA with no security attributes, normal
// attributes and no template, the arguments every open of kovra's kind has.
#ifndef TESTS_PLATFORM_OPEN_H
#define TESTS_PLATFORM_OPEN_H

#include "platform/api.h"

#include <string>

inline HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

#endif
