// What every page of the remote configuration window does with its records,
// without windows: each record has a working copy and a snapshot (the
// record as last read from or accepted by the recorder), both zeros at
// first. A load reads each record into its working copy (over its contents,
// or cleared first) and copies it into the snapshot; a Set sends, in the
// page's order, only the records whose working copy differs from the
// snapshot (some always), updates each snapshot after its success and stops
// at the first failure. The returned length is not looked at: a shorter
// answer leaves the rest of the working copy as it was (zeros when it was
// cleared).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "client/remote/ConfigRecords.h"

template <class Record>
struct ConfigSlot {
  typename Record::Bytes work{};
  typename Record::Bytes snapshot{};

  bool Changed() const { return work != snapshot; }
  void Accept() { snapshot = work; }
  Record Working() const { return Record::Decode(work); }
  // Clears the working copy and fills it with the record's fields.
  void Rebuild(const Record& record) { work = record.Encode(); }
};

// How a read treats the working copy before it.
enum class ReadInto { kPreviousContents, kCleared };

// NET_DVR_GetDVRConfig of `size` bytes into the buffer; false when the
// library fails (nothing is copied then).
bool GetConfigBytes(int32_t login, uint16_t get_code, int channel, uint8_t* buffer, size_t size, ReadInto how);
// NET_DVR_SetDVRConfig of the bytes; false when the recorder did not take
// them.
bool SetConfigBytes(int32_t login, uint16_t set_code, int channel, const uint8_t* data, size_t size);

// Reads the slot's record into its working copy; on success the snapshot
// takes it too (unless `snapshot` is false).
template <class Record>
bool ReadRecord(int32_t login, ConfigSlot<Record>& slot, int channel, ReadInto how, bool snapshot = true) {
  if (!GetConfigBytes(login, Record::kGetCode, channel, slot.work.data(), Record::kSize, how)) return false;
  if (snapshot) slot.Accept();
  return true;
}

// One record of a Set: sent when its working copy differs from its
// snapshot, or always.
struct SendStep {
  uint16_t set_code;
  int channel;
  const uint8_t* work;
  uint8_t* snapshot;  // null: the record keeps no snapshot (sent always)
  size_t size;
  bool always;
};

template <class Record>
SendStep SendIfChanged(ConfigSlot<Record>& slot, int channel = 0) {
  return SendStep{Record::kSetCode, channel, slot.work.data(), slot.snapshot.data(), Record::kSize, false};
}
template <class Record>
SendStep SendAlways(const typename Record::Bytes& work, int channel = 0) {
  return SendStep{Record::kSetCode, channel, work.data(), nullptr, Record::kSize, true};
}

// Sends the steps in order, as above; false at the first record the
// recorder did not take (the later ones are not sent). `sent` counts the
// records sent and taken.
bool SendRecords(int32_t login, std::initializer_list<SendStep> steps, size_t* sent = nullptr);
