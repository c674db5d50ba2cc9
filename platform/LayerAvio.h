// FFmpeg input through the file layer: an AVIOContext that reads a
// LayerFile, so that FFmpeg's demuxers read share paths (and local paths)
// the way every other reader of the libraries does. A small library of its
// own (platform_avio), for the programs that demux.
//
//   plat::LayerInput input;
//   if (input.open(path) == 0) { ... av_read_frame(input.format(), &packet) ... }
//
// One LayerInput is used by one thread at a time (the demuxing thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/FileLayer.h"

struct AVIOContext;
struct AVFormatContext;
struct AVInputFormat;
struct AVDictionary;

namespace plat {

// An AVIOContext reading one open file of the layer (seekable; the size is
// the file's). The context and its buffer belong to it.
class LayerAvio {
 public:
  // Null when the file cannot be opened for reading.
  static std::unique_ptr<LayerAvio> open(std::string_view path);
  explicit LayerAvio(std::unique_ptr<LayerFile> file);
  ~LayerAvio();
  LayerAvio(const LayerAvio&) = delete;
  LayerAvio& operator=(const LayerAvio&) = delete;

  // Null when the context could not be made.
  AVIOContext* context() const { return context_; }

 private:
  static int read_packet(void* opaque, uint8_t* buffer, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);

  std::unique_ptr<LayerFile> file_;
  AVIOContext* context_ = nullptr;
  uint64_t position_ = 0;
  int64_t size_ = -1;
};

// A demuxer over a LayerAvio: avformat_open_input on the layer's file.
class LayerInput {
 public:
  LayerInput() = default;
  ~LayerInput() { close(); }
  LayerInput(const LayerInput&) = delete;
  LayerInput& operator=(const LayerInput&) = delete;

  // 0, or a negative FFmpeg error (AVERROR(ENOENT) when the file cannot be
  // opened). `format` and `options` are avformat_open_input's.
  int open(std::string_view path, const AVInputFormat* format = nullptr, AVDictionary** options = nullptr);
  void close();
  AVFormatContext* format() const { return format_; }

 private:
  std::unique_ptr<LayerAvio> io_;
  AVFormatContext* format_ = nullptr;
};

}  // namespace plat
