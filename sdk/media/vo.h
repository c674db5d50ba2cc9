// Video output: picture surfaces, scaling, the output of one window, mosaic
// zones and snapshot files.
//
// A decoding stage converts each decoded picture into the PictureSurface of
// a picture buffer (vo_convert); the display hands the surface to the
// VideoOutput of its window (vo_present), which scales the part chosen by
// the scale mode to the size of the window's video target (VideoTarget.h)
// as packed BGRA (PictureScaler) and presents it, once: the target keeps
// its copy and repaints from it. A mirror output (the flip window) shows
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

// The picture of one picture buffer, YUV 4:2:0: either a reference to a
// decoded FFmpeg frame (hold: no copy; decoders never write a picture they
// gave out) or memory of its own laid out for the size of the picture it
// holds, kept when a picture of the same or a smaller size follows, so
// steady playback allocates nothing.
class PictureSurface {
 public:
  PictureSurface() = default;
  ~PictureSurface();
  PictureSurface(const PictureSurface&) = delete;
  PictureSurface& operator=(const PictureSurface&) = delete;

  // Lays the surface's own memory out for a width x height picture
  // (contents undefined), letting go of a held frame. False when the size
  // is not usable or memory cannot be had; the surface is then empty.
  bool reshape(int32_t width, int32_t height);
  // Holds a new reference to a decoded YUV 4:2:0 frame (letting go of the
  // one held before). False (the surface empty) when the frame is not
  // usable or the reference cannot be made.
  bool hold(const AVFrame* frame);
  bool holds_frame() const { return holding_; }
  // Lets go of a held frame, so that its decoder may use the memory again
  // (the surface is then empty); a picture in the surface's own memory
  // stays.
  void release_frame();
  // Makes a held picture the surface's own (a copy), so that it may be
  // changed. False when memory cannot be had (the surface is then empty).
  bool make_own();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool empty() const { return width_ <= 0; }
  // The planes to write: the surface's own (a held picture is copied
  // first); null when that copy cannot be made.
  uint8_t* plane(int i) { return make_own() ? memory_ + offset_[i] : nullptr; }
  const uint8_t* plane(int i) const;
  int32_t linesize(int i) const { return linesize_[i]; }
  YuvPicture picture() const;

  // Largest side accepted.
  static constexpr int32_t kMaxSide = 8192;

 private:
  void let_go();

  uint8_t* memory_ = nullptr;
  size_t capacity_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t offset_[3] = {};
  int32_t linesize_[3] = {};
  AVFrame* frame_ = nullptr;  // the reference held (made at the first hold, then kept)
  bool holding_ = false;      // the picture is frame_'s, not memory_'s
  friend int vo_convertFrame(const AVFrame* frame, PictureSurface& surface);
  SwsContext* converter_ = nullptr;  // from pixel formats other than YUV 4:2:0, kept between pictures
};

// Copies a decoded picture into the surface, reshaping it to the picture's
// size. 0, or -1 when the picture is unusable or memory cannot be had.
int vo_convert(const YuvPicture& picture, PictureSurface& surface);
// The same for an FFmpeg frame of any pixel format: YUV 4:2:0 is held by
// reference (no copy), other formats are converted into the surface's own
// memory.
int vo_convertFrame(const AVFrame* frame, PictureSurface& surface);

// ---- Scaling -------------------------------------------------------------

// Turns a YUV 4:2:0 picture (or a part of one) into packed BGRA pixels of a
// given size, the cheapest way that looks the same at the sizes of panes:
//   - an axis at least twice as long as the target's and a multiple of 4
//     samples is first halved by averaging neighbouring samples (a box
//     filter on the YUV planes), as long as that holds: 1920 x 1080 to
//     960 x 540 or 480 x 270 and 704 x 576 to 352 x 288 need nothing else;
//   - a size still different from the target's is resized by libswscale on
//     the YUV planes (bilinear when shrinking both ways, bicubic otherwise);
//   - the colours are converted once, by libswscale's unscaled YUV-to-BGRA
//     conversion (no scaling where the sizes match).
// Contexts and intermediate planes are kept between pictures, so steady
// playback allocates nothing. One thread at a time.
class PictureScaler {
 public:
  PictureScaler() = default;
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Writes width x height pixels (bytes B, G, R, 255) at `pixels`, `stride`
  // bytes per row (at least width * 4). False when the picture or the size
  // is not usable, or libswscale fails. Rows are written in place when the
  // stride is a multiple of kRowAlign pixels and holds the width rounded up
  // to it (the pixels between the width and the stride are then
  // overwritten); other rows go through a buffer of the scaler's own.
  bool scale(const YuvPicture& picture, uint8_t* pixels, int32_t stride, int32_t width, int32_t height);
  static constexpr int32_t kRowAlign = 16;

 private:
  SwsContext* resizer_ = nullptr;    // YUV to YUV of the target's size
  SwsContext* converter_ = nullptr;  // YUV to BGRA, same size
  PictureSurface halves_[2];         // halved planes, used in turn
  PictureSurface resized_;
  std::vector<uint8_t> rows_;  // BGRA rows for strides that cannot be written in place
};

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
  ~VideoOutput() = default;
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  SolWindowHandle window() const { return window_; }
  bool mirror() const { return mirror_; }

 private:
  friend int vo_present(VideoOutput&, const PictureSurface&, int32_t);
  friend int vo_presentAgain(VideoOutput&, const PictureSurface&, int32_t);
  int present(const PictureSurface& surface, int32_t scaleMode, bool again);
  bool ensure_canvas(int32_t width, int32_t height);

  const SolWindowHandle window_;
  const bool mirror_;
  PictureScaler scaler_;
  std::vector<uint32_t> canvas_;  // the picture being presented, BGRA, canvas_pitch_ pixels a row
  int32_t canvas_pitch_ = 0;
  bool no_target_noted_ = false;
  // The target's size at the last present (0 x 0: it had nothing to draw into).
  int32_t presented_width_ = 0;
  int32_t presented_height_ = 0;
};

// An output for the window (which need not have a target yet: pictures for
// a window without a target are dropped). Null when memory cannot be had.
std::unique_ptr<VideoOutput> vo_open(SolWindowHandle window, bool mirror = false);

// Scales the surface's picture to the window's target in the scale mode
// (mirror outputs: whole and mirrored) and presents it. 0 when presented or
// when the target has nothing to draw into; -1 for an empty surface, no
// target or a scaling failure. Each picture is presented once: the target
// keeps what it was given and repaints exposed parts from its copy.
int vo_present(VideoOutput& output, const PictureSurface& surface, int32_t scaleMode);
// Presents the surface again (the picture presented last) when the target's
// size differs from the size it had at the last present: it was resized,
// or shown again after it had nothing to draw into. 0 also when nothing
// needed presenting; -1 as vo_present.
int vo_presentAgain(VideoOutput& output, const PictureSurface& surface, int32_t scaleMode);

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
