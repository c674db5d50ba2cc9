// CJPegDec: motion JPEG into a window. The splitter (MjpegDecoder.h) cuts the
// bytes fed by InputData into frames; a decode thread of its own decodes
// each complete frame and hands the picture to the user-interface thread,
// which paints it stretched over the window's whole client area. Nothing in
// the client feeds one: live video and playback are the device library's.
//
// The window must outlive the decoder's start: Stop (or the destructor)
// before the window goes. Pictures already on their way to the window die
// with the window's pending events.
#pragma once

#include <wx/window.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "client/unreached/MjpegDecoder.h"

class CJPegDec {
 public:
  CJPegDec();
  virtual ~CJPegDec();
  CJPegDec(const CJPegDec&) = delete;
  CJPegDec& operator=(const CJPegDec&) = delete;

  // Stores the window and starts the decode thread (once).
  virtual bool Start(wxWindow* window);
  // Ends the decode thread (a stop request, then the join).
  virtual void Stop();
  // Feeds stream bytes once a window is set; the skipping flag (1 while no
  // frame is being collected), 1 without a window.
  virtual int InputData(const uint8_t* data, size_t size);
  virtual void Idle() {}
  // Erases and repaints the whole window.
  virtual void Repaint();

  // Writes the compressed frame at the read index to the file: 1 when that
  // slot is empty or the file was written, 0 when it cannot be written.
  int SaveFrame(const std::string& path);
  // Frames decoded so far, and pictures the window took.
  uint64_t DecodedFrames() const { return decoded_; }
  uint64_t PicturesShown() const;
  // The size of the last picture (352 x 288 before the first).
  int PictureWidth() const { return width_; }
  int PictureHeight() const { return height_; }

  struct Screen;

 private:
  void DecodeLoop();

  MjpegSplitter splitter_;
  wxWindow* window_ = nullptr;
  std::shared_ptr<Screen> screen_;
  std::thread thread_;
  std::atomic<uint64_t> decoded_{0};
  std::atomic<int> width_{352};
  std::atomic<int> height_{288};
};
