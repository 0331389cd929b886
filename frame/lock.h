// SPDX-License-Identifier: Zlib
// The frame's locks (CallLock, and the programs' own) are the platform's spin lock.
#ifndef FRAME_LOCK_H
#define FRAME_LOCK_H

#include "platform/spin_lock.h"

#endif
