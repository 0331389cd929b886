// SPDX-License-Identifier: Zlib
// POSIX side: what the files of the layer share among themselves. Only generic
// POSIX code; nothing here is part of the programs' interface.
#ifndef PLATFORM_POSIX_INTERNAL_H
#define PLATFORM_POSIX_INTERNAL_H

#include "platform/copy.h"
#include "platform/decimal.h"
#include "platform/posix/api.h"
#include "platform/posix/seam.h"

#include <initializer_list>
#include <string.h>
#include <sys/types.h>

// Takes note of the process's arguments and start-up record; main() calls it
// before it hands over to the frame.
void PlatformStart(int argc, char** argv);

// A counted piece of text, for Join.
struct Piece {
  const char* bytes;
  size_t length;
};

inline Piece PieceOf(const char* text) {
  return Piece{text, strlen(text)};
}

// The layer's one way of putting texts together: writes the pieces one after
// another at out with a zero behind them and returns the position of that
// zero. When they and the zero do not fit in capacity it writes nothing and
// returns null.
inline char* Join(char* out, size_t capacity, std::initializer_list<Piece> pieces) {
  size_t total = 0;
  for (const Piece& piece : pieces)
    total += piece.length;
  if (total >= capacity) return nullptr;
  for (const Piece& piece : pieces)
    out = CopyBytes(out, piece.bytes, piece.length);
  *out = 0;
  return out;
}

// The value of the environment variable of that name, as getenv gives it, or
// null. The first byte of each entry settles almost every entry without a
// call, where getenv measures the name and compares two bytes first.
const char* FindVariable(const char* name, size_t length);

template <size_t N> const char* FindVariable(const char (&name)[N]) {
  return FindVariable(name, N - 1);
}

// The last-error code for an errno value, from the layer's one table.
DWORD CodeOfErrno(int error);

// Sets the last-error code from an errno value saved right after the failing call.
void SetLastErrno(int error);

// Working memory of the layer: small blocks come from a static arena, larger
// ones from the C library. Never counted or failed by the fault seam.
void* LayerAlloc(size_t bytes, bool zero);
void LayerFree(void* block);

// What a handle stands for.
enum HandleKind : uint8_t { kHandleFree, kHandleFile, kHandleProcess, kHandleThread };

struct HandleEntry {
  HandleKind kind;
  int fd;         // kHandleFile
  pid_t pid;      // kHandleProcess, kHandleThread
  bool exited;    // kHandleProcess: the child has been reaped
  DWORD exitCode; // kHandleProcess, once exited
  // kHandleFile: the file's type, which never changes while it is open, and
  // the file position. The descriptor is the handle's alone (close-on-exec,
  // never duplicated), so only the calls of this layer move its position, and
  // they keep it here: SetEndOfFile needs no system call to learn it.
  DWORD fileType;
  int64_t position;
};

// Takes a free slot of the handle table; INVALID_HANDLE_VALUE with
// ERROR_TOO_MANY_OPEN_FILES when none is left. A file handle starts at
// position 0.
HANDLE HandleOpen(HandleKind kind, int fd, pid_t pid, DWORD fileType = FILE_TYPE_UNKNOWN);

// The entry behind a handle of that kind, or null (and ERROR_INVALID_HANDLE as
// last error) when the handle is not one.
HandleEntry* HandleLookup(HANDLE handle, HandleKind kind);

// Frees the slot; the caller has released what it held.
void HandleRelease(HANDLE handle);

// The entry behind any open handle, or null.
HandleEntry* HandleAny(HANDLE handle);

#endif
