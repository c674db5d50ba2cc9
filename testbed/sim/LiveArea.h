// Live streams: start and stop transfer (type 3), the library's receipts
// (types 2 and 0x10), and the streaming thread that sends each started
// channel's clip. A logout (type 5) or a session silent for the stream's
// silence limit (StreamSpec::silence_limit) ends that session's streams.
#pragma once

#include <cstdint>
#include <vector>

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

// A stream data packet: packet `index` of `count` of the frame.
Bytes stream_packet(uint8_t index, uint8_t count, uint32_t frame, bool key, uint8_t channel, int64_t pts,
                    const uint8_t* data, size_t size);
// The answer to a start or stop: status 0 started, 2 stopped, 1 refused.
Bytes transfer_answer(uint8_t status, uint8_t channel);

class LiveArea {
 public:
  explicit LiveArea(SimCore& core);

  void set_stream(const StreamSpec& spec);
  void hold_streams(bool held);
  std::vector<StreamReceipt> receipts() const;
  std::vector<size_t> receipt_batches() const;
  bool wait_streams_ended(std::chrono::milliseconds timeout);

 private:
  // A channel streaming to a session.
  struct Stream {
    Session session;
    uint8_t channel = 0;
    size_t next = 0;     // index of the next clip frame
    uint32_t frame = 1;  // number of the next frame
    Clock::time_point due;
  };

  void on_transfer(const Session& session, const Bytes& bytes);
  void on_receipts(const Bytes& bytes, bool batch);
  void on_logout(const Session& session);
  void run_streamer();
  // The packets of the stream's next frame (two with reordering); advances
  // it. False when the clip has ended. Holds the core's lock.
  bool next_packets(Stream& stream, std::vector<Bytes>* out, uint32_t* last_frame);

  SimCore& core_;
  // Guarded by the core's lock.
  StreamSpec stream_spec_;
  std::vector<Stream> streams_;
  bool streams_held_ = false;
  std::vector<StreamReceipt> receipts_;
  std::vector<size_t> receipt_batches_;  // receipts per 0x10 packet
  uint64_t packet_counter_ = 0;  // for the drop and duplicate switches
  uint32_t shuffle_state_ = 1;
};

}  // namespace soltest::sim
