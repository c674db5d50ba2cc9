// Worker components: a process-wide pool of message slots, 4-character
// named mailboxes drawing on it, and components steered by commands through
// a pair of them (a command mailbox and a response mailbox).
//
// A caller sends a command with ComponentHandle::call and waits for the
// acknowledgement; the component's own thread runs
// ComponentHandle::dispatch once per round of its work, which carries out
// at most one pending command through the kind's handler and answers it.
//
// Every call carries a sequence number that the acknowledgement echoes. A
// caller takes only the acknowledgement of its own call; one that arrives
// after its caller gave up is discarded, so it never answers a later call.
//
// Data of the caller's: a command's argument is pointer-sized, but it may
// carry a pointer only to something that outlives the component (a callback,
// a record the component's owner keeps). Data in the caller's own memory
// travels in the message's payload, which is copied into the command and
// back out of the acknowledgement: the handler reads its input from the
// payload and may leave its output there.
//
// Typical use by a component's opener:
//
//   static const ComponentDescriptor kKind{&MyStage::command};  // a static member
//   auto component = component_open(kKind, stage, {"arcq", "arrq"});
//   ... the stage's thread calls component->dispatch() in its loop ...
//   component.reset();  // after the stage's thread was stopped
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace sol {

// Bytes carried with a command and back with its acknowledgement.
class ComponentPayload {
 public:
  static constexpr size_t kCapacity = 1024;

  ComponentPayload() = default;
  ComponentPayload(const ComponentPayload& other) { *this = other; }
  ComponentPayload& operator=(const ComponentPayload& other);

  // False (payload unchanged) when the data does not fit.
  bool set(const void* data, size_t size);
  // A text, kept zero-terminated; false when it does not fit.
  bool set_text(std::string_view text);
  void clear() { size_ = 0; }

  const uint8_t* data() const { return bytes_; }
  uint8_t* data() { return bytes_; }
  size_t size() const { return size_; }
  // The payload as a zero-terminated text ("" when it is not one).
  const char* text() const;

  // Copies a trivially copyable value in or out; false when the sizes differ.
  template <class T>
  bool put(const T& value) {
    return set(&value, sizeof value);
  }
  template <class T>
  bool get(T* value) const {
    if (size_ != sizeof *value) return false;
    std::memcpy(value, bytes_, sizeof *value);
    return true;
  }

 private:
  size_t size_ = 0;
  uint8_t bytes_[kCapacity];
};

// A command to a component, or its acknowledgement.
struct ComponentMessage {
  int32_t command = 0;
  // Pointer-sized: a number, a handle id, or a pointer to something that
  // outlives the component (see above).
  intptr_t argument = 0;
  // Filled by the acknowledgement with the handler's result.
  int32_t value = 0;
  // How many milliseconds the caller waits for the acknowledgement when
  // the call's flags contain kCallWait; read only on the caller's side.
  int32_t wait_ticks = 0;
  // Set by call() and echoed by the acknowledgement; not for handlers.
  uint32_t sequence = 0;
  ComponentPayload payload;
};

// Commands and codes of the protocol.
inline constexpr int32_t kComponentPing = 33;  // answered by the framework itself
inline constexpr int32_t kComponentAck = 34;   // the command word of every acknowledgement
inline constexpr unsigned kCallWait = 4;       // call flag: wait up to the message's wait ticks

// component_io modes: get a command, or put an acknowledgement; with
// kIoWait a get waits up to the message's wait ticks.
inline constexpr int kIoGet = 1;
inline constexpr int kIoPut = 2;
inline constexpr int kIoWait = 4;

// The message slot pool: 1024 slots shared by all mailboxes, made by
// msgPool_init when the library starts and dropped by msgPool_term when it
// stops. Mailboxes opened while no pool exists cannot take messages.
inline constexpr size_t kMessageSlots = 1024;
void msgPool_init();
void msgPool_term();
// Free slots of the current pool (0 when there is none).
size_t msgPool_free_count();

class MessagePool;

// A 4-character named mailbox of messages, oldest first. It keeps the pool
// that was current when it was opened; waiting messages give their slots
// back when the mailbox goes.
class MessageBox {
 public:
  // The name is informative only; it is cut or padded with blanks to 4.
  explicit MessageBox(std::string_view name, bool replies = false);
  ~MessageBox();
  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

  std::string name() const { return std::string(name_.data(), name_.size()); }

  // Takes a slot from the pool and queues a copy of the message. -1 (with
  // the internal-failure report) when there is no pool or no free slot.
  // A reply mailbox keeps only acknowledgements of calls that still wait
  // (see expect); others are dropped and the result is 0.
  int put(const ComponentMessage& message);

  // Takes the oldest message. Without no_wait it waits up to ticks + 1 ms
  // (scaled); ticks below 0 or no_wait: no wait. 0 when a message was
  // copied out, -1 otherwise (also when the stop was requested).
  int get(ComponentMessage* out, bool no_wait, int32_t ticks, std::stop_token stop = {});

  // Reply mailboxes: marks a call's sequence as waiting; take_reply then
  // waits like get for the acknowledgement with that sequence and ends the
  // mark, whether it came or not (out may be null to end it at once).
  void expect(uint32_t sequence);
  int take_reply(uint32_t sequence, int32_t ticks, ComponentMessage* out);

  // Gives back every waiting message's slot; waiters of take_reply and get
  // return -1 from now on.
  void close();

  size_t pending() const;

 private:
  std::array<char, 4> name_{};
  const bool replies_;
  std::shared_ptr<MessagePool> pool_;
  mutable std::mutex lock_;
  std::condition_variable_any arrived_;
  int head_ = -1;  // slot indices, linked through the pool's slots
  int tail_ = -1;
  size_t count_ = 0;
  bool closed_ = false;
  std::vector<uint32_t> expected_;

  int take_locked(uint32_t sequence, bool any, ComponentMessage* out);
};

// Names of a component's two mailboxes (the creation record); an empty
// name gets the default "CMD0" or "RSP0", which is written back.
struct MailboxNames {
  std::string command;
  std::string response;
  intptr_t spare = 0;  // copied into the pair, not used by the framework
};

// What a kind of component defines once: its command handler, run on the
// component's thread with the component's owner record. Its result answers
// the command. Without a handler only kComponentPing is answered.
struct ComponentDescriptor {
  int (*command)(void* owner, ComponentMessage& message) = nullptr;
};

class ComponentHandle {
 public:
  // component_create: a component without mailboxes yet.
  ComponentHandle(int32_t id, const ComponentDescriptor& descriptor);
  // component_destroy: closes the mailboxes first.
  ~ComponentHandle();
  ComponentHandle(const ComponentHandle&) = delete;
  ComponentHandle& operator=(const ComponentHandle&) = delete;

  // component_openMailboxes: 0, or -1 when they cannot be made (or are
  // already open).
  int open_mailboxes(MailboxNames& names);
  // component_closeMailboxes: waiting messages give their slots back; a
  // call waiting meanwhile returns -1.
  void close_mailboxes();
  // The names of the open mailboxes, or empty texts.
  std::string command_mailbox_name() const;
  std::string response_mailbox_name() const;

  // component_attach: the record handed to the handler.
  void attach(void* owner);

  // A function that call() runs after it has put a command into the command
  // mailbox, so that a component whose thread sleeps between its turns can
  // be woken to answer at once. Null switches it off.
  void set_command_notify(void (*notify)(void* context), void* context);

  // component_io, on the component's side: kIoGet takes the next command
  // (waiting up to message.wait_ticks with kIoWait, otherwise not at all);
  // kIoPut sends `message` as the acknowledgement (keep its sequence).
  // 0, or -1.
  int io(int mode, ComponentMessage& message);

  // component_call, on the caller's side: sends command, argument and
  // payload, and waits for the acknowledgement of this call: up to
  // message.wait_ticks + 1 ms with kCallWait in the flags, about 1 ms
  // otherwise (scaled). On an answer the message receives its command,
  // argument, value and payload and the value is returned; otherwise the
  // message is left as it was and the result is -1.
  int call(unsigned flags, ComponentMessage& message);

  // component_dispatch, on the component's thread: carries out at most one
  // pending command. 0 when a command was handled (also when the component
  // has no mailboxes), -1 when none was pending, when the kind has no
  // handler (the command is not answered) or when the answer could not be
  // sent.
  int dispatch();

  int32_t id() const { return id_; }

 private:
  struct Pair;
  std::shared_ptr<Pair> pair() const;

  int32_t id_;
  const ComponentDescriptor descriptor_;
  void* owner_ = nullptr;
  mutable std::mutex lock_;
  std::shared_ptr<Pair> pair_;
  void (*notify_)(void*) = nullptr;  // guarded by lock_
  void* notify_context_ = nullptr;
};

// The usual opening in one step: create, open the mailboxes with the given
// names, attach the owner. Null when the mailboxes cannot be made.
std::unique_ptr<ComponentHandle> component_open(const ComponentDescriptor& descriptor, void* owner,
                                                MailboxNames names = {});

}  // namespace sol
