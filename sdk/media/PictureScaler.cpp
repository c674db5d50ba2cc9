// PictureScaler (vo.h): box halving of the YUV planes, a libswscale resize
// for what remains, one unscaled colour conversion.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libswscale/swscale.h>
}

#include "sdk/media/vo.h"

namespace sol {
namespace {

// Writes dst_w x dst_h samples, each the rounded mean of the 2 x 2 (both),
// 2 x 1 (across) or 1 x 2 (down) source samples it stands for.
void halve_plane(const uint8_t* src, ptrdiff_t src_ls, uint8_t* dst, ptrdiff_t dst_ls, int32_t dst_w,
                 int32_t dst_h, bool across, bool down) {
  for (int32_t y = 0; y < dst_h; ++y) {
    // Without down, b is the same row as a, so no row past the last one is read.
    const uint8_t* a = src + (down ? 2 * y : y) * src_ls;
    const uint8_t* b = down ? a + src_ls : a;
    uint8_t* out = dst + y * dst_ls;
    int32_t x = 0;
    if (across) {
#if defined(__SSE2__)
      const __m128i low = _mm_set1_epi16(0x00FF);
      // Half the divisor is added before the shift, so the mean rounds to nearest: 10, 11, 12 and
      // 14 sum to 47, and (47 + 2) >> 2 gives 12.
      const __m128i round = _mm_set1_epi16(down ? 2 : 1);
      const int shift = down ? 2 : 1;
      // Sums of horizontal pairs as 16-bit lanes: even bytes + odd bytes.
      const auto pairs = [&](const uint8_t* p) {
        // The mask keeps the even bytes and the shift brings the odd ones down, so 16 samples
        // become eight sums of at most 510. Two rows add up to at most 1020, far from overflowing
        // a 16-bit lane.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
      };
      // Each turn reads 32 samples of a row and writes 16. The bound keeps reads within 2 * dst_w;
      // the plain loops below finish the rest with the same rounding.
      for (; x + 16 <= dst_w; x += 16) {
        __m128i s0 = pairs(a + 2 * x);
        __m128i s1 = pairs(a + 2 * x + 16);
        if (down) {
          s0 = _mm_add_epi16(s0, pairs(b + 2 * x));
          s1 = _mm_add_epi16(s1, pairs(b + 2 * x + 16));
        }
        s0 = _mm_srli_epi16(_mm_add_epi16(s0, round), shift);
        s1 = _mm_srli_epi16(_mm_add_epi16(s1, round), shift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(s0, s1));
      }
#endif
      if (down) {
        for (; x < dst_w; ++x) out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
      } else {
        for (; x < dst_w; ++x) out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + 1) >> 1);
      }
    } else {
#if defined(__SSE2__)
      for (; x + 16 <= dst_w; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(va, vb));  // (a + b + 1) >> 1
      }
#endif
      for (; x < dst_w; ++x) out[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
    }
  }
}

// libswscale reads four plane pointers and line sizes.
struct SwsPlanes {
  explicit SwsPlanes(const YuvPicture& p)
      : planes{p.plane[0], p.plane[1], p.plane[2], nullptr}, linesizes{p.linesize[0], p.linesize[1], p.linesize[2], 0} {}
  const uint8_t* planes[4];
  int linesizes[4];
};

bool usable_picture(const YuvPicture& p) {
  // Chroma rows round up, so a picture 5 wide needs 3 chroma bytes per row. Negative line sizes
  // (bottom-up pictures) are refused by the same comparisons.
  return p.width > 0 && p.height > 0 && p.width <= PictureSurface::kMaxSide && p.height <= PictureSurface::kMaxSide &&
         p.plane[0] && p.plane[1] && p.plane[2] && p.linesize[0] >= p.width && p.linesize[1] >= (p.width + 1) / 2 &&
         p.linesize[2] >= (p.width + 1) / 2;
}

}  // namespace

PictureScaler::~PictureScaler() {
  sws_freeContext(resizer_);
  sws_freeContext(converter_);
}

