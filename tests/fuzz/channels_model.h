// SPDX-License-Identifier: Zlib
// The fuzz target's model of the marker's channel layer, written apart from
// the layer: the channel numbers and names a program of steps uses, the faults
// it injects, and what each step must do (the calls in order, the failure it
// records, the channels open afterwards).
#ifndef TESTS_FUZZ_CHANNELS_MODEL_H
#define TESTS_FUZZ_CHANNELS_MODEL_H

#include "frame/guard.h"
#include "marker/channels.h"
#include "marker/table.h"
#include "platform/posix/seam.h"
#include "tests/fuzz/check.h"

#include <map>
#include <string>
#include <vector>

// One translation unit includes this: the fuzz target.
namespace {

const uint16_t kNumbers[4] = {1, 2, 0, 0xFFFF};

enum NameKind { kValid, kInvalid, kMissingDirectory, kDirectory };

struct Name {
  std::string given; // as passed to OpenChannel
  NameKind kind;
  std::string file; // the file it names (the first 255 bytes), for valid names
};

std::vector<Name> gNames;

// Codes that the faults leave: 1 to 39 count as failures, 0 and 40 up as
// success by the code alone.
const uint32_t kCodes[8] = {2, 5, 6, 32, 39, 40, 112, 0};

bool Failing(uint32_t code) {
  return code >= 1 && code <= 39;
}

const SeamCall kFaultable[7] = {kSeamHeapAlloc,      kSeamCreateFileA,  kSeamGetFileType,
                                kSeamSetFilePointer, kSeamSetEndOfFile, kSeamWriteFile,
                                kSeamCloseHandle};

struct Fault {
  bool armed = false;
  SeamCall call = kSeamCreateFileA;
  uint32_t nth = 1;
  uint32_t code = 0;
};

// The model's view of one step: the calls it must make, in order, and whether
// the armed fault hits the call being made.
struct Step {
  Fault fault;
  uint32_t counts[kSeamCallCount] = {};
  std::vector<SeamCall> calls;

  bool Call(SeamCall call) {
    calls.push_back(call);
    counts[call]++;
    return fault.armed && call == fault.call && counts[call] == fault.nth;
  }
};

struct Channel {
  uint16_t number;
  std::string file;
  size_t position;
  uint16_t deviceKind;
  HANDLE handle; // learnt from the table once the open succeeded
};

struct Model {
  std::vector<Channel> channels;            // newest first
  std::map<std::string, std::string> files; // what stands in the directory
  std::vector<HANDLE> strayHandles;         // left open by a faked close
  std::vector<HANDLE> closedHandles;        // must name nothing now

  Channel* Find(uint16_t number) {
    for (Channel& channel : channels)
      if (channel.number == number) return &channel;
    return nullptr;
  }

