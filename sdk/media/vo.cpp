/*
 * Carries a decoded picture from the decoder's frame to a window or a snapshot file. A frame first
 * fills a PictureSurface, which either keeps a reference to a planar 4:2:0 frame or owns a
 * converted copy, and the mosaic may then overwrite parts of its luma. Drawing cuts out a source
 * area, scales it into a 32-bit canvas and hands that to the window's registered target, while
 * snapshots go through packed BGR to BMP or JPEG. Filling a surface again drops what it had
 * before, so pointers taken from it last only until then. The flip window is state shared by the
 * whole process, kept in one atomic.
 */
#include "sdk/media/vo.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <jpeglib.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "platform/DebugLog.h"
#include "sdk/media/VideoTargets.h"
#include "sdk/util/Container.h"
#include "sdk/util/LittleEndian.h"

namespace sol {
namespace {

constexpr int kScalerFlags = SWS_BICUBIC;
constexpr int32_t kPlaneAlign = 32;
constexpr size_t kOverread = 64;  // slack behind the planes for vectorised reads
constexpr int kCell = 15;

// Rounds up by integer division, so the alignment need not be a power of two: 710 with 32 gives
// 741 / 32 = 23, times 32 = 736. The value must not be negative.
int32_t align_up(int32_t value, int32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

bool usable_size(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= PictureSurface::kMaxSide && height <= PictureSurface::kMaxSide;
}

// Chroma widths round up, so a picture 5 pixels wide needs 3 chroma bytes per row. Because a line
// size must reach the row width, pictures stored bottom-up with negative line sizes are refused
// too.
bool usable(const YuvPicture& p) {
  return usable_size(p.width, p.height) && p.plane[0] && p.plane[1] && p.plane[2] && p.linesize[0] >= p.width &&
         p.linesize[1] >= (p.width + 1) / 2 && p.linesize[2] >= (p.width + 1) / 2;
}

// Zero means that no flip is pending, which is why 0 cannot be used as a window here.
std::atomic<SolWindowHandle> g_flip_window{0};

}  // namespace

// ---- Surfaces ------------------------------------------------------------

PictureSurface::~PictureSurface() {
  // av_frame_free also drops the reference of a frame still held, so no let_go is needed first.
  // All three calls accept null, the state of a surface that was never filled.
  av_frame_free(&frame_);
  av_free(memory_);
  sws_freeContext(converter_);
}

void PictureSurface::let_go() {
  if (holding_) av_frame_unref(frame_);
  holding_ = false;
}

// Lays out three planes in one block that only grows; a smaller picture reuses it. Old pixels are
// not carried over to the new layout, so the caller must write all planes afterwards. On failure
// the size becomes 0 x 0, which makes the surface empty while memory_ and capacity_ still match.
bool PictureSurface::reshape(int32_t width, int32_t height) {
  let_go();
  if (!usable_size(width, height)) {
    width_ = height_ = 0;
    return false;
  }
  const int32_t chroma_w = (width + 1) / 2;
  const int32_t chroma_h = (height + 1) / 2;
  const int32_t luma_ls = align_up(width, kPlaneAlign);
  const int32_t chroma_ls = align_up(chroma_w, kPlaneAlign);
  const size_t luma = static_cast<size_t>(luma_ls) * static_cast<size_t>(height);
  const size_t chroma = static_cast<size_t>(chroma_ls) * static_cast<size_t>(chroma_h);
  // For 704 x 576 the line sizes are 704 and 352, so luma takes 405504 bytes, each chroma plane
  // 101376, and the total with the slack is 608320. The planes then start at 0, 405504 and 506880.
  const size_t needed = luma + 2 * chroma + kOverread;
  if (needed > capacity_) {
    auto* memory = static_cast<uint8_t*>(av_malloc(needed));
    if (memory == nullptr) {
      PLAT_INTERNAL_ERROR();
      width_ = height_ = 0;
      return false;
    }
    std::memset(memory + needed - kOverread, 0, kOverread);
    // The old block is freed only once the new one exists, so a failed allocation leaves a block
    // that a later, smaller picture can still use.
    av_free(memory_);
    memory_ = memory;
    capacity_ = needed;
  }
  width_ = width;
  height_ = height;
  linesize_[0] = luma_ls;
  linesize_[1] = linesize_[2] = chroma_ls;
  offset_[0] = 0;
  offset_[1] = luma;
  offset_[2] = luma + chroma;
  return true;
}

// Keeps the picture without copying pixels, by taking a new reference to the frame's buffers. The
// size is cleared first and set again only at the end, so any early return leaves the surface
// empty. The line sizes are the frame's own and may differ from those reshape would choose.
bool PictureSurface::hold(const AVFrame* frame) {
  let_go();
  width_ = height_ = 0;
  if (frame == nullptr || !usable_size(frame->width, frame->height) ||
      (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)) {
    return false;
  }
  YuvPicture p;
  for (int i = 0; i < 3; ++i) {
    p.plane[i] = frame->data[i];
    p.linesize[i] = frame->linesize[i];
  }
  p.width = frame->width;
  p.height = frame->height;
  if (!usable(p)) return false;
  if (frame_ == nullptr) frame_ = av_frame_alloc();
  if (frame_ == nullptr || av_frame_ref(frame_, frame) < 0) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  holding_ = true;
  for (int i = 0; i < 3; ++i) linesize_[i] = frame_->linesize[i];
  width_ = frame->width;
  height_ = frame->height;
  return true;
}

// A surface with its own copy keeps its picture; only one that borrows a frame becomes empty.
void PictureSurface::release_frame() {
  if (!holding_) return;
  let_go();
  width_ = height_ = 0;
}

bool PictureSurface::make_own() {
  if (!holding_) return true;
  const YuvPicture p = picture();
  // The plane pointers in p still refer to frame_, so its reference has to outlive the copy and is
  // dropped just after it. With the flag cleared, the copy's destination is the surface's own
  // memory.
  holding_ = false;  // reshape must not let go of the frame being copied
  const bool copied = vo_convert(p, *this) == 0;
  av_frame_unref(frame_);
  return copied;
}

// linesize_ always describes the same storage as this pointer, since hold and reshape each set it
// together with the picture they install.
const uint8_t* PictureSurface::plane(int i) const { return holding_ ? frame_->data[i] : memory_ + offset_[i]; }

YuvPicture PictureSurface::picture() const {
  YuvPicture p;
  if (empty()) return p;
  for (int i = 0; i < 3; ++i) {
    p.plane[i] = plane(i);
    p.linesize[i] = linesize_[i];
  }
  p.width = width_;
  p.height = height_;
  return p;
}

// The source must not lie in the surface's own block, because reshape may free that block or move
// its planes before the copy starts.
int vo_convert(const YuvPicture& picture, PictureSurface& surface) {
  if (!usable(picture) || !surface.reshape(picture.width, picture.height)) return -1;
  const int32_t chroma_w = (picture.width + 1) / 2;
  const int32_t chroma_h = (picture.height + 1) / 2;
  av_image_copy_plane(surface.plane(0), surface.linesize(0), picture.plane[0], picture.linesize[0], picture.width,
                      picture.height);
  for (int i = 1; i < 3; ++i) {
    av_image_copy_plane(surface.plane(i), surface.linesize(i), picture.plane[i], picture.linesize[i], chroma_w,
                        chroma_h);
  }
  return 0;
}

int vo_convertFrame(const AVFrame* frame, PictureSurface& surface) {
  if (frame == nullptr) return -1;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  // Both formats have the same three-plane layout, so the frame is held as it is. Other formats
  // are converted below at an unchanged size.
  if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) return surface.hold(frame) ? 0 : -1;
  if (!usable_size(frame->width, frame->height) || !surface.reshape(frame->width, frame->height)) return -1;
  // The cached context is reused while size and format stay the same; otherwise swscale frees it
  // and returns a new one or null. The result must therefore replace converter_ at once, even on
  // failure.
  surface.converter_ = sws_getCachedContext(surface.converter_, frame->width, frame->height, format, frame->width,
                                            frame->height, AV_PIX_FMT_YUV420P, kScalerFlags, nullptr, nullptr, nullptr);
  if (surface.converter_ == nullptr) return -1;
  uint8_t* dst[4] = {surface.plane(0), surface.plane(1), surface.plane(2), nullptr};
  int dst_ls[4] = {surface.linesize(0), surface.linesize(1), surface.linesize(2), 0};
  const int rows = sws_scale(surface.converter_, frame->data, frame->linesize, 0, frame->height, dst, dst_ls);
  return rows > 0 ? 0 : -1;
}

// ---- Scale modes -----------------------------------------------------------

PixelRect vo_sourceRect(int32_t mode, int32_t w, int32_t h) {
  // With an odd size the right and lower parts get the extra pixel: a width of 705 splits into 352
  // and 353.
  const int32_t hw = w / 2, hh = h / 2;
  switch (mode) {
    case 1: return {0, 0, hw, hh};
    case 2: return {hw, 0, w, hh};
    case 3: return {0, hh, hw, h};
    case 4: return {hw, hh, w, h};
    case 6: return {0, 0, hw, h};
    case 7: return {hw, 0, w, h};
    default: return {0, 0, w, h};  // 5 and every other mode
  }
}

PixelRect vo_destRect(int32_t mode, int32_t w, int32_t h) {
  if (mode == 5) {
    // Uses the middle half of the height: 1080 rows give top 270 and bottom 810, leaving a band of
    // 270 rows on either side.
    return {0, static_cast<int32_t>(h / 4.0), w, static_cast<int32_t>(h * 3.0 / 4.0)};
  }
  return {0, 0, w, h};
}

// ---- Output ------------------------------------------------------------------

namespace {

constexpr int32_t kCanvasPitchAlign = PictureScaler::kRowAlign;  // rows the scaler writes in place

}  // namespace

bool VideoOutput::ensure_canvas(int32_t width, int32_t height) {
  const int32_t pitch = align_up(width, kCanvasPitchAlign);
  const size_t pixels = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  // The pitch is compared as well as the count, because two shapes can need equally many pixels.
  // When neither changes, the old pixels stay, so present has to repaint the bands itself.
  if (canvas_.size() != pixels || canvas_pitch_ != pitch) {
    try {
      canvas_.assign(pixels, 0xFF000000u);
    } catch (const std::bad_alloc&) {
      PLAT_INTERNAL_ERROR();
      canvas_.clear();
      canvas_pitch_ = 0;
      return false;
    }
  }
  canvas_pitch_ = pitch;
  return true;
}

std::unique_ptr<VideoOutput> vo_open(SolWindowHandle window, bool mirror) {
  std::unique_ptr<VideoOutput> output(new (std::nothrow) VideoOutput(window, mirror));
  if (!output) PLAT_INTERNAL_ERROR();
  return output;
}

int VideoOutput::present(const PictureSurface& surface, int32_t scaleMode, bool again) {
  if (surface.empty()) return -1;
  VideoTargetLease lease = video_target_acquire(window_);
  if (!lease) {
    // Logged once per stretch without a target, since this runs for each picture; finding a target
    // again re-arms the message.
    if (!no_target_noted_) {
      plat::debug_log("video output: no video target is registered for window %#lx\n",
                      static_cast<unsigned long>(window_));
      no_target_noted_ = true;
    }
    return -1;
  }
  no_target_noted_ = false;
  int32_t tw, th;
  const bool drawable = lease.size(&tw, &th);
  // A repeated draw is needed only when the target's size differs from that of the last completed
  // one.
  if (again && tw == presented_width_ && th == presented_height_) return 0;
  // The size is remembered as the target reported it, before clamping to kMaxSide. Otherwise a
  // larger target would never match and each repeat would draw again. Zeroing the presented size
  // here makes a later repeat try again if this draw stops early.
  const int32_t asked_width = tw, asked_height = th;
  presented_width_ = presented_height_ = 0;
  if (!drawable) return 0;
  tw = std::min(tw, PictureSurface::kMaxSide);
  th = std::min(th, PictureSurface::kMaxSide);
  if (!ensure_canvas(tw, th)) return -1;

  const int32_t w = surface.width(), h = surface.height();
  PixelRect src = mirror_ ? PixelRect{0, 0, w, h} : vo_sourceRect(scaleMode, w, h);
  const PixelRect dst = mirror_ ? PixelRect{0, 0, tw, th} : vo_destRect(scaleMode, tw, th);
  if (src.width() <= 0 || src.height() <= 0) src = {0, 0, w, h};  // a picture too small to cut
  // In mode 5 a target one row high gives top 0 and bottom 0, so there is nothing to draw.
  if (dst.height() <= 0) return 0;
  const int32_t pitch = canvas_pitch_;
  // The bands above and below a picture that does not fill the height.
  const auto row = [&](int32_t y) { return canvas_.begin() + static_cast<ptrdiff_t>(y) * pitch; };
  std::fill(row(0), row(dst.top), 0xFF000000u);
  std::fill(row(dst.bottom), row(th), 0xFF000000u);

  YuvPicture part = surface.picture();
  // Moves the plane pointers to the cut's corner instead of copying. For the lower right quarter
  // of 704 x 576, luma starts at row 288, column 352, and chroma at row 144, column 176. The line
  // sizes stay those of the whole picture.
  part.plane[0] += static_cast<ptrdiff_t>(src.top) * part.linesize[0] + src.left;
  for (int i = 1; i < 3; ++i) part.plane[i] += static_cast<ptrdiff_t>(src.top / 2) * part.linesize[i] + src.left / 2;
  part.width = src.width();
  part.height = src.height();
  const int32_t stride = pitch * 4;
  uint8_t* canvas = reinterpret_cast<uint8_t*>(canvas_.data());
  if (!scaler_.scale(part, canvas + static_cast<ptrdiff_t>(dst.top) * stride, stride, dst.width(),
                         dst.height())) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  if (mirror_) {
    // Reverses just the tw visible pixels; including the padding up to the pitch would shift the
    // picture sideways.
    for (int32_t y = 0; y < th; ++y) std::reverse(row(y), row(y) + tw);
  }
  lease.present(canvas, tw, th, stride);
  presented_width_ = asked_width;
  presented_height_ = asked_height;
  return 0;
}

int vo_present(VideoOutput& out, const PictureSurface& surface, int32_t scaleMode) {
  return out.present(surface, scaleMode, false);
}

int vo_presentAgain(VideoOutput& out, const PictureSurface& surface, int32_t scaleMode) {
  return out.present(surface, scaleMode, true);
}

// ---- Mosaic ------------------------------------------------------------------

MaskZones decode_mask_zones(const uint8_t* b) {
  // Reads 8 bytes per zone, four 16-bit values each, so a non-null b must hold kMaskZoneCount * 8
  // bytes. Null gives zones of all zeros, which span no whole cell and change no pixels.
  MaskZones zones{};
  if (b == nullptr) return zones;
  for (size_t i = 0; i < kMaskZoneCount; ++i) {
    const uint8_t* z = b + i * 8;
    zones[i] = {get_u16(z), get_u16(z + 2), get_u16(z + 4), get_u16(z + 6)};
  }
  return zones;
}

// One zone: ordered corners; used only when x1 >= 0, x1 < W, the zone is
// narrower than W, y1 >= 0, y2 < H and the zone is lower than H; its right
// edge is then kept inside the picture. For each row of cells (15 pixel
// rows, starting at y1): in the row's first pixel row each cell's first Y
// byte is copied over the cell's next 14 bytes, then each of the 14 pixel
// rows below receives the x2 - x1 bytes from column x1 of the row above.
// Only Y changes: the zone shows one brightness per cell.
int vo_mosaic(PictureSurface& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (surface.empty()) return -1;
  const int32_t w = surface.width(), h = surface.height();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (!(x1 >= 0 && x1 < w && x2 - x1 + 1 < w && y1 >= 0 && y2 < h && y2 - y1 + 1 < h)) {
    return 0;
  }
  x2 = std::min(x2, w - 1);
  // Only whole cells count: a zone from 100 to 150 has 50 / 15 = 3 columns, and rows are counted
  // the same way.
  const int32_t columns = (x2 - x1) / kCell;
  const int32_t rows = (y2 - y1) / kCell;
  uint8_t* y_plane = surface.plane(0);  // a held picture becomes the surface's own first
  if (y_plane == nullptr) return -1;
  // Must be read after plane(0), since turning a held picture into an own copy can change the line
  // size.
  const ptrdiff_t ls = surface.linesize(0);
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t top = y1 + kCell * r;
    uint8_t* first = y_plane + top * ls + x1;
    for (int32_t c = 0; c < columns; ++c) {
      uint8_t* cell = first + kCell * c;
      std::memset(cell + 1, cell[0], kCell - 1);
    }
    for (int32_t k = 1; k < kCell; ++k) {
      std::memcpy(first + k * ls, first + (k - 1) * ls, static_cast<size_t>(x2 - x1));
    }
  }
  return 0;
}