bool PictureScaler::scale(const YuvPicture& picture, uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
  // The sides are bounded before width * 4 is computed, as the tests run from left to right.
  if (!usable_picture(picture) || pixels == nullptr || width <= 0 || height <= 0 ||
      width > PictureSurface::kMaxSide || height > PictureSurface::kMaxSide || stride < width * 4) {
    return false;
  }
  // p describes the planes the next step reads. It moves from the caller's picture to a halved and
  // then a resized surface, while the caller's samples are only read.
  YuvPicture p = picture;
  // Halving an axis of a multiple of 4 samples halves its chroma exactly.
  for (int turn = 0;; turn ^= 1) {
    // Each axis is halved only while the result still covers the target. For 1920 x 1080 to 400 x
    // 225 the rounds give 960 x 540 and 480 x 270; then 480 is below 800 and 270 is no multiple of
    // 4, so the resizer does the rest.
    const bool across = p.width % 4 == 0 && p.width >= 2 * width;
    const bool down = p.height % 4 == 0 && p.height >= 2 * height;
    if (!across && !down) break;
    // The two surfaces alternate because from the second round on p points into the other one;
    // reusing a single surface would overwrite the source.
    PictureSurface& half = halves_[turn];
    if (!half.reshape(across ? p.width / 2 : p.width, down ? p.height / 2 : p.height)) return false;
    for (int i = 0; i < 3; ++i) {
      const int32_t w = i == 0 ? half.width() : (half.width() + 1) / 2;
      const int32_t h = i == 0 ? half.height() : (half.height() + 1) / 2;
      halve_plane(p.plane[i], p.linesize[i], half.plane(i), half.linesize(i), w, h, across, down);
    }
    p = half.picture();
  }
  if (p.width != width || p.height != height) {
    // Bilinear serves when neither axis grows; enlarging even one axis selects bicubic.
    const int flags = width <= p.width && height <= p.height ? SWS_BILINEAR : SWS_BICUBIC;
    // The cached context is reused while sizes and flags stay the same, otherwise freed and
    // replaced. The result must therefore go back into the member, or the destructor would free a
    // stale pointer.
    resizer_ = sws_getCachedContext(resizer_, p.width, p.height, AV_PIX_FMT_YUV420P, width, height,
                                    AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    if (resizer_ == nullptr || !resized_.reshape(width, height)) return false;
    uint8_t* planes[4] = {resized_.plane(0), resized_.plane(1), resized_.plane(2), nullptr};
    const int linesizes[4] = {resized_.linesize(0), resized_.linesize(1), resized_.linesize(2), 0};
    const SwsPlanes in(p);
    if (sws_scale(resizer_, in.planes, in.linesizes, 0, p.height, planes, linesizes) <= 0) return false;
    p = resized_.picture();
  }
  converter_ = sws_getCachedContext(converter_, width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (converter_ == nullptr) return false;
  // The vectorised conversion writes whole groups of 16 pixels: rows
  // shorter than that, or not a multiple of 64 bytes, would be overrun
  // (the last one past its end), so such rows are written from a buffer.
  const int32_t pitch = (width + kRowAlign - 1) / kRowAlign * kRowAlign * 4;
  // With groups of 16 pixels, a width of 100 needs a pitch of 112 pixels, or 448 bytes. A stride
  // of 448 is written directly, and the 12 pixels past the width may be overwritten; a stride of
  // 400 goes through rows_.
  const bool direct = stride % (kRowAlign * 4) == 0 && stride >= pitch;
  if (!direct) {
    try {
      rows_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  uint8_t* out[4] = {direct ? pixels : rows_.data(), nullptr, nullptr, nullptr};
  const int out_ls[4] = {direct ? stride : pitch, 0, 0, 0};
  const SwsPlanes in(p);
  if (sws_scale(converter_, in.planes, in.linesizes, 0, height, out, out_ls) <= 0) return false;
  if (!direct) {
    for (int32_t y = 0; y < height; ++y) {
      // Only the visible pixels are copied, so the caller's row padding stays as it was.
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * stride, rows_.data() + static_cast<size_t>(y) * pitch,
                  static_cast<size_t>(width) * 4);
    }
  }
  return true;
}

}  // namespace sol
