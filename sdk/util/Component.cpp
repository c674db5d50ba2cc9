/*
 * Passes commands between threads and hands the answers back. call() numbers a command, marks that
 * number as expected in the response mailbox, queues the command and waits; the component's thread
 * takes it in dispatch() or io() and puts the answer under the same number. Queued messages live
 * in slots of a shared pool, and a mailbox links its slots by index into a list of its own. The
 * handle's lock guards the pair pointer and the notify function and is not held while a thread
 * waits or runs a handler. A mailbox's lock is taken before the pool's, never after it.
 */
#include "sdk/util/Component.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"
#include "sdk/util/TimeScale.h"

namespace sol {

// ---- Payload ---------------------------------------------------------------

ComponentPayload& ComponentPayload::operator=(const ComponentPayload& other) {
  if (this != &other) {
    // Only the first size_ bytes hold data; the rest of the array is uninitialised, so copying
    // just the used part is cheaper and never reads unset bytes.
    size_ = other.size_;
    std::memcpy(bytes_, other.bytes_, size_);
  }
  return *this;
}

bool ComponentPayload::set(const void* data, size_t size) {
  if (size > kCapacity || (size > 0 && data == nullptr)) return false;
  // memmove, because a handler may pass a range of this same payload, such as data() + 4. A null
  // pointer is accepted with size 0 and empties the payload.
  if (size > 0) std::memmove(bytes_, data, size);
  size_ = size;
  return true;
}

bool ComponentPayload::set_text(std::string_view text) {
  // The terminator needs a byte too, so 1023 characters fit and 1024 do not.
  if (text.size() >= kCapacity) return false;
  std::memcpy(bytes_, text.data(), text.size());
  bytes_[text.size()] = 0;
  size_ = text.size() + 1;
  return true;
}

const char* ComponentPayload::text() const {
  // Only the last byte is tested. "ab" stored by set_text has size 3 and ends in zero; the same
  // two letters stored by set() have size 2 and give "".
  if (size_ == 0 || bytes_[size_ - 1] != 0) return "";
  return reinterpret_cast<const char*>(bytes_);
}

// ---- Pool ------------------------------------------------------------------

class MessagePool {
 public:
  // From take() to give() a slot belongs to one mailbox, whose lock guards its contents; the
  // pool's lock covers only the list of free indices.
  struct Slot {
    ComponentMessage message;
    int next = -1;
  };

  MessagePool() : slots_(kMessageSlots) {
    free_.reserve(kMessageSlots);
    // Pushed from the highest index down, so take(), which works from the back, hands out slot 0
    // first.
    for (int i = static_cast<int>(kMessageSlots) - 1; i >= 0; --i) free_.push_back(i);
  }

  int take() {
    std::lock_guard<std::mutex> guard(lock_);
    if (free_.empty()) return -1;
    const int i = free_.back();
    free_.pop_back();
    return i;
  }

  // Each taken index must come back exactly once: a second give() would let two mailboxes use the
  // same slot. The reserve in the constructor keeps this push from allocating.
  void give(int i) {
    std::lock_guard<std::mutex> guard(lock_);
    free_.push_back(i);
  }

  size_t free_count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return free_.size();
  }

  Slot& slot(int i) { return slots_[static_cast<size_t>(i)]; }

 private:
  mutable std::mutex lock_;
  std::vector<Slot> slots_;
  std::vector<int> free_;
};

namespace {

std::mutex g_pool_lock;
plat::Immortal<std::shared_ptr<MessagePool>> g_pool_slot;  // see Immortal.h
std::shared_ptr<MessagePool>& g_pool = *g_pool_slot;

std::shared_ptr<MessagePool> current_pool() {
  std::lock_guard<std::mutex> guard(g_pool_lock);
  return g_pool;
}

std::chrono::steady_clock::time_point deadline_after(bool no_wait, int32_t ticks) {
  const auto now = std::chrono::steady_clock::now();
  if (no_wait || ticks < 0) return now;
  // Widened to 64 bits before the addition, so the largest int32 wait cannot overflow. 50 ticks
  // give scaled(51), and 0 still gives scaled(1).
  return now + scaled(int64_t{ticks} + 1);
}

}  // namespace

void msgPool_init() {
  std::lock_guard<std::mutex> guard(g_pool_lock);
  // A repeated call keeps the existing pool. If the allocation fails the pointer stays empty, and
  // mailboxes opened then refuse every put().
  if (g_pool) return;
  try {
    g_pool = std::make_shared<MessagePool>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
  }
}

void msgPool_term() {
  std::lock_guard<std::mutex> guard(g_pool_lock);
  // Drops only the global reference. Open mailboxes hold their own, so the pool lives until the
  // last of them is gone, and a later msgPool_init makes a separate one.
  g_pool.reset();
}

size_t msgPool_free_count() {
  auto pool = current_pool();
  return pool ? pool->free_count() : 0;
}

// ---- Mailbox ---------------------------------------------------------------

