// SPDX-License-Identifier: Zlib
// The channel table: every open file channel of the process, newest first.
//
// ChannelTableLock guards the list and is held only inside the functions of
// this file, for one lookup, insertion or removal at a time. None of them makes
// a system call, so the lock is never held across one, nor together with
// CallLock.
#ifndef MARKER_TABLE_H
#define MARKER_TABLE_H

#include "platform/api.h"
#include "platform/spin_lock.h"

enum : uint16_t {
  kDeviceDisk = 1,  // a disk file
  kDeviceOther = 2, // a character device, pipe or anything else
};

// One open file. Opening a channel makes it and closing the channel releases it.
struct FileChannel {
  FileChannel* next; // the channel opened before this one, or null
  uint16_t number;
  HANDLE handle;
  uint16_t deviceKind;
  uint8_t openKind; // the high byte of the mode word, as requested
  uint8_t access;   // the low byte of the mode word
};

// What an operation needs of a channel once it has let go of the table: a copy
// taken under the lock, so that no record is read while the lock is free.
struct ChannelView {
  HANDLE handle;
  uint8_t openKind;
};

struct ChannelTable {
  FileChannel* head;
};

// Both start free and empty by static initialisation; no start-up code is needed.
extern ChannelTable gChannelTable;
extern SpinLock gChannelTableLock;

// True when a channel bears the number.
bool ChannelTableHas(uint16_t number);

// Puts the channel at the head of the table.
void ChannelTableInsert(FileChannel* channel);

// Takes that very record out of the table, if it is there.
void ChannelTableRemove(FileChannel* channel);

// Copies what writing needs of the channel with that number; false when the
// number is not open.
bool ChannelTableView(uint16_t number, ChannelView* view);

// Takes the channel with that number out of the table and hands it to the
// caller, who then owns it; null when the number is not open.
FileChannel* ChannelTableTake(uint16_t number);

// The number of the newest channel; false when the table is empty.
bool ChannelTableNewest(uint16_t* number);

#endif
