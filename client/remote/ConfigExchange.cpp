/*
 * Moves raw record bytes to and from a recorder and carries out a page's Set by comparing each
 * working copy with its snapshot, byte for byte.
 */
#include "client/remote/ConfigExchange.h"

#include <cstring>

#include "solbrin/NetDvr.h"

bool GetConfigBytes(int32_t login, uint16_t get_code, int channel, uint8_t* buffer, size_t size, ReadInto how) {
  if (how == ReadInto::kCleared) std::memset(buffer, 0, size);
  int32_t returned = 0;
  return NET_DVR_GetDVRConfig(login, get_code, channel, buffer, static_cast<int32_t>(size), &returned) != 0;
}

bool SetConfigBytes(int32_t login, uint16_t set_code, int channel, const uint8_t* data, size_t size) {
  return NET_DVR_SetDVRConfig(login, set_code, channel, data, static_cast<int32_t>(size)) != 0;
}

bool SendRecords(int32_t login, std::initializer_list<SendStep> steps, size_t* sent) {
  if (sent != nullptr) *sent = 0;
  for (const SendStep& step : steps) {
    // The null test comes first because memcmp must not be given a null pointer.
    const bool changed = step.snapshot == nullptr || std::memcmp(step.work, step.snapshot, step.size) != 0;
    if (!step.always && !changed) continue;
    if (!SetConfigBytes(login, step.set_code, step.channel, step.work, step.size)) return false;
    // Done only after success, so a repeated Set skips unchanged records already taken.
    if (step.snapshot != nullptr) std::memcpy(step.snapshot, step.work, step.size);
    if (sent != nullptr) ++*sent;
  }
  return true;
}
