// Sending commands to a recorder and waiting for its answers.
//
// A request-and-answer command runs as one DvrExchange: it holds the
// record's exchange lock, so that one exchange per record runs at a time;
// it empties the answer queue first, so that a late answer to an earlier
// command is never read as this one's; and its wait takes only packets of
// the expected answer type, discarding any other that arrives meanwhile.
// Plain sends (keepalive, logout, stream receipts) neither take the lock
// nor touch the answer queue.
//
//   DvrExchange x(*record);
//   if (x.send(packet, size) < 1) return -1;
//   int n = x.wait(kCmdGetConfig | kAnswerFlag, answer, sizeof answer, record->answer_timeout);
//
// Last errors: 10 for an invalid handle or a record that was logged out
// meanwhile; 5 when no answer came in time; relayed records fail with the
// relay-server client's error (15: not connected).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

#include "sdk/device/DvrRecord.h"

namespace sol {

// Sends a packet on the record's session, or through the relay server for a
// relayed record: the bytes sent, or -1.
int dvr_send_cmd(DvrRecord& record, const void* packet, size_t length);
int dvr_send_cmd(int32_t handle, const void* packet, size_t length);

// Sends for the library's own threads (keepalives, receipts, answers to
// peers), which have no caller to tell: a record that is closed or logged
// out is skipped, and the last error, which belongs to the callers, is left
// alone.
void dvr_send_quiet(DvrRecord& record, const void* packet, size_t length);
void dvr_send_quiet(int32_t handle, const void* packet, size_t length);

// The answer type that takes whatever command packet comes first.
inline constexpr uint16_t kAnyAnswer = 0;

class DvrExchange {
 public:
  // Takes the record's exchange lock (waiting for a running exchange to
  // end) and empties its answer queue.
  explicit DvrExchange(DvrRecord& record);
  DvrExchange(const DvrExchange&) = delete;
  DvrExchange& operator=(const DvrExchange&) = delete;

  int send(const void* packet, size_t length) { return dvr_send_cmd(record_, packet, length); }

  // Waits up to `polls` + 1 ms (scaled) for the next packet of type
  // `answer_type` (kAnyAnswer: the next packet of any type); packets of
  // other types are given back unread. Copies
  // min(length, capacity) bytes and zeros the rest of the buffer, so that
  // fields that did not arrive read 0. The bytes copied, or -1. A stop
  // requested on the token (a worker's) ends the wait at once with -1 and
  // no last error.
  int wait(uint16_t answer_type, void* buffer, size_t capacity, int64_t polls, std::stop_token stop = {});
  // The same, waiting until a point of time.
  int wait_until(uint16_t answer_type, void* buffer, size_t capacity, std::chrono::steady_clock::time_point deadline,
                 std::stop_token stop = {});

 private:
  DvrRecord& record_;
  std::lock_guard<std::mutex> hold_;
};

// One exchange on a login handle: sends the packet and waits for the answer
// of its type | kAnswerFlag, up to `polls` (a negative count: the record's
// answer time-out). The answer's size, or -1.
int dvr_exchange(int32_t handle, const void* packet, size_t length, void* answer, size_t capacity,
                 int64_t polls = -1);

// The one-byte query (type 0x11), which nothing in the system calls: sends
// the value and reads answers of type 0x8011, each wait up to the record's
// answer time-out, until four waits in a row time out; then it fails (-1,
// last error 5, or 10 when the record was logged out meanwhile). It also
// fails when the packet cannot be sent. `answers`, when given, receives the
// count of answers read.
int dvr_query11(int32_t handle, uint8_t value, size_t* answers = nullptr);

}  // namespace sol
