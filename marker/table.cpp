// SPDX-License-Identifier: Zlib
// The channel table and its lock.
#include "marker/table.h"

// Keeps the open channels in a singly linked list with the newest at its head. The two helpers in
// the unnamed namespace walk the list and expect gChannelTableLock to be held already; the
// functions after them take that lock, do one short step and release it. Records are neither
// allocated nor freed here, so their memory stays the caller's business.
ChannelTable gChannelTable = {nullptr};
SpinLock gChannelTableLock = {0};

namespace {

// Channel numbers are compared for equality only: any number may be opened.
FileChannel* FindLocked(uint16_t number) {
  for (FileChannel* channel = gChannelTable.head; channel != nullptr; channel = channel->next)
    if (channel->number == number) return channel;
  return nullptr;
}

// Unlinks the first record that the predicate picks and returns it, or null.
template <typename Pick> FileChannel* UnlinkLocked(Pick pick) {
  // link is the address of the pointer that leads to the current record: first head itself, then a
  // next field. Removing the head therefore needs no case of its own. With A before B, taking A
  // writes B into head, and taking B writes null into A's next.
  for (FileChannel** link = &gChannelTable.head; *link != nullptr; link = &(*link)->next) {
    FileChannel* channel = *link;
    if (!pick(channel)) continue;
    *link = channel->next;
    channel->next = nullptr;
    return channel;
  }
  return nullptr;
}

} // namespace

bool ChannelTableHas(uint16_t number) {
  TakeLock(gChannelTableLock);
  bool found = FindLocked(number) != nullptr;
  ReleaseLock(gChannelTableLock);
  return found;
}

void ChannelTableInsert(FileChannel* channel) {
  TakeLock(gChannelTableLock);
  channel->next = gChannelTable.head;
  gChannelTable.head = channel;
  ReleaseLock(gChannelTableLock);
}

// Matches by address, not by number. The record is only unlinked, so OpenLocked still has to free
// it.
void ChannelTableRemove(FileChannel* channel) {
  TakeLock(gChannelTableLock);
  UnlinkLocked([channel](FileChannel* c) { return c == channel; });
  ReleaseLock(gChannelTableLock);
}

bool ChannelTableView(uint16_t number, ChannelView* view) {
  TakeLock(gChannelTableLock);
  FileChannel* channel = FindLocked(number);
  if (channel != nullptr) {
    view->handle = channel->handle;
    view->openKind = channel->openKind;
  }
  ReleaseLock(gChannelTableLock);
  // Only the pointer is compared here; the record is not read, so the lock may already be free.
  return channel != nullptr;
}

// The handle in the record is still open on return; CloseNumber closes it and then frees the
// record.
FileChannel* ChannelTableTake(uint16_t number) {
  TakeLock(gChannelTableLock);
  FileChannel* channel = UnlinkLocked([number](FileChannel* c) { return c->number == number; });
  ReleaseLock(gChannelTableLock);
  return channel;
}

// Leaves the channel in the table, so the loop in CloseAllChannels ends only because CloseNumber
// takes out the number found here. *number is unchanged when the table is empty.
bool ChannelTableNewest(uint16_t* number) {
  TakeLock(gChannelTableLock);
  FileChannel* head = gChannelTable.head;
  if (head != nullptr) *number = head->number;
  ReleaseLock(gChannelTableLock);
  return head != nullptr;
}
