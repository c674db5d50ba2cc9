/*
 * Records system commands and prepare requests, answers them as a test has set, and passes
 * file-server stops and starts to a hook. on_system_command queues such a call under the core's
 * lock and wakes run_hooks, which has a thread of its own. That thread takes the calls in order
 * and releases the lock while the hook runs, so the handlers can go on meanwhile.
 */
#include "testbed/sim/FilesArea.h"

#include <algorithm>
#include <cstring>

namespace soltest::sim {
namespace {

constexpr size_t kTextAt = 6;
constexpr size_t kTextMax = 256;
constexpr size_t kTimesAt = 262;

// The zero-terminated text of a field (bytes beyond the packet read as 0).
std::string field_text(const Bytes& bytes, size_t at, size_t max) {
  std::string text;
  for (size_t i = at; i < at + max && i < bytes.size() && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
  return text;
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

FilesArea::FilesArea(SimCore& core) : core_(core) {
  core_.handle(kSimSystemCommand,
               [this](const Session& session, const Bytes& bytes) { on_system_command(session, bytes); });
  core_.handle(kSimPrepareFile, [this](const Session& session, const Bytes& bytes) { on_prepare(session, bytes); });
  core_.add_thread([this] { run_hooks(); });
}

// Calls still queued go to the new hook, since run_hooks reads it only when it takes a call.
void FilesArea::set_file_server_hook(std::function<void(bool start)> hook) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  hook_ = std::move(hook);
}

void FilesArea::set_prepare_answer(std::optional<uint8_t> status) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  prepare_status_ = status;
}

std::vector<std::string> FilesArea::system_commands() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return commands_;
}

std::vector<PrepareRequest> FilesArea::prepare_requests() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return prepares_;
}

// Takes no lock itself: the mutex is not recursive, and locking it again would hang the caller.
// Hook calls still queued stay.
void FilesArea::clear_locked() {
  commands_.clear();
  prepares_.clear();
}

void FilesArea::on_system_command(const Session& session, const Bytes& bytes) {
  const std::string text = field_text(bytes, kTextAt, kTextMax);
  const CommandReply reply = core_.reply_for(kSimSystemCommand);
  const bool done = reply.mode == ReplyMode::kAnswer;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    commands_.push_back(text);
    // A refused or silenced command is recorded above but does not reach the hook.
    if (done && ends_with(text, "samba.sh stop")) hook_calls_.push_back(false);
    if (done && ends_with(text, "samba.sh start")) hook_calls_.push_back(true);
  }
  core_.changed().notify_all();
  core_.note("system command \"" + text + "\"" + (done ? "" : " not done"));
  if (reply.mode == ReplyMode::kSilent) return;
  Bytes answer = packet(kSimSystemCommand | kSimAnswerFlag, kTimesAt + 1);
  put_text(answer, kTextAt, text, kTextMax);
  answer[kTimesAt] = done ? 0 : 1;
  core_.answer(session, std::move(answer), reply);
}

void FilesArea::on_prepare(const Session& session, const Bytes& bytes) {
  PrepareRequest request;
  request.name = field_text(bytes, kTextAt, kTextMax);
  for (size_t i = 0; i < request.times.size(); ++i) {
    request.times[i] = kTimesAt + i < bytes.size() ? bytes[kTimesAt + i] : 0;
  }
  std::optional<uint8_t> status;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    prepares_.push_back(request);
    status = prepare_status_;
  }
  core_.note("prepare \"" + request.name + "\"");
  // With no status set the request stays unanswered, though it was recorded.
  if (!status) return;
  Bytes answer = packet(kSimPrepareFile | kSimAnswerFlag, kHeader + 1);
  answer[6] = *status;
  core_.answer(session, std::move(answer));
}

void FilesArea::run_hooks() {
  std::unique_lock<std::mutex> held(core_.mutex());
  for (;;) {
    core_.changed().wait(held, [this] { return core_.state().stopping || !hook_calls_.empty(); });
    // Stopping wins over queued calls, which are then dropped.
    if (core_.state().stopping) return;
    const bool start = hook_calls_.front();
    hook_calls_.pop_front();
    // A copy, because set_file_server_hook may replace the member while the lock is released.
    const std::function<void(bool)> hook = hook_;
    if (!hook) continue;
    held.unlock();
    hook(start);
    held.lock();
  }
}

}  // namespace soltest::sim
