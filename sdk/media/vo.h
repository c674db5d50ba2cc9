// Video output: picture surfaces, the output of one window, mosaic zones
// and snapshot files.
//
// A decoding stage converts each decoded picture into the PictureSurface of
// a picture buffer (vo_convert); the display hands the surface to the
// VideoOutput of its window (vo_present), which scales the part chosen by
// the scale mode to the size of the window's video target (VideoTarget.h)
// as packed BGRA and presents it. A mirror output (the flip window) shows
// every picture whole and mirrored left to right. Nothing here touches a
// window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "solbrin/VideoTarget.h"

struct AVFrame;
struct SwsContext;

namespace sol {

// A decoded picture in planar YUV 4:2:0: planes Y, U, V with their line
// sizes; the chroma planes have (width + 1) / 2 x (height + 1) / 2 samples.
struct YuvPicture {
  const uint8_t* plane[3] = {};
  int32_t linesize[3] = {};
  int32_t width = 0;
  int32_t height = 0;
};

// The memory of one picture buffer: a YUV 4:2:0 picture laid out for the
// size of the picture it holds. Its memory is kept when a picture of the
// same or a smaller size follows, so steady playback allocates nothing.
class PictureSurface {
 public:
  PictureSurface() = default;
  ~PictureSurface();
  PictureSurface(const PictureSurface&) = delete;
  PictureSurface& operator=(const PictureSurface&) = delete;

  // Lays the surface out for a width x height picture (contents undefined).
  // False when the size is not usable or memory cannot be had; the surface
  // is then empty.
  bool reshape(int32_t width, int32_t height);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool empty() const { return width_ <= 0; }
  uint8_t* plane(int i) { return memory_ + offset_[i]; }
  const uint8_t* plane(int i) const { return memory_ + offset_[i]; }
  int32_t linesize(int i) const { return linesize_[i]; }
  YuvPicture picture() const;

  // Largest side accepted.
  static constexpr int32_t kMaxSide = 8192;

 private:
  uint8_t* memory_ = nullptr;
  size_t capacity_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t offset_[3] = {};
  int32_t linesize_[3] = {};
  friend int vo_convertFrame(const AVFrame* frame, PictureSurface& surface);
  SwsContext* converter_ = nullptr;  // from pixel formats other than YUV 4:2:0, kept between pictures
};

// Copies a decoded picture into the surface, reshaping it to the picture's
// size. 0, or -1 when the picture is unusable or memory cannot be had.
int vo_convert(const YuvPicture& picture, PictureSurface& surface);
// The same for an FFmpeg frame of any pixel format (YUV 4:2:0 is copied,
// other formats are converted).
int vo_convertFrame(const AVFrame* frame, PictureSurface& surface);

// ---- Scale modes ---------------------------------------------------------

// left <= x < right, top <= y < bottom.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

// The part of a width x height picture that a scale mode shows: 1 to 4 the
// quarters (top-left, top-right, bottom-left, bottom-right), 5 the whole
// picture, 6 the left half, 7 the right half, any other the whole picture.
PixelRect vo_sourceRect(int32_t mode, int32_t width, int32_t height);
// Where it goes in a target of that size: mode 5 the middle half of the
// height (from height / 4 to height * 3 / 4) at full width, otherwise all.
PixelRect vo_destRect(int32_t mode, int32_t width, int32_t height);

// ---- Output of one window ------------------------------------------------

class VideoOutput {
 public:
  VideoOutput(SolWindowHandle window, bool mirror) : window_(window), mirror_(mirror) {}
  ~VideoOutput();
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  SolWindowHandle window() const { return window_; }
  bool mirror() const { return mirror_; }

 private:
  friend int vo_present(VideoOutput&, const PictureSurface&, int32_t);
  friend int vo_redraw(VideoOutput&);
  bool ensure_canvas(int32_t width, int32_t height);

  const SolWindowHandle window_;
  const bool mirror_;
  SwsContext* scaler_ = nullptr;
  std::vector<uint32_t> canvas_;  // the last finished picture, BGRA
  int32_t canvas_width_ = 0;
  int32_t canvas_height_ = 0;
  bool shown_ = false;       // the canvas holds a finished picture
  bool no_target_noted_ = false;
};

// An output for the window (which need not have a target yet: pictures for
// a window without a target are dropped). Null when memory cannot be had.
std::unique_ptr<VideoOutput> vo_open(SolWindowHandle window, bool mirror = false);

// Scales the surface's picture to the window's target in the scale mode
// (mirror outputs: whole and mirrored) and presents it. 0 when presented or
// when the target has nothing to draw into; -1 for an empty surface, no
// target or a scaling failure.
int vo_present(VideoOutput& output, const PictureSurface& surface, int32_t scaleMode);
// Presents the last finished picture again (it is the output's own copy,
// so it never reads a picture buffer that the decoder may be rewriting).
// 0, or -1 when there is none or no target.
int vo_redraw(VideoOutput& output);

// ---- Mosaic --------------------------------------------------------------

// A zone to hide, in picture pixels (corners in any order).
struct MaskZone {
  uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
inline constexpr size_t kMaskZoneCount = 4;
using MaskZones = std::array<MaskZone, kMaskZoneCount>;
// The overlay rectangle data of the drawing calls: 32 bytes, four zones of
// four little-endian u16 (x1, y1, x2, y2).
MaskZones decode_mask_zones(const uint8_t* bytes32);

// Hides one zone of the surface's Y plane in cells of 15 x 15 pixels (see
// vo.cpp); a zone that does not fit the picture is left alone. 0, or -1 for
// an empty surface.
int vo_mosaic(PictureSurface& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int vo_mosaicZones(PictureSurface& surface, const MaskZones& zones);

// ---- Snapshots -----------------------------------------------------------

// The picture as packed 24-bit B, G, R rows of `stride` bytes.
bool vo_toBgr24(const YuvPicture& picture, std::vector<uint8_t>* pixels, int32_t* stride);
// A complete 24-bit BMP file of the picture.
bool vo_encodeBmp(const YuvPicture& picture, std::vector<uint8_t>* file);
// Write the picture as a 24-bit BMP or as a JPEG of quality 80. The file is
// written under a temporary name beside the path and moved onto it when
// complete, so a failure leaves the path as it was. False on failure.
bool vo_snapBmp(const YuvPicture& picture, const char* path);
bool vo_snapJpeg(const YuvPicture& picture, const char* path);
inline constexpr int kJpegQuality = 80;

// ---- Flip window and the engine-wide start -------------------------------

// The flip window: the next display opened on this window gets a mirror
// output, once (the window is then forgotten). 0 clears it.
void vo_setFlipWindow(SolWindowHandle window);
// True (and the flip window cleared) when the window is the flip window.
bool vo_takeFlipWindow(SolWindowHandle window);

// The "video output" layer of NET_DVR_Init / NET_DVR_Cleanup: routes
// FFmpeg's log to the debug log (silent by default).
bool vo_init();
void vo_term();

}  // namespace sol
