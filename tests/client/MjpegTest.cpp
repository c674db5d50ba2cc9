// The motion-JPEG splitter (frames, wake-ups, markers, overflow, a full
// ring) and the decoder (sizes raised to whole MCUs and cut back, colours,
// the pictures it refuses), with pictures made by libjpeg here.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "client/unreached/MjpegDecoder.h"
#include "support/TempFolders.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct JpegSpec {
  int width = 64;
  int height = 48;
  int y_h = 2, y_v = 2;          // luma sampling factors (chroma 1 x 1)
  int first_id = 0;              // component ids first_id, +1, +2
  bool progressive = false;
  uint8_t r = 200, g = 40, b = 30;  // one colour
  bool jfif = false;             // with the JFIF segment
};

// A picture of one colour.
Bytes MakeJpeg(const JpegSpec& spec) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(spec.width);
  info.image_height = static_cast<JDIMENSION>(spec.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  info.write_JFIF_header = spec.jfif ? TRUE : FALSE;
  info.comp_info[0].h_samp_factor = spec.y_h;
  info.comp_info[0].v_samp_factor = spec.y_v;
  for (int i = 0; i < 3; ++i) info.comp_info[i].component_id = spec.first_id + i;
  if (spec.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(spec.width) * 3);
  for (int x = 0; x < spec.width; ++x) {
    row[static_cast<size_t>(x) * 3] = spec.r;
    row[static_cast<size_t>(x) * 3 + 1] = spec.g;
    row[static_cast<size_t>(x) * 3 + 2] = spec.b;
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Frames the decode side takes, and how many wake-ups came.
std::vector<Bytes> TakeAll(MjpegSplitter& s) {
  std::vector<Bytes> frames;
  Bytes frame;
  while (s.TakeFrame(&frame)) frames.push_back(frame);
  return frames;
}

TEST(MjpegSplitter, CutsFramesAtTheirMarkers) {
  const Bytes a = MakeJpeg({}), b = MakeJpeg({.r = 10, .g = 20, .b = 220});
  {
    // Two complete pictures, with bytes before, between and after: two
    // frames, two wake-ups; fed one byte at a time the same.
    for (size_t piece : {size_t{1}, size_t{7}, a.size() + b.size() + 10}) {
      MjpegSplitter s;
      const Bytes stream = Concat({{1, 2, 3}, a, {9, 9}, b, {0xFF, 0x00}});
      for (size_t at = 0; at < stream.size(); at += piece) {
        s.InputData(stream.data() + at, std::min(piece, stream.size() - at));
      }
      EXPECT_EQ(s.Signals(), 2u) << piece;
      EXPECT_EQ(TakeAll(s), (std::vector<Bytes>{a, b})) << piece;
    }
  }
  {
    // A start marker after an unfinished frame closes that frame.
    MjpegSplitter s;
    const Bytes cut(a.begin(), a.begin() + 100);
    const Bytes stream = Concat({cut, b});
    EXPECT_EQ(s.InputData(stream.data(), stream.size()), 1);
    EXPECT_EQ(s.Signals(), 2u);
    EXPECT_EQ(TakeAll(s), (std::vector<Bytes>{cut, b}));
  }
  {
    // FF FF inside a frame: one 0xFF kept, the next byte handled as a marker.
    MjpegSplitter s;
    const Bytes stream{0xFF, 0xD8, 0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xD9};
    EXPECT_EQ(s.InputData(stream.data(), 3), 0) << "collecting";
    s.InputData(stream.data() + 3, stream.size() - 3);
    EXPECT_EQ(TakeAll(s), (std::vector<Bytes>{{0xFF, 0xD8, 0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xD9}}));
  }
}

TEST(MjpegSplitter, DropsFramesTooLongAndReusesTheLastSlotWhenFull) {
  const Bytes a = MakeJpeg({});
  MjpegSplitter s;
  Bytes huge{0xFF, 0xD8};
  huge.resize(kMjpegSlotSize + 10, 0x11);
  huge.push_back(0xFF);
  huge.push_back(0xD9);
  const Bytes stream = Concat({huge, a});
  s.InputData(stream.data(), stream.size());
  // The long frame's start is dropped; its tail (up to its end marker) is
  // collected as a frame without a wake-up, which no decoder takes; the
  // next picture is whole.
  EXPECT_EQ(s.Signals(), 1u);
  const std::vector<Bytes> frames = TakeAll(s);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0][0], 0xFF);
  EXPECT_EQ(frames[1], a);
  JpegDecoder d;
  int w = 0, h = 0;
  EXPECT_FALSE(d.LoadMemory(frames[0].data(), frames[0].size(), &w, &h));

  // Nothing read: seven frames fill the ring, the eighth and later are
  // written again into the last slot.
  MjpegSplitter full;
  for (int i = 0; i < 10; ++i) {
    const Bytes frame{0xFF, 0xD8, static_cast<uint8_t>(i), 0xFF, 0xD9};
    full.InputData(frame.data(), frame.size());
  }
  EXPECT_EQ(full.WriteIndex(), 7);
  const std::vector<Bytes> kept = TakeAll(full);
  ASSERT_EQ(kept.size(), 7u);
  EXPECT_EQ(kept[6][2], 6);
  EXPECT_EQ(full.ReadIndex(), 7);
}

