// SPDX-License-Identifier: Zlib
// Fuzz target: the marker's channel layer under any sequence of operations,
// with failures injected into chosen system calls through the platform seam.
//
// The input is a program of small steps: open, write a text, write a line end,
// close and close all, on four channel numbers and a handful of names (valid,
// invalid, too long, in a missing directory, a directory), each step with an
// optional fault: the nth call of one function fails with a chosen code. A
// model written apart from the layer says what each step must do; after every
// step the target checks, against the model and the real file system:
//   - the system calls the step made, in order (so no handle is closed twice
//     and no call is made that should not be);
//   - the error slot: a failure recorded exactly when one is due;
//   - the channel table: its numbers newest first, each once, with distinct
//     handles that are open, and the fields of each record;
//   - every file's bytes, and that no other file appeared;
//   - a closed channel's handle no longer names anything.
// After the last step every channel is closed, the table is empty and the
// process holds no more descriptors than before; LeakSanitizer sees any record
// that was not released. It runs in a scratch directory of its own.
#include "tests/fuzz/channels_model.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t OpenDescriptors() {
  std::error_code error;
  size_t n = 0;
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    n++;
  return n;
}

bool HandleIsOpenFile(HANDLE handle) {
  return GetFileType(handle) == FILE_TYPE_DISK;
}

// Compares the layer with the model once a step has run.
void CheckState(Model& model, const Step& step, const Outcome& outcome, bool hasSlot,
                ErrorSlot slot) {
  const SeamCall* trace = nullptr;
  uint32_t traced = SeamTrace(&trace);
  FUZZ_CHECK(std::vector<SeamCall>(trace, trace + traced) == step.calls);
  if (hasSlot) {
    FUZZ_CHECK((slot != 0) == outcome.failed);
    if (slot != 0) FUZZ_CHECK((slot & 0x8000) != 0 && (slot & 0x7F00) == 0 && (slot & 0xFF) != 0);
    if (outcome.kind != 0) FUZZ_CHECK(slot == (0x8000 | outcome.kind));
  }
  // From here on the checks make calls of their own, with no fault armed.
  SeamReset();

  // The table against the model, and the handles of new channels learnt.
  size_t index = 0;
  std::set<HANDLE> handles;
  for (FileChannel* channel = gChannelTable.head; channel != nullptr; channel = channel->next) {
    FUZZ_CHECK(index < model.channels.size());
    Channel& expected = model.channels[index++];
    FUZZ_CHECK(channel->number == expected.number);
    FUZZ_CHECK(channel->openKind == 0x82 && channel->access == 0x41);
    FUZZ_CHECK(channel->deviceKind == expected.deviceKind);
    if (expected.handle == nullptr) expected.handle = channel->handle;
    FUZZ_CHECK(channel->handle == expected.handle);
    FUZZ_CHECK(handles.insert(channel->handle).second);
    FUZZ_CHECK(HandleIsOpenFile(channel->handle));
  }
  FUZZ_CHECK(index == model.channels.size());
  FUZZ_CHECK(__atomic_load_n(&gOpenLock.word, __ATOMIC_SEQ_CST) == 0);
  FUZZ_CHECK(__atomic_load_n(&gChannelTableLock.word, __ATOMIC_SEQ_CST) == 0);
  FUZZ_CHECK(__atomic_load_n(&gCallLock.word, __ATOMIC_SEQ_CST) == 0);

  // A handle that was really closed names nothing any more; one whose close
  // was faked is still open, and is closed here.
  for (HANDLE handle : model.closedHandles)
    FUZZ_CHECK(!HandleIsOpenFile(handle));
  model.closedHandles.clear();
  for (HANDLE handle : model.strayHandles) {
    FUZZ_CHECK(HandleIsOpenFile(handle));
    FUZZ_CHECK(CloseHandle(handle));
  }
  model.strayHandles.clear();

  // The directory holds exactly the model's files, with the model's bytes.
  std::set<std::string> seen;
  std::error_code error;
  for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name == "dir") continue;
    FUZZ_CHECK(model.files.count(name) == 1);
    seen.insert(name);
  }
  FUZZ_CHECK(!error && seen.size() == model.files.size());
  for (const auto& file : model.files)
    FUZZ_CHECK(ReadFile(file.first) == file.second);
}

std::string gScratch;

void RemoveScratch() {
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(gScratch, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::random_device random;
  fs::path dir;
  do {
    dir = fs::temp_directory_path() / ("fuzz-channels-" + std::to_string(random()));
  } while (!fs::create_directory(dir));
  gScratch = dir.string();
  fs::current_path(dir);
  fs::create_directory("dir");
  std::atexit(RemoveScratch);

  gNames = {
      {"a.flg", kValid, "a.flg"},
      {"b.flg", kValid, "b.flg"},
      {"kovra.flg", kValid, "kovra.flg"},
      {std::string(300, 'n'), kValid, std::string(255, 'n')},
      {"", kInvalid, ""},
      {"x*.flg", kInvalid, ""},
      {"x?.flg", kInvalid, ""},
      {"missing\\d.flg", kMissingDirectory, ""},
      {"dir", kDirectory, ""},
      // A wildcard behind the 255 bytes that are used does not count.
      {std::string(255, 'w') + "*", kValid, std::string(255, 'w')},
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Cursor in(data, size);
  Model model;
  size_t descriptors = OpenDescriptors();

  for (int steps = 0; steps < 64 && !in.Empty(); steps++) {
    uint8_t op = in.Byte();
    uint16_t number = kNumbers[(op >> 3) % 4];
    Step step;
    step.fault = ReadFault(in);
    ErrorSlot slot = 0;
    Outcome outcome;
    bool hasSlot = true;
    switch (op % 5) {
    case 0: {
      const Name& name = gNames[in.Byte() % gNames.size()];
      outcome = ModelOpen(model, step, number, name);
      Arm(step.fault);
      OpenChannel(slot, number, Text{name.given.data(), static_cast<uint32_t>(name.given.size())},
                  kModeOutput, 128);
      break;
    }
    case 1: {
      size_t got = 0;
      const uint8_t* bytes = in.Take(in.Byte() % 17, &got);
      std::string text(reinterpret_cast<const char*>(bytes), got);
      outcome = ModelWrite(model, step, number, text);
      Arm(step.fault);
      WriteText(slot, number, Text{text.data(), static_cast<uint32_t>(text.size())});
      break;
    }
    case 2:
      outcome = ModelWrite(model, step, number, "\r\n");
      Arm(step.fault);
      WriteLineEnd(slot, number);
      break;
    case 3:
      outcome = ModelClose(model, step, number);
      Arm(step.fault);
      CloseChannel(slot, number);
      break;
    default: {
      uint8_t first = ModelCloseAll(model, step);
      Arm(step.fault);
      FUZZ_CHECK(CloseAllChannels() == first);
      hasSlot = false;
      break;
    }
    }
    CheckState(model, step, outcome, hasSlot, slot);
  }

  // Nothing is left behind: every channel closes, the table is empty, and no
  // descriptor stays open.
  Step last;
  ModelCloseAll(model, last);
  SeamReset();
  FUZZ_CHECK(CloseAllChannels() == 0);
  CheckState(model, last, Outcome(), false, 0);
  FUZZ_CHECK(gChannelTable.head == nullptr);
  FUZZ_CHECK(OpenDescriptors() == descriptors);
  for (const auto& file : model.files)
    fs::remove(file.first);
  return 0;
}
