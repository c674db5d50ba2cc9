#include "testbed/Patience.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace soltest {
namespace {

// However loaded the machine, a bound stretches at most this many times:
// a wait that expects nothing (a quiet period) ends, and a program that
// hangs is told within a few minutes.
constexpr int kMostStretch = 20;

// "some avg10=… avg60=… avg300=… total=<µs>"; false without CPU pressure.
bool CpuPressureTotal(std::chrono::microseconds* total) {
  FILE* file = std::fopen("/proc/pressure/cpu", "r");
  if (file == nullptr) return false;
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read || std::strncmp(line, "some ", 5) != 0) return false;
  const char* at = std::strstr(line, "total=");
  if (at == nullptr) return false;
  *total = std::chrono::microseconds(std::strtoll(at + 6, nullptr, 10));
  return true;
}

// The steal time of all processors (USER_HZ ticks), spread over them.
std::chrono::nanoseconds StealTime() {
  FILE* file = std::fopen("/proc/stat", "r");
  if (file == nullptr) return {};
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  const int fields = std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle,
                                 &iowait, &irq, &softirq, &steal);
  std::fclose(file);
  if (fields != 8) return {};
  const long hz = sysconf(_SC_CLK_TCK);
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (hz <= 0 || cpus <= 0) return {};
  return std::chrono::nanoseconds(static_cast<long long>(steal * 1000000000ULL / static_cast<unsigned long long>(hz) /
                                                         static_cast<unsigned long long>(cpus)));
}

// Without CPU pressure: the share of the time since the last look that the
// load average above the processors stands for, summed.
std::chrono::nanoseconds LoadEstimate() {
  static std::mutex lock;
  static std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  static std::chrono::nanoseconds sum{};
  std::lock_guard<std::mutex> guard(lock);
  const auto now = std::chrono::steady_clock::now();
  double load = 0;
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (getloadavg(&load, 1) == 1 && cpus > 0 && load > static_cast<double>(cpus)) {
    const double held = 1.0 - static_cast<double>(cpus) / load;
    sum += std::chrono::duration_cast<std::chrono::nanoseconds>((now - last) * held);
  }
  last = now;
  return sum;
}

}  // namespace

std::chrono::nanoseconds StalledTime() {
  std::chrono::microseconds pressure{};
  const std::chrono::nanoseconds stalled = CpuPressureTotal(&pressure) ? pressure : LoadEstimate();
  return stalled + StealTime();
}

PatientDeadline::PatientDeadline(std::chrono::nanoseconds budget)
    : start_(Clock::now()), budget_(budget), stalled_at_start_(StalledTime()) {}

std::chrono::nanoseconds PatientDeadline::Left() {
  const std::chrono::nanoseconds wall = Clock::now() - start_;
  if (wall < budget_) return budget_ - wall;
  const std::chrono::nanoseconds stalled = std::max(StalledTime() - stalled_at_start_, std::chrono::nanoseconds{});
  const std::chrono::nanoseconds counted = std::max(wall - stalled, wall / kMostStretch);
  return counted < budget_ ? budget_ - counted : std::chrono::nanoseconds::zero();
}

bool PatientDeadline::Passed() { return Left() <= std::chrono::nanoseconds::zero(); }

}  // namespace soltest