TEST(MjpegSplitter, TheWaiterWakesForFramesAndStops) {
  MjpegSplitter s;
  const Bytes a = MakeJpeg({});
  s.InputData(a.data(), a.size());
  EXPECT_TRUE(s.WaitForFrames());
  s.RequestStop();
  EXPECT_FALSE(s.WaitForFrames());
}

TEST(JpegDecoder, RaisesToWholeMcusAndCutsBack) {
  JpegDecoder d;
  const Bytes jpeg = MakeJpeg({.width = 353, .height = 289});
  int w = 0, h = 0;
  ASSERT_TRUE(d.LoadMemory(jpeg.data(), jpeg.size(), &w, &h)) << d.Error();
  EXPECT_EQ(w, 353);
  EXPECT_EQ(h, 289);
  EXPECT_EQ(d.PaddedWidth(), 368);
  EXPECT_EQ(d.PaddedHeight(), 304);
  ASSERT_TRUE(d.Decode()) << d.Error();
  JpegImage image;
  ASSERT_TRUE(d.GetImage(w, h, &image));
  EXPECT_EQ(image.width, 353);
  EXPECT_EQ(image.height, 289);
  ASSERT_EQ(image.pixels.size(), 353u * 289u * 4u);
  // Blue, green, red of the picture's colour (within the compression's
  // error), in every corner.
  for (size_t at : {size_t{0}, size_t{(353u * 289u - 1) * 4}}) {
    EXPECT_NEAR(image.pixels[at], 30, 8);
    EXPECT_NEAR(image.pixels[at + 1], 40, 8);
    EXPECT_NEAR(image.pixels[at + 2], 200, 8);
  }
  // 1 x 1 sampling: whole blocks of 8.
  const Bytes small = MakeJpeg({.width = 20, .height = 9, .y_h = 1, .y_v = 1});
  ASSERT_TRUE(d.LoadMemory(small.data(), small.size(), &w, &h)) << d.Error();
  EXPECT_EQ(d.PaddedWidth(), 24);
  EXPECT_EQ(d.PaddedHeight(), 16);
  ASSERT_TRUE(d.Decode()) << d.Error();
  ASSERT_TRUE(d.GetImage(w, h, &image));
  EXPECT_EQ(image.pixels.size(), 20u * 9u * 4u);
}