MessageBox::MessageBox(std::string_view name, bool replies) : replies_(replies), pool_(current_pool()) {
  name_.fill(' ');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), name_.size()), name_.begin());
}

MessageBox::~MessageBox() { close(); }

int MessageBox::put(const ComponentMessage& message) {
  if (!pool_) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return -1;
    // Checked before a slot is taken, so an answer that comes too late uses none of the pool. The
    // sender gets 0, since this is not a failure on its side.
    if (replies_ && std::find(expected_.begin(), expected_.end(), message.sequence) == expected_.end()) {
      return 0;  // its caller no longer waits
    }
    const int i = pool_->take();
    if (i < 0) {
      PLAT_INTERNAL_ERROR();
      return -1;
    }
    MessagePool::Slot& slot = pool_->slot(i);
    slot.message = message;
    slot.next = -1;
    if (tail_ < 0) {
      head_ = i;
    } else {
      pool_->slot(tail_).next = i;
    }
    tail_ = i;
    ++count_;
  }
  // Wakes all waiters: those in take_reply wait for different sequences, and waking just one could
  // pick a thread this message is not for.
  arrived_.notify_all();
  return 0;
}

// Unlinks the first match, or the head when any is set; lock_ must be held. From the list 5, 8, 9,
// taking 8 links 5 to 9; taking 9 moves tail_ back to 5's slot; taking the sole entry leaves head_
// and tail_ at -1, the state put() tests for an empty list.
int MessageBox::take_locked(uint32_t sequence, bool any, ComponentMessage* out) {
  int previous = -1;
  for (int i = head_; i >= 0; previous = i, i = pool_->slot(i).next) {
    MessagePool::Slot& slot = pool_->slot(i);
    if (!any && slot.message.sequence != sequence) continue;
    if (previous < 0) {
      head_ = slot.next;
    } else {
      pool_->slot(previous).next = slot.next;
    }
    if (tail_ == i) tail_ = previous;
    --count_;
    if (out != nullptr) *out = slot.message;
    // Given back last, after the link and the message were read: from here on another mailbox may
    // take and overwrite the slot.
    pool_->give(i);
    return 0;
  }
  return -1;
}

int MessageBox::get(ComponentMessage* out, bool no_wait, int32_t ticks, std::stop_token stop) {
  if (out == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const auto deadline = deadline_after(no_wait, ticks);
  std::unique_lock<std::mutex> held(lock_);
  // A look without waiting never enters the condition variable (whose wait
  // would cost a system call even with a deadline already passed).
  if (!no_wait && ticks >= 0) arrived_.wait_until(held, stop, deadline, [this] { return count_ > 0 || closed_; });
  if (closed_ || count_ == 0) return -1;
  return take_locked(0, true, out);
}

void MessageBox::expect(uint32_t sequence) {
  std::lock_guard<std::mutex> guard(lock_);
  expected_.push_back(sequence);
}

int MessageBox::take_reply(uint32_t sequence, int32_t ticks, ComponentMessage* out) {
  const auto deadline = deadline_after(out == nullptr, ticks);
  std::unique_lock<std::mutex> held(lock_);
  // True when the mailbox is closed or the wanted sequence is anywhere in the list, since answers
  // to other callers may be queued ahead of it.
  auto here = [&] {
    if (closed_) return true;
    for (int i = head_; i >= 0; i = pool_->slot(i).next) {
      if (pool_->slot(i).message.sequence == sequence) return true;
    }
    return false;
  };
  arrived_.wait_until(held, deadline, here);
  const int result = (closed_ || out == nullptr) ? -1 : take_locked(sequence, false, out);
  // The mark goes under the same lock as the last look, so an answer is either found above or
  // dropped by put(); none can stay behind unclaimed. This runs on timeout and close as well.
  expected_.erase(std::remove(expected_.begin(), expected_.end(), sequence), expected_.end());
  return result;
}

void MessageBox::close() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set before the list is emptied and under the same lock, so no put() can add a message
    // afterwards. Closing twice does no harm, and the destructor relies on that.
    closed_ = true;
    while (head_ >= 0) take_locked(0, true, nullptr);
  }
  arrived_.notify_all();
}

size_t MessageBox::pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

// ---- Component -------------------------------------------------------------

struct ComponentHandle::Pair {
  Pair(const MailboxNames& names)
      : command(names.command), response(names.response, /*replies=*/true), spare(names.spare) {}
  MessageBox command;
  MessageBox response;
  intptr_t spare;
  // Starts anew with each pair. Answers from an earlier pair cannot be confused with new ones,
  // because they go to that pair's own response mailbox.
  std::atomic<uint32_t> next_sequence{0};
};

ComponentHandle::ComponentHandle(int32_t id, const ComponentDescriptor& descriptor)
    : id_(id), descriptor_(descriptor) {}

ComponentHandle::~ComponentHandle() { close_mailboxes(); }

// The copy keeps both mailboxes alive for a call or dispatch in progress even if close_mailboxes
// runs meanwhile.
std::shared_ptr<ComponentHandle::Pair> ComponentHandle::pair() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pair_;
}