  bool Held(const std::string& file) const {
    for (const Channel& channel : channels)
      if (channel.file == file) return true;
    return false;
  }
};

struct Outcome {
  bool failed = false;
  uint8_t kind = 0; // the kind to expect when known, else 0
};

void Arm(const Fault& fault) {
  SeamReset();
  if (fault.armed) SeamFailAt(fault.call, fault.nth, fault.code);
}

Fault ReadFault(Cursor& in) {
  Fault fault;
  uint8_t pick = in.Byte();
  if (pick % 2 == 0) return fault;
  fault.armed = true;
  fault.call = kFaultable[(pick >> 1) % 7];
  fault.nth = 1 + (pick >> 4) % 2;
  fault.code = kCodes[(pick >> 5) % 8];
  return fault;
}

// The step's failure from a fault that a guarded call reports.
void FailWith(Outcome* outcome, uint32_t code) {
  outcome->failed = true;
  outcome->kind = FailureKindOf(code);
}

Outcome ModelOpen(Model& model, Step& step, uint16_t number, const Name& name) {
  Outcome outcome;
  if (name.kind == kInvalid || model.Find(number) != nullptr) {
    outcome.failed = true;
    return outcome;
  }
  if (step.Call(kSeamHeapAlloc)) {
    outcome.failed = true;
    return outcome;
  }
  // The creation: a fault fails it whatever the code (a code that counts as
  // success still comes with INVALID_HANDLE_VALUE); so do a missing directory,
  // a directory of that name and a file that a channel holds with share mode 0.
  if (step.Call(kSeamCreateFileA)) {
    if (Failing(step.fault.code)) FailWith(&outcome, step.fault.code);
    outcome.failed = true;
    return outcome;
  }
  if (name.kind == kMissingDirectory) {
    FailWith(&outcome, ERROR_PATH_NOT_FOUND);
    return outcome;
  }
  if (name.kind == kDirectory) {
    FailWith(&outcome, ERROR_ACCESS_DENIED);
    return outcome;
  }
  if (model.Held(name.file)) {
    FailWith(&outcome, ERROR_SHARING_VIOLATION);
    return outcome;
  }
  if (model.files.count(name.file) == 0) model.files[name.file] = "";
  uint16_t deviceKind = step.Call(kSeamGetFileType) ? 2 : 1;
  bool emptied = true;
  bool failed = false;
  uint32_t code = 0;
  if (step.Call(kSeamSetFilePointer) && Failing(step.fault.code)) {
    failed = true;
    code = step.fault.code;
  }
  if (!failed && step.Call(kSeamSetEndOfFile)) {
    emptied = false;
    if (Failing(step.fault.code)) {
      failed = true;
      code = step.fault.code;
    }
  }
  if (emptied && !failed) model.files[name.file] = "";
  if (failed) {
    // Undone: the handle is closed again (its outcome is not looked at).
    step.Call(kSeamCloseHandle);
    FailWith(&outcome, code);
    return outcome;
  }
  model.channels.insert(model.channels.begin(), Channel{number, name.file, 0, deviceKind, nullptr});
  return outcome;
}

Outcome ModelWrite(Model& model, Step& step, uint16_t number, const std::string& text) {
  Outcome outcome;
  Channel* channel = model.Find(number);
  if (channel == nullptr) {
    outcome.failed = true;
    return outcome;
  }
  if (text.empty()) return outcome;
  if (step.Call(kSeamWriteFile)) {
    // Nothing is written; a code that counts as success still leaves a short
    // count, which is a failure of its own.
    if (Failing(step.fault.code)) FailWith(&outcome, step.fault.code);
    outcome.failed = true;
    return outcome;
  }
  std::string& content = model.files[channel->file];
  if (content.size() < channel->position + text.size())
    content.resize(channel->position + text.size());
  content.replace(channel->position, text.size(), text);
  channel->position += text.size();
  return outcome;
}

// Closes the model's channel at that index; returns the code of its first
// failure, or 0.
uint32_t ModelCloseAt(Model& model, Step& step, size_t index) {
  Channel channel = model.channels[index];
  model.channels.erase(model.channels.begin() + static_cast<long>(index));
  uint32_t first = 0;
  if (step.Call(kSeamSetEndOfFile)) {
    if (Failing(step.fault.code)) first = step.fault.code;
  } else {
    model.files[channel.file].resize(channel.position);
  }
  if (step.Call(kSeamCloseHandle)) {
    // The faked close leaves the handle open; the target closes it itself.
    if (Failing(step.fault.code) && first == 0) first = step.fault.code;
    model.strayHandles.push_back(channel.handle);
  } else {
    model.closedHandles.push_back(channel.handle);
  }
  return first;
}

Outcome ModelClose(Model& model, Step& step, uint16_t number) {
  Outcome outcome;
  for (size_t i = 0; i < model.channels.size(); i++) {
    if (model.channels[i].number != number) continue;
    uint32_t code = ModelCloseAt(model, step, i);
    if (code != 0) FailWith(&outcome, code);
    break;
  }
  return outcome;
}

uint8_t ModelCloseAll(Model& model, Step& step) {
  uint8_t first = 0;
  while (!model.channels.empty()) {
    uint32_t code = ModelCloseAt(model, step, 0);
    if (first == 0 && code != 0) first = FailureKindOf(code);
  }
  return first;
}

} // namespace

#endif
