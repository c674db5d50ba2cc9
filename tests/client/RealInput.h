// Input as a person gives it, through the X server's test extension
// (XTest): the pointer moves and its buttons press and release, keys are
// typed; the events reach the windows through the server and the toolkit
// like any other input. Coordinates are screen coordinates. Each call
// flushes its events to the server; the test then runs the event loop
// (PumpUntil) until the windows show the effect.
#pragma once

#include <string>

class wxWindow;

class RealInput {
 public:
  RealInput();
  ~RealInput();
  RealInput(const RealInput&) = delete;
  RealInput& operator=(const RealInput&) = delete;

  // False without a display or without the XTest extension.
  bool ok() const { return display_ != nullptr; }

  void MoveTo(int x, int y);
  void Click(int x, int y);
  void DoubleClick(int x, int y);
  // Clicks the middle of a window.
  void ClickWindow(const wxWindow* window);
  // Types characters of a US keyboard without shift (letters, digits).
  void Type(const std::string& text);

 private:
  void Button(bool down);
  void* display_ = nullptr;
};
