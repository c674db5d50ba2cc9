/*
 * Sends command packets to a recorder, directly or through the relay server, and matches answers
 * to them by type. An exchange locks the record, drains old answers, sends, then takes packets
 * from the record's answer queue until one fits or the deadline passes. Each packet taken goes
 * back to the record's pool, whether it was copied out or passed over. The one-shot exchange and
 * the repeated query are both built on this sequence, while plain sends bypass the lock and the
 * queue.
 */
#include "sdk/device/DvrExchange.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/DebugLog.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/frame/SdkState.h"
#include "sdk/relay/RelayClient.h"
#include "sdk/util/TimeScale.h"

namespace sol {

namespace {

bool can_send(const DvrRecord& record) { return !record.closed.load() && record.mode == kModeNetwork; }

int send_open(DvrRecord& record, const void* packet, size_t length) {
  if (record.relayed) {
    return relay_send_command(record.own_server_session, record.dvr_session_on_server, packet, length);
  }
  return session_send(record.session, packet, length);
}

}  // namespace

int dvr_send_cmd(DvrRecord& record, const void* packet, size_t length) {
  if (!can_send(record)) {
    set_last_error(NET_DVR_ERR_INVALID_LOGIN);
    return -1;
  }
  return send_open(record, packet, length);
}

int dvr_send_cmd(int32_t handle, const void* packet, size_t length) {
  auto r = dvr_get(handle);
  return r ? dvr_send_cmd(*r, packet, length) : -1;
}

// A record closed after the check still has its session: it is closed only
// once the record's threads have stopped.
void dvr_send_quiet(DvrRecord& record, const void* packet, size_t length) {
  // The relay connection is tested first because a relayed send without one would set the last
  // error.
  if (can_send(record) && (!record.relayed || relay_connected())) send_open(record, packet, length);
}

void dvr_send_quiet(int32_t handle, const void* packet, size_t length) {
  if (auto r = dvr_lookup(handle)) dvr_send_quiet(*r, packet, length);
}

// The lock is taken before the body drains the queue; draining without it could discard the answer
// another exchange is waiting for.
DvrExchange::DvrExchange(DvrRecord& record) : record_(record), hold_(record.exchange_lock) {
  if (record_.answers) record_.answers->drain();
}

int DvrExchange::wait(uint16_t answer_type, void* buffer, size_t capacity, int64_t polls, std::stop_token stop) {
  // Negative counts are treated as 0, and the added 1 keeps the wait from being empty: 0 waits 1
  // ms and 3000 waits 3001 ms, before scaling.
  return wait_until(answer_type, buffer, capacity,
                    std::chrono::steady_clock::now() + scaled(std::max<int64_t>(polls, 0) + 1), std::move(stop));
}

int DvrExchange::wait_until(uint16_t answer_type, void* buffer, size_t capacity,
                            std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  if (record_.closed.load() || !record_.answers || (buffer == nullptr && capacity > 0)) {
    set_last_error(NET_DVR_ERR_INVALID_LOGIN);
    return -1;
  }
  // The deadline is fixed for the whole loop, so packets passed over do not lengthen the wait.
  for (;;) {
    QueueNode* node = record_.answers->take_until(deadline, stop);
    if (node == nullptr) {
      // Tested before the last error is set, so a stopped worker leaves it untouched.
      if (stop.stop_requested()) return -1;
      set_last_error(record_.closed.load() ? NET_DVR_ERR_INVALID_LOGIN : NET_DVR_ERR_TIMEOUT);
      return -1;
    }
    const PacketBuffer& b = PacketPool::buffer(node);
    CommandHeader h;
    if (!decode_command_header(b.data, b.length, &h) || (answer_type != kAnyAnswer && h.type != answer_type)) {
      plat::debug_log("answer of type 0x%x passed over while waiting for 0x%x\n", h.type, answer_type);
      record_.pool->give(node);
      continue;
    }
    // The result is the count copied, not the packet's length: with a capacity of 16, a 14-byte
    // answer returns 14 and zeroes 2 bytes, while a 300-byte one is cut and returns 16.
    const size_t n = std::min<size_t>(b.length, capacity);
    auto* out = static_cast<uint8_t*>(buffer);
    if (n > 0) std::memcpy(out, b.data, n);
    if (capacity > n) std::memset(out + n, 0, capacity - n);
    record_.pool->give(node);
    return static_cast<int>(n);
  }
}

int dvr_exchange(int32_t handle, const void* packet, size_t length, void* answer, size_t capacity, int64_t polls) {
  auto r = dvr_get(handle);
  if (!r) return -1;
  CommandHeader h;
  if (!decode_command_header(static_cast<const uint8_t*>(packet), length, &h)) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  // Must precede the send: draining afterwards could throw away a quick answer.
  DvrExchange x(*r);
  if (x.send(packet, length) < 1) return -1;
  return x.wait(static_cast<uint16_t>(h.type | kAnswerFlag), answer, capacity, polls < 0 ? r->answer_timeout : polls);
}

int dvr_query11(int32_t handle, uint8_t value, size_t* answers) {
  if (answers != nullptr) *answers = 0;
  auto r = dvr_get(handle);
  if (!r) return -1;
  const Query11Request packet = build_query11(value);
  // Held until the function returns, so other exchanges on this record wait for the whole query.
  DvrExchange x(*r);
  if (x.send(packet.data(), packet.size()) < 1) return -1;
  constexpr int kTimeoutsInARow = 4;
  uint8_t answer[kPacketBufferSize];
  // Any answer resets the count: an answer, three time-outs, another answer and four time-outs end
  // the loop with 2 answers counted. A failed wait of any kind counts, so a closed record also
  // ends it.
  for (int timeouts = 0; timeouts < kTimeoutsInARow;) {
    if (x.wait(kCmdQuery11 | kAnswerFlag, answer, sizeof answer, r->answer_timeout) < 0) {
      ++timeouts;
    } else {
      timeouts = 0;
      if (answers != nullptr) ++*answers;
    }
  }
  return -1;
}

}  // namespace sol
