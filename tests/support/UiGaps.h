// How well the user-interface thread answers while a slow operation is in
// flight: a timer on that thread every 20 ms, and the longest gap between
// two firings that both found the operation in flight. Made, read and
// ended on the user-interface thread.
#pragma once

#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <utility>

namespace testsupport {

class UiGaps : public wxTimer {
 public:
  static constexpr int kPeriodMs = 20;

  explicit UiGaps(std::function<bool()> in_flight) : in_flight_(std::move(in_flight)) { Start(kPeriodMs); }
  ~UiGaps() override { Stop(); }

  std::chrono::milliseconds Longest() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
  }
  // Firings that found the operation in flight, and the time from the
  // first to the last of them.
  int Ticks() const { return ticks_; }
  std::chrono::milliseconds InFlight() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(last_ - first_);
  }

  void Notify() override {
    const auto now = std::chrono::steady_clock::now();
    const bool in = in_flight_();
    if (in) {
      if (ticks_ == 0) first_ = now;
      if (was_in_ && now - last_ > longest_) longest_ = now - last_;
      last_ = now;
      ++ticks_;
    }
    was_in_ = in;
  }

 private:
  std::function<bool()> in_flight_;
  bool was_in_ = false;
  std::chrono::steady_clock::time_point first_, last_;
  std::chrono::steady_clock::duration longest_{};
  int ticks_ = 0;
};

}  // namespace testsupport
