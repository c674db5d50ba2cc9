#include "sdk/player/netStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/DebugLog.h"
#include "sdk/util/LittleEndian.h"

namespace sol {

// One packet of the pool. The frame-wide fields (count, key flag, time,
// extra value, collected count) are read from a frame's first packet.
struct NetStream::Packet {
  Packet* next_packet = nullptr;  // the next packet of the same frame, or of a list
  Packet* next_frame = nullptr;   // first packets only: the next pending frame
  const uint8_t* data = nullptr;  // the lent packet's bytes, null while free
  void* token = nullptr;          // the packet source's name of the lent buffer
  int32_t length = 0;             // bytes received
  uint32_t frame = 0;
  uint32_t index = 0;
  uint32_t count = 0;
  uint32_t collected = 0;  // first packets only: packets of the frame present
  uint32_t key = 0;
  int64_t pts = 0;  // 1/90,000 s
  uint16_t extra = 0;
  size_t data_length = 0;  // frame data behind the 24-byte header
};

namespace {

constexpr double kPtsRate = 90000.0;

bool complete(const uint32_t collected, const uint32_t count) { return collected >= count; }

}  // namespace

void NetStream::PacketList::push(Packet* packet) {
  packet->next_packet = nullptr;
  packet->next_frame = nullptr;
  if (tail == nullptr) {
    head = packet;
  } else {
    tail->next_packet = packet;
  }
  tail = packet;
}

NetStream::Packet* NetStream::PacketList::pop() {
  Packet* packet = head;
  if (packet == nullptr) return nullptr;
  head = packet->next_packet;
  if (head == nullptr) tail = nullptr;
  packet->next_packet = nullptr;
  return packet;
}

bool decode_stream_packet(const uint8_t* data, size_t size, StreamPacketFields* out) {
  if (data == nullptr || size < kStreamLengthBase || data[0] != 'u' || data[1] != 'b' ||
      get_u16(data + 2) != kStreamDataType) {
    return false;
  }
  uint8_t h[kStreamHeaderSize] = {};  // bytes that did not arrive read 0
  std::memcpy(h, data, std::min(size, kStreamHeaderSize));
  out->index = h[kStreamIndexOffset];
  out->count = h[kStreamCountOffset];
  out->frame = get_u32(h + 8);
  out->key = h[12];
  out->channel = h[kStreamChannelOffset];
  out->extra = get_u16(h + 14);
  out->pts = static_cast<int64_t>(uint64_t{get_u32(h + 16)} | (uint64_t{get_u32(h + 20)} << 32));
  const size_t end = std::min(size, size_t{get_u16(h + 4)} + kStreamLengthBase);
  out->data_length = end > kStreamHeaderSize ? end - kStreamHeaderSize : 0;
  return true;
}

std::unique_ptr<NetStream> NetStream::open(std::shared_ptr<StreamPacketSource> source, int64_t read_polls) {
  if (!source) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  std::unique_ptr<NetStream> s(new (std::nothrow) NetStream);
  if (s) {
    s->packets_.reset(new (std::nothrow) Packet[kNetStreamPackets]);
    s->receipts_.reset(new (std::nothrow) uint8_t[kReceiptBufferSize]());
  }
  if (!s || !s->packets_ || !s->receipts_) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  s->source_ = std::move(source);
  s->read_polls_ = read_polls;
  for (int32_t i = 0; i < kNetStreamPackets; ++i) s->free_.push(&s->packets_[i]);
  return s;
}

// Every packet still pending goes back to the source.
NetStream::~NetStream() {
  while (pending_ != nullptr) drop_first_frame();
}

std::unique_ptr<StreamSource> netStream_open(const StreamOpenParams& params) {
  if (!params.packets) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  return NetStream::open(params.packets, kStreamReadPolls);
}

// The packet goes back to the free list, and its buffer to the source.
void NetStream::release(Packet* p) {
  if (p->data != nullptr) {
    source_->give_back(LentPacket{p->data, static_cast<size_t>(p->length), p->token});
    p->data = nullptr;
    p->token = nullptr;
    --lent_;
  }
  free_.push(p);
}

int NetStream::read(uint8_t* buffer, int32_t capacity, StreamFrameInfo* info, std::stop_token stop) {
  // The pending frames hold their packets' buffers: at the source's limit
  // (or with every packet pending) the oldest frame goes.
  const size_t limit = std::max<size_t>(source_->lend_limit(), 1);
  while (pending_ != nullptr && (free_.head == nullptr || static_cast<size_t>(lent_) >= limit)) {
    plat::debug_log("network stream: %d packets are pending, the oldest frame is dropped\n", lent_);
    census();
    drop_first_frame();
  }
  Packet* p = free_.pop();
  if (p == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  LentPacket lent;
  if (!source_->take_packet(read_polls_, stop, &lent)) {
    free_.push(p);
    if (++empty_reads_ > kEmptyReadsBeforeFlush) {
      flush_receipts();
      return -1;
    }
    return 0;
  }
  p->data = lent.data;
  p->token = lent.token;
  p->length = static_cast<int32_t>(std::min<size_t>(lent.length, INT32_MAX));
  ++lent_;
  empty_reads_ = 0;
  StreamPacketFields f;
  if (!decode_stream_packet(p->data, static_cast<size_t>(p->length), &f)) {
    plat::debug_log("network stream: a packet that is not stream data is dropped\n");
    release(p);
    return 0;
  }
  p->frame = f.frame;
  p->index = f.index;
  p->count = f.count;
  p->key = f.key;
  p->extra = f.extra;
  p->pts = f.pts;
  p->data_length = f.data_length;
  // A frame already delivered or passed over.
  if (p->frame != 0 && p->frame <= last_frame_) {
    release(p);
    return 0;
  }
  const uint32_t frame = p->frame;
  const uint32_t index = p->index;
  const bool key = p->key != 0;
  if (!insert(p)) {
    plat::debug_log("network stream: duplicate packet %u of frame %u\n", index, frame);
    release(p);
  }
  int delivered = 0;
  if (Packet* chosen = choose()) delivered = deliver(chosen, buffer, capacity, info);
  if (key) add_receipt(frame, index);
  return delivered;
}

// Places a packet into the pending frames; false for a duplicate.
bool NetStream::insert(Packet* p) {
  p->next_packet = nullptr;
  p->next_frame = nullptr;
  Packet* before = nullptr;  // the pending frame before p's place
  Packet* f = pending_;
  while (f != nullptr && f->frame < p->frame) {
    before = f;
    f = f->next_frame;
  }
  if (f == nullptr || f->frame > p->frame) {  // a new frame, before f (or the last)
    p->collected = 1;
    p->next_frame = f;
    (before != nullptr ? before->next_frame : pending_) = p;
    return true;
  }
  if (p->index == f->index) return false;
  if (p->index < f->index) {  // p becomes the frame's first packet
    p->next_packet = f;
    p->next_frame = f->next_frame;
    p->collected = f->collected + 1;
    f->next_frame = nullptr;
    (before != nullptr ? before->next_frame : pending_) = p;
    return true;
  }
  Packet* previous = f;
  Packet* q = f->next_packet;
  while (q != nullptr && q->index < p->index) {
    previous = q;
    q = q->next_packet;
  }
  if (q != nullptr && q->index == p->index) return false;
  p->next_packet = q;
  previous->next_packet = p;
  ++f->collected;
  return true;
}

NetStream::Packet* NetStream::choose() const {
  Packet* key_frame = nullptr;  // the first complete key frame above the last
  for (Packet* f = pending_; f != nullptr; f = f->next_frame) {
    if (!complete(f->collected, f->count)) continue;
    if (last_frame_ == 0) {
      if (f->key == 1) return f;
      continue;
    }
    if (f->frame == last_frame_ + 1) return f;
    if (key_frame == nullptr && f->key == 1 && f->frame > last_frame_) key_frame = f;
  }
  return key_frame;
}

int NetStream::deliver(Packet* frame, uint8_t* buffer, int32_t capacity, StreamFrameInfo* info) {
  int32_t used = 0;
  for (Packet* p = frame; p != nullptr; p = p->next_packet) {
    const auto n = static_cast<int32_t>(p->data_length);
    if (buffer == nullptr || n > capacity - used) {
      plat::debug_log("network stream: frame %u does not fit the buffer of %d bytes\n", frame->frame, capacity);
      break;
    }
    std::memcpy(buffer + used, p->data + kStreamHeaderSize, static_cast<size_t>(n));
    used += n;
  }
  if (frame->frame <= last_frame_) {
    plat::debug_log("network stream: frame %u delivered after frame %u (key %u)\n", frame->frame, last_frame_, frame->key);
  }
  last_frame_ = frame->frame;
  if (info != nullptr) {
    info->frame_number = frame->frame;
    info->type = kFrameVideo;
    info->pts = static_cast<double>(frame->pts) / kPtsRate;
    info->extra = frame->extra;
  }
  // Every pending frame up to and including the delivered one goes.
  for (;;) {
    Packet* first = pending_;
    pending_ = first->next_frame;
    give_back_frame(first);
    if (first == frame) break;
  }
  return used;
}

void NetStream::give_back_frame(Packet* frame) {
  for (Packet* p = frame; p != nullptr;) {
    Packet* next = p->next_packet;
    release(p);
    p = next;
  }
}

void NetStream::drop_first_frame() {
  Packet* first = pending_;
  if (first == nullptr) return;
  pending_ = first->next_frame;
  give_back_frame(first);
}

void NetStream::add_receipt(uint32_t frame, uint32_t index) {
  uint8_t* at = receipts_.get() + kStreamAcksHeaderSize + kStreamReceiptSize * static_cast<size_t>(receipt_count_);
  put_u32(at, frame);
  put_u32(at + 4, index);
  if (++receipt_count_ == kReceiptBatch) flush_receipts();
}

void NetStream::flush_receipts() {
  if (receipt_count_ == 0) return;
  source_->send_receipts(receipts_.get(), receipt_count_);
  receipt_count_ = 0;
}

NetStream::Census NetStream::census() const {
  Census c;
  for (const Packet* p = free_.head; p != nullptr; p = p->next_packet) ++c.free;
  for (const Packet* f = pending_; f != nullptr; f = f->next_frame) {
    ++c.frames;
    for (const Packet* p = f; p != nullptr; p = p->next_packet) ++c.pending;
  }
  c.lent = lent_;
  if (!c.whole()) {
    PLAT_INTERNAL_ERROR();
    plat::debug_log("network stream census: %d free, %d pending (%d lent), %d in all\n", c.free, c.pending, c.lent,
                    c.free + c.pending);
  }
  return c;
}

}  // namespace sol