TEST(JpegDecoder, RefusesWhatItDoesNotTake) {
  struct Case {
    const char* what;
    JpegSpec spec;
    const char* error;
  };
  const Case cases[] = {
      {"progressive", {.progressive = true}, "Progressive JPEGs not supported"},
      {"ids 1 to 3", {.first_id = 1}, "Only YCbCr format supported"},
      {"luma 1 x 1", {.y_h = 1, .y_v = 1}, nullptr},
  };
  JpegDecoder d;
  int w = 0, h = 0;
  for (const Case& c : cases) {
    const Bytes jpeg = MakeJpeg(c.spec);
    const bool loaded = d.LoadMemory(jpeg.data(), jpeg.size(), &w, &h);
    if (c.error == nullptr) {
      EXPECT_TRUE(loaded) << c.what << ": " << d.Error();
    } else {
      EXPECT_FALSE(loaded) << c.what;
      EXPECT_EQ(d.Error(), c.error) << c.what;
    }
  }
  // Markers changed by hand: 12-bit precision, one component, 16-bit
  // quantisation, Cb sampled twice, no start of scan.
  const Bytes good = MakeJpeg({});
  auto find = [&](uint8_t marker) {
    for (size_t i = 0; i + 1 < good.size(); ++i) {
      if (good[i] == 0xFF && good[i + 1] == marker) return i;
    }
    return good.size();
  };
  const size_t sof = find(0xC0), dqt = find(0xDB), sos = find(0xDA);
  ASSERT_LT(sof, good.size());
  struct Patch {
    size_t at;
    uint8_t value;
    const char* error;
  };
  const Patch patches[] = {
      {sof + 4, 12, "Only 8 bit precision supported"},
      {sof + 9, 1, "Only truecolor JPGS supported"},
      {dqt + 4, 0x10, "16 bit quantization table not supported"},
      {sof + 14, 0x21, "Cb sampling factors should be = 1"},
      {sof + 11, 0x20, "Vertical sampling factor for Y should be >= sampling factor for Cb,Cr"},
      {sof + 11, 0x02, "Horizontal sampling factor for Y should be >= sampling factor for Cb,Cr"},
      {sos + 1, 0xFE, "Invalid JPG file. No SOS marker found."},
      {sos + 4, 1, "Invalid SOS marker"},
  };
  for (const Patch& p : patches) {
    Bytes bad = good;
    bad[p.at] = p.value;
    EXPECT_FALSE(d.LoadMemory(bad.data(), bad.size(), &w, &h)) << p.error;
    EXPECT_EQ(d.Error(), p.error);
  }
  // A picture cut short in its data still decodes (the rest grey); one cut
  // in its headers does not load.
  const Bytes cut(good.begin(), good.begin() + static_cast<long>(sos) + 40);
  ASSERT_TRUE(d.LoadMemory(cut.data(), cut.size(), &w, &h)) << d.Error();
  EXPECT_TRUE(d.Decode()) << d.Error();
  const Bytes headers(good.begin(), good.begin() + static_cast<long>(sof) + 5);
  EXPECT_FALSE(d.LoadMemory(headers.data(), headers.size(), &w, &h));
}

TEST(JpegDecoder, FilesMustBeJfifWithoutThumbnail) {
  testsupport::TempFolder dir;
  auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    return dir / name;
  };
  JpegDecoder d;
  int w = 0, h = 0;
  EXPECT_TRUE(d.LoadFile(write("a.jpg", MakeJpeg({.jfif = true})), &w, &h)) << d.Error();
  EXPECT_TRUE(d.Decode()) << d.Error();
  EXPECT_FALSE(d.LoadFile(write("b.jpg", MakeJpeg({})), &w, &h));
  EXPECT_EQ(d.Error(), "Invalid JPG file.");
  EXPECT_FALSE(d.LoadFile(write("c.jpg", {'G', 'I', 'F'}), &w, &h));
  EXPECT_EQ(d.Error(), "Not a JPG file ?\n");
  Bytes thumb = MakeJpeg({.jfif = true});
  thumb[18] = 4;
  EXPECT_FALSE(d.LoadFile(write("d.jpg", thumb), &w, &h));
  EXPECT_EQ(d.Error(), " Cannot process JFIF thumbnailed files\n");
}

}  // namespace