// Zones are applied in order on the same pixels, so where two overlap the later one works on the
// earlier one's cells.
int vo_mosaicZones(PictureSurface& surface, const MaskZones& zones) {
  if (surface.empty()) return -1;
  for (const MaskZone& z : zones) vo_mosaic(surface, z.x1, z.y1, z.x2, z.y2);
  return 0;
}

// ---- Snapshots -----------------------------------------------------------------

bool vo_toBgr24(const YuvPicture& picture, std::vector<uint8_t>* pixels, int32_t* stride) {
  if (!usable(picture) || pixels == nullptr || stride == nullptr) return false;
  // Rows are padded for the scaler, so callers must step by *stride and not by width * 3: a width
  // of 710 gives 2130 bytes of pixels in a stride of 2144.
  const int32_t ls = align_up(picture.width * 3, kPlaneAlign);
  try {
    pixels->assign(static_cast<size_t>(ls) * static_cast<size_t>(picture.height) + kOverread, 0);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  SwsContext* sws = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, picture.width, picture.height,
                                   AV_PIX_FMT_BGR24, kScalerFlags, nullptr, nullptr, nullptr);
  if (sws == nullptr) {
    plat::debug_log("snapshot: the conversion to BGR cannot be set up\n");
    return false;
  }
  // The scaler reads four plane pointers and line sizes.
  const uint8_t* src[4] = {picture.plane[0], picture.plane[1], picture.plane[2], nullptr};
  const int src_ls[4] = {picture.linesize[0], picture.linesize[1], picture.linesize[2], 0};
  uint8_t* dst[4] = {pixels->data(), nullptr, nullptr, nullptr};
  const int dst_ls[4] = {ls, 0, 0, 0};
  const int rows = sws_scale(sws, src, src_ls, 0, picture.height, dst, dst_ls);
  sws_freeContext(sws);
  *stride = ls;
  return rows == picture.height;
}

