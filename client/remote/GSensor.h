// The vehicle page's G-sensor, without windows: how its values show and
// step, and the reads of its refresh.
//
// Values: the record holds 1/1024 g; the page shows g rounded to two
// decimals (the "%.2f" text read back), and sends a threshold in g as whole
// 1/1024 g units, the fraction dropped (GSensorFromG, ConfigRecords.h).
// Texts use a point as the decimal sign whatever the locale.
//
// Refresh reads (GSensorReader): the page's refresh timer asks for one
// read of the recorder's G-sensor record at a time; the read runs on a
// thread of the reader's own, so a recorder that answers late or not at all
// never holds up the user-interface thread, and the record read is handed
// to that thread through the poster. A failed read hands on nothing (the
// refresh stays silent). Results of reads begun before a Drop, or handed on
// once the reader is gone, are not shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "client/remote/ConfigRecords.h"

class UiThreadPoster;

// A value of the record in g as the page shows it: rounded to two decimals.
double GSensorShownG(int32_t value);
// A value in g rounded to two decimals.
double RoundToHundredths(double g);
// "%.2f" of a value in g (the readings).
std::string GSensorText(double g);
// A threshold as its edit shows it: up to 15 significant digits, without
// trailing zeros ("0.5", "0.255").
std::string GSensorThresholdText(double g);
// The number at the start of a threshold edit's text (leading blanks
// skipped), 0 when it starts with none, as the page takes a typed value.
double GSensorTextValue(std::string_view text);

// One step of a threshold's up-down control: down lowers it by 0.01 g and a
// negative result becomes 0; up raises it by 0.01 g, without a limit; a
// result within 0.001 of 0 is exactly 0.
double StepGSensorThreshold(double g, bool up);

class GSensorReader {
 public:
  // Called on the user-interface thread with each record read.
  using Done = std::function<void(const GSensorCfg& record)>;

  GSensorReader(UiThreadPoster& poster, Done done);
  // Waits for a read that still runs (the device library bounds it).
  ~GSensorReader();
  GSensorReader(const GSensorReader&) = delete;
  GSensorReader& operator=(const GSensorReader&) = delete;

  // User-interface thread. Reads the G-sensor record of the login on the
  // reader's thread; false (nothing asked) while a read runs.
  bool Read(int32_t login);
  // User-interface thread. Reads begun before hand on nothing.
  void Drop();
  // A read asked for or running.
  bool Busy() const;

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;  // made by the first read
};
