// Feeds arbitrary bytes to the client's motion-JPEG splitter in pieces the
// input chooses, decoding every frame it cuts, and decodes the input itself
// as one picture: a frame is either refused with an error text or decoded
// into a picture of the size its header gave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/unreached/MjpegDecoder.h"

namespace {

void DecodeOne(JpegDecoder& decoder, const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  if (!decoder.LoadMemory(data, size, &width, &height)) {
    if (decoder.Error().empty()) std::abort();
    return;
  }
  if (width > decoder.PaddedWidth() || height > decoder.PaddedHeight()) std::abort();
  if (!decoder.Decode()) {
    if (decoder.Error().empty()) std::abort();
    return;
  }
  JpegImage image;
  if (!decoder.GetImage(width, height, &image)) return;  // an empty picture
  if (image.pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MjpegSplitter* splitter = new MjpegSplitter();  // slots of 400 KB: made once
  JpegDecoder decoder;
  DecodeOne(decoder, data, size);
  // The splitter: the first byte sets the piece length.
  const size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  std::vector<uint8_t> frame;
  for (size_t at = 1; at < size; at += piece) {
    const int skipping = splitter->InputData(data + at, std::min(piece, size - at));
    if (skipping != 0 && skipping != 1) std::abort();
    while (splitter->TakeFrame(&frame)) {
      if (frame.size() > kMjpegSlotSize || frame.size() < 2) std::abort();
      DecodeOne(decoder, frame.data(), frame.size());
    }
  }
  return 0;
}