namespace {

bool write_file(const char* path, const uint8_t* data, size_t size) {
  plat::OutputFile file;
  if (!file.open(path)) {
    plat::debug_log("snapshot: %s cannot be opened for writing\n", path);
    return false;
  }
  // The commit is reached only after a complete write, and both must succeed for the snapshot to
  // count as written.
  return file.write(data, size) && file.commit();
}

}  // namespace

// The file header (14 bytes) and BITMAPINFOHEADER (40 bytes), then the rows
// from the bottom up, each padded with zeros to a multiple of 4 bytes.
bool vo_encodeBmp(const YuvPicture& picture, std::vector<uint8_t>* file) {
  std::vector<uint8_t> bgr;
  int32_t ls = 0;
  if (file == nullptr || !vo_toBgr24(picture, &bgr, &ls)) return false;
  const uint32_t row = static_cast<uint32_t>(picture.width) * 3;
  // The unsigned wrap leaves the distance to the next multiple of 4: a row of 2130 bytes gets 2
  // more, and a row of 2112 gets none.
  const uint32_t pad = (4 - row) & 3;
  const uint32_t image = static_cast<uint32_t>(picture.height) * (row + pad);
  constexpr uint32_t kHeader = 14 + 40;
  try {
    // Zero filling supplies the row padding and the header fields not set below, among them the
    // compression field, where 0 means uncompressed.
    file->assign(kHeader + image, 0);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  uint8_t* p = file->data();
  p[0] = 'B';
  p[1] = 'M';
  put_u32(p + 2, kHeader + image);
  put_u32(p + 10, kHeader);
  put_u32(p + 14, 40);
  put_u32(p + 18, static_cast<uint32_t>(picture.width));
  put_u32(p + 22, static_cast<uint32_t>(picture.height));
  put_u16(p + 26, 1);   // planes
  put_u16(p + 28, 24);  // bits per pixel
  put_u32(p + 34, image);
  uint8_t* out = p + kHeader;
  for (int32_t y = picture.height - 1; y >= 0; --y) {
    // Rows are copied singly because the source stride is aligned to 32 and the file's rows to 4.
    // Starting with the last row matches the positive height in the header, which marks a
    // bottom-up image.
    std::memcpy(out, bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(ls), row);
    out += row + pad;
  }
  return true;
}

bool vo_snapBmp(const YuvPicture& picture, const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::vector<uint8_t> file;
  if (!vo_encodeBmp(picture, &file)) {
    plat::debug_log("snapshot: the picture cannot be encoded as BMP\n");
    return false;
  }
  return write_file(path, file.data(), file.size());
}

namespace {

struct JpegError {
  // Must stay the first member: jpeg_fail gets a pointer to it and casts that to the whole
  // JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  plat::debug_log("JPEG snapshot: %s\n", text);
  // libjpeg requires that error_exit does not return, so control jumps back into compress_jpeg,
  // where setjmp then yields 1.
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Compresses packed BGR rows into memory that libjpeg allocates (free it
// with free()). Only plain data lives in this frame, for the longjmp.
bool compress_jpeg(const uint8_t* bgr, int32_t stride, int32_t width, int32_t height, unsigned char** out,
                   unsigned long* size) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  // Set before the first libjpeg call that can fail, as jpeg_fail would otherwise jump through an
  // unset buffer.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast is needed because libjpeg's row type is not const; compression only reads the row.
    // jpeg_write_scanlines advances next_scanline, which drives the loop.
    JSAMPROW row = const_cast<JSAMPROW>(bgr + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(stride));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool vo_snapJpeg(const YuvPicture& picture, const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::vector<uint8_t> bgr;
  int32_t ls = 0;
  if (!vo_toBgr24(picture, &bgr, &ls)) return false;
  // A null buffer makes jpeg_mem_dest allocate the output with malloc, hence std::free below
  // rather than delete.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool compressed = compress_jpeg(bgr.data(), ls, picture.width, picture.height, &jpeg, &size);
  const bool written = compressed && write_file(path, jpeg, size);
  std::free(jpeg);
  return written;
}

// ---- Flip window and the engine-wide start -----------------------------------

void vo_setFlipWindow(SolWindowHandle window) { g_flip_window.store(window); }

bool vo_takeFlipWindow(SolWindowHandle window) {
  // Without this check, 0 would match the empty slot and report a flip that nobody requested.
  if (window == 0) return false;
  // Compare and clear are one atomic step, so of several threads asking for the same window just
  // one gets true per request. A request for another window is left in place.
  SolWindowHandle expected = window;
  return g_flip_window.compare_exchange_strong(expected, 0);
}

namespace {

void ffmpeg_log(void* object, int level, const char* format, va_list values) {
  // FFmpeg's levels grow as messages get less severe, so this drops everything milder than a
  // warning before any formatting is done.
  if (level > AV_LOG_WARNING || !plat::debug_log_enabled()) return;
  char line[512];
  // Kept local, so calls from several decoder threads share no state; starting at 1 asks for the
  // context prefix on each message.
  int prefix = 1;
  av_log_format_line2(object, level, format, values, line, sizeof line, &prefix);
  plat::debug_log("ffmpeg: %s", line);
}

}  // namespace

// The log callback applies to FFmpeg in the whole process and stays installed after vo_term.
bool vo_init() {
  av_log_set_callback(ffmpeg_log);
  return true;
}

// Drops a flip request not yet taken, so it cannot carry over into a later start.
void vo_term() { g_flip_window.store(0); }

}  // namespace sol
