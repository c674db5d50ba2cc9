/*
 * Converts G-sensor values between numbers and text, and reads the recorder's G-sensor record off
 * the user-interface thread. A read passes from Read through a single pending slot to a worker
 * thread, which fetches the bytes without holding the lock and posts them back to be decoded for
 * the callback. The worker and the posted tasks share ownership of one state, so a task that runs
 * after the reader is destroyed still finds valid memory and stops at the closed flag.
 */
#include "client/remote/GSensor.h"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "client/remote/ConfigExchange.h"
#include "ui/core/UiThread.h"

std::string GSensorText(double g) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, g, std::chars_format::fixed, 2);
  if (error != std::errc()) return "0.00";
  return std::string(text, end);
}

std::string GSensorThresholdText(double g) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, g, std::chars_format::general, 15);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

double GSensorTextValue(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // from_chars takes a minus sign but no plus, so a typed "+0.5" needs it removed.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // from_chars also accepts "inf" and "nan", which must not become a threshold.
  if (error != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

double RoundToHundredths(double g) { return GSensorTextValue(GSensorText(g)); }

double GSensorShownG(int32_t value) { return RoundToHundredths(GSensorToG(value)); }

double StepGSensorThreshold(double g, bool up) {
  double stepped = up ? g + 0.01 : g - 0.01;
  // Repeated steps of 0.01 leave rounding residue near 0, which would otherwise show as a tiny
  // number.
  if (std::fabs(stepped) < 0.001) stepped = 0;
  if (!up && stepped < 0) stepped = 0;
  return stepped;
}

struct GSensorReader::State {
  State(UiThreadPoster& p, Done d) : poster(p), done(std::move(d)) {}

  UiThreadPoster& poster;
  const Done done;
  std::mutex lock;
  std::condition_variable wake;
  // Guarded by lock.
  bool closed = false;
  std::optional<int32_t> asked;  // the login of a read asked for
  bool running = false;          // a read is on its way
  uint64_t generation = 0;       // Drop's count
};

GSensorReader::GSensorReader(UiThreadPoster& poster, Done done)
    : state_(std::make_shared<State>(poster, std::move(done))) {}

GSensorReader::~GSensorReader() {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->closed = true;
  }
  state_->wake.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool GSensorReader::Read(int32_t login) {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->closed || state_->asked || state_->running) return false;
    state_->asked = login;
  }
  state_->wake.notify_all();
  // The request is already stored, so a worker started here finds it without needing the
  // notification.
  if (!thread_.joinable()) thread_ = std::thread([state = state_] { Run(state); });
  return true;
}

void GSensorReader::Drop() {
  std::lock_guard<std::mutex> guard(state_->lock);
  ++state_->generation;
}

bool GSensorReader::Busy() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->asked.has_value() || state_->running;
}

void GSensorReader::Run(const std::shared_ptr<State>& state) {
  std::unique_lock<std::mutex> held(state->lock);
  for (;;) {
    state->wake.wait(held, [&] { return state->closed || state->asked.has_value(); });
    if (state->closed) return;
    const int32_t login = *state->asked;
    const uint64_t generation = state->generation;
    state->asked.reset();
    state->running = true;
    held.unlock();
    GSensorCfg::Bytes bytes{};
    const bool read = GetConfigBytes(login, GSensorCfg::kGetCode, 0, bytes.data(), bytes.size(), ReadInto::kCleared);
    held.lock();
    state->running = false;
    // The lock stays held on this path, as the next wait requires.
    if (!read || state->closed || generation != state->generation) continue;
    // The posted task takes the same lock, so it is released before Post.
    held.unlock();
    state->poster.Post([state, generation, bytes] {
      {
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->closed || generation != state->generation) return;
      }
      // Called without the lock, so the callback may itself call Read or Drop.
      state->done(GSensorCfg::Decode(bytes));
    });
    held.lock();
  }
}