int ComponentHandle::open_mailboxes(MailboxNames& names) {
  if (names.command.empty()) names.command = "CMD0";
  if (names.response.empty()) names.response = "RSP0";
  std::lock_guard<std::mutex> guard(lock_);
  if (pair_) return -1;
  try {
    pair_ = std::make_shared<Pair>(names);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  return 0;
}

void ComponentHandle::close_mailboxes() {
  std::shared_ptr<Pair> pair;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Detached under the lock but closed outside it. New calls find no pair at once, while threads
    // already waiting on the old one are woken by close().
    pair.swap(pair_);
  }
  if (!pair) return;
  pair->command.close();
  pair->response.close();
}

std::string ComponentHandle::command_mailbox_name() const {
  auto p = pair();
  return p ? p->command.name() : std::string();
}

std::string ComponentHandle::response_mailbox_name() const {
  auto p = pair();
  return p ? p->response.name() : std::string();
}

// Takes no lock, and dispatch() reads owner_ without one, so the owner must be set before the
// component's thread starts dispatching.
void ComponentHandle::attach(void* owner) { owner_ = owner; }

void ComponentHandle::set_command_notify(void (*notify)(void*), void* context) {
  std::lock_guard<std::mutex> guard(lock_);
  notify_ = notify;
  notify_context_ = context;
}

int ComponentHandle::io(int mode, ComponentMessage& message) {
  auto p = pair();
  if (!p) return -1;
  // Masks off the wait bit: kIoGet | kIoWait is 5, and 5 & 3 is 1, kIoGet. The values 0 and 3
  // match no case and fail.
  switch (mode & 3) {
    case kIoGet: {
      ComponentMessage in;
      if (p->command.get(&in, (mode & kIoWait) == 0, message.wait_ticks) != 0) return -1;
      // Copied field by field so that message.wait_ticks keeps the component's own wait for its
      // next get.
      message.command = in.command;
      message.argument = in.argument;
      message.value = in.value;
      message.sequence = in.sequence;
      message.payload = in.payload;
      return 0;
    }
    case kIoPut:
      return p->response.put(message);
    default:
      return -1;
  }
}

int ComponentHandle::call(unsigned flags, ComponentMessage& message) {
  auto p = pair();
  if (!p) return -1;
  uint32_t sequence;
  do {
    sequence = p->next_sequence.fetch_add(1) + 1;
  } while (sequence == 0);

  ComponentMessage command;
  command.command = message.command;
  command.argument = message.argument;
  command.sequence = sequence;
  command.payload = message.payload;
  // Must come before the put: the component may answer at once on its own thread, and an answer
  // not yet expected would be dropped.
  p->response.expect(sequence);
  if (p->command.put(command) != 0) {
    // Only removes the mark; with a null out it does not wait.
    p->response.take_reply(sequence, -1, nullptr);
    return -1;
  }
  void (*notify)(void*);
  void* notify_context;
  {
    std::lock_guard<std::mutex> guard(lock_);
    notify = notify_;
    notify_context = notify_context_;
  }
  // Runs without lock_, so the function may call back into this handle. A call that has already
  // copied the pair can still run it after it was switched off, so the context must outlive such
  // calls.
  if (notify != nullptr) notify(notify_context);
  ComponentMessage ack;
  const int32_t ticks = (flags & kCallWait) ? message.wait_ticks : 0;
  if (p->response.take_reply(sequence, ticks, &ack) != 0) return -1;
  message.command = ack.command;
  message.argument = ack.argument;
  message.value = ack.value;
  message.sequence = sequence;
  message.payload = ack.payload;
  return ack.value;
}

int ComponentHandle::dispatch() {
  auto p = pair();
  if (!p) return 0;
  ComponentMessage message;
  if (p->command.get(&message, true, 0) != 0) return -1;
  // Saved because the handler gets the message by reference and may change any field; the answer
  // must carry the original argument and sequence to reach its caller.
  const intptr_t argument = message.argument;
  const uint32_t sequence = message.sequence;
  if (message.command == kComponentPing) {
    ComponentMessage ack;
    ack.command = kComponentAck;
    ack.sequence = sequence;
    return p->response.put(ack);
  }
  // The command has already left the mailbox here, so its caller gets no answer and waits until
  // its deadline.
  if (descriptor_.command == nullptr) return -1;
  const int result = descriptor_.command(owner_, message);
  message.command = kComponentAck;
  message.argument = argument;
  message.value = result;
  message.wait_ticks = 0;
  message.sequence = sequence;
  // Also 0 when the caller gave up in the meantime and the answer was dropped.
  return p->response.put(message);
}

std::unique_ptr<ComponentHandle> component_open(const ComponentDescriptor& descriptor, void* owner,
                                                MailboxNames names) {
  auto component = std::make_unique<ComponentHandle>(0, descriptor);
  if (component->open_mailboxes(names) != 0) return nullptr;
  // Done before the handle is returned, so no one can dispatch without the owner in place.
  component->attach(owner);
  return component;
}

}  // namespace sol
