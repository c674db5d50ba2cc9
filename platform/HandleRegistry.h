// Typed registry of live records behind 32-bit handles.
//
// A handle is a positive int32: bits 26-30 carry the registry's kind (1-31),
// bits 16-25 a generation (1-1023) and bits 0-15 the slot. A freed slot gets
// a new generation and goes to the back of the free list, so a stale handle
// is refused and the same value comes back only after many reuses. A lookup
// hands back a shared reference that keeps the record alive while it is used,
// even if another thread removes the handle meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

template <class T>
class HandleRegistry {
 public:
  static constexpr size_t kMaxSlots = 1u << 16;

  explicit HandleRegistry(unsigned kind, size_t capacity = kMaxSlots)
      : kind_(kind & 31u), capacity_(capacity > kMaxSlots ? kMaxSlots : capacity) {}

  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;

  // Registers a record; 0 when the registry is full or the record is null.
  int32_t add(std::shared_ptr<T> record) {
    if (!record) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    size_t slot;
    if (!free_.empty()) {
      slot = free_.front();
      free_.pop_front();
    } else if (slots_.size() < capacity_) {
      slot = slots_.size();
      slots_.push_back(Slot{});
    } else {
      return 0;
    }
    slots_[slot].record = std::move(record);
    ++live_;
    return make_id(slot, slots_[slot].generation);
  }

  // The record behind a live handle of this registry, else null.
  std::shared_ptr<T> lookup(int32_t handle) const {
    std::lock_guard<std::mutex> guard(lock_);
    const Slot* s = find(handle);
    return s ? s->record : nullptr;
  }

  bool contains(int32_t handle) const { return lookup(handle) != nullptr; }

  // Unregisters a handle and returns its record (null when not live).
  std::shared_ptr<T> remove(int32_t handle) {
    std::lock_guard<std::mutex> guard(lock_);
    Slot* s = const_cast<Slot*>(find(handle));
    if (s == nullptr) return nullptr;
    std::shared_ptr<T> record = std::move(s->record);
    s->record.reset();
    s->generation = s->generation % kMaxGeneration + 1;
    free_.push_back(static_cast<size_t>(handle & 0xFFFF));
    --live_;
    return record;
  }

  // Live handles and their records at this moment.
  std::vector<std::pair<int32_t, std::shared_ptr<T>>> snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::pair<int32_t, std::shared_ptr<T>>> out;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].record) out.emplace_back(make_id(i, slots_[i].generation), slots_[i].record);
    }
    return out;
  }

  size_t size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return live_;
  }

 private:
  static constexpr uint32_t kMaxGeneration = 1023;

  struct Slot {
    std::shared_ptr<T> record;
    uint32_t generation = 1;
  };

  int32_t make_id(size_t slot, uint32_t generation) const {
    return static_cast<int32_t>((kind_ << 26) | (generation << 16) | static_cast<uint32_t>(slot));
  }

  const Slot* find(int32_t handle) const {
    if (handle <= 0) return nullptr;
    const auto h = static_cast<uint32_t>(handle);
    if ((h >> 26) != kind_) return nullptr;
    const size_t slot = h & 0xFFFF;
    if (slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    if (!s.record || s.generation != ((h >> 16) & kMaxGeneration)) return nullptr;
    return &s;
  }

  const uint32_t kind_;
  const size_t capacity_;
  mutable std::mutex lock_;
  std::vector<Slot> slots_;
  std::deque<size_t> free_;
  size_t live_ = 0;
};

}  // namespace plat
