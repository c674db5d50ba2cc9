/*
 * Lets FFmpeg read a file-layer file: LayerInput::open creates a LayerAvio, whose AVIOContext
 * calls back into read_packet and seek, and gives that context to avformat. The read position is
 * kept in the LayerAvio, so a seek only changes a number and the next read_at uses it. The
 * LayerAvio owns the AVIOContext and must outlive the format context.
 */
#include "platform/LayerAvio.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

namespace plat {
namespace {

// Read-ahead per request: a share answers each read over the network, so
// fewer, larger reads.
constexpr int kBufferSize = 128 * 1024;

}  // namespace

std::unique_ptr<LayerAvio> LayerAvio::open(std::string_view path) {
  std::unique_ptr<LayerFile> file = file_open(path, OpenMode::kRead);
  if (!file) return nullptr;
  auto io = std::make_unique<LayerAvio>(std::move(file));
  // The constructor cannot return a failure; a null context tells of it.
  if (io->context() == nullptr) return nullptr;
  return io;
}

LayerAvio::LayerAvio(std::unique_ptr<LayerFile> file) : file_(std::move(file)) {
  if (!file_) return;
  size_ = file_->size();
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (buffer == nullptr) return;
  context_ = avio_alloc_context(buffer, kBufferSize, 0, this, &LayerAvio::read_packet, nullptr, &LayerAvio::seek);
  if (context_ == nullptr) {
    av_free(buffer);
    return;
  }
  context_->seekable = AVIO_SEEKABLE_NORMAL;
}

LayerAvio::~LayerAvio() {
  if (context_ != nullptr) {
    // FFmpeg may have replaced the buffer since the start, so the context's current one is freed;
    // avio_context_free does not free it.
    av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
}

int LayerAvio::read_packet(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<LayerAvio*>(opaque);
  if (size <= 0) return 0;
  const int64_t got = self->file_->read_at(buffer, static_cast<size_t>(size), self->position_);
  if (got < 0) return AVERROR(EIO);
  // FFmpeg expects the end of the file as this code, not as 0.
  if (got == 0) return AVERROR_EOF;
  self->position_ += static_cast<uint64_t>(got);
  return static_cast<int>(got);
}

int64_t LayerAvio::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<LayerAvio*>(opaque);
  whence &= ~AVSEEK_FORCE;
  // A question for the size, which leaves the position alone.
  if (whence == AVSEEK_SIZE) {
    if (self->size_ < 0) self->size_ = self->file_->size();
    return self->size_ >= 0 ? self->size_ : AVERROR(ENOSYS);
  }
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(self->position_); break;
    case SEEK_END:
      if (self->size_ < 0) self->size_ = self->file_->size();
      if (self->size_ < 0) return AVERROR(ENOSYS);
      base = self->size_;
      break;
    default: return AVERROR(EINVAL);
  }
  // Checked before adding, as signed overflow is undefined; base is never negative. From position
  // 100, SEEK_CUR with -150 would give -50 and is refused.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
  self->position_ = static_cast<uint64_t>(base + offset);
  return base + offset;
}

int LayerInput::open(std::string_view path, const AVInputFormat* format, AVDictionary** options) {
  close();
  io_ = LayerAvio::open(path);
  if (!io_) return AVERROR(ENOENT);
  format_ = avformat_alloc_context();
  if (format_ == nullptr) {
    io_.reset();
    return AVERROR(ENOMEM);
  }
  format_->pb = io_->context();
  // Tells avformat that pb is the caller's, so closing the input leaves it to io_.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  const std::string url(path);
  const int rc = avformat_open_input(&format_, url.c_str(), format, options);
  if (rc < 0) {
    // avformat_open_input has freed the context.
    format_ = nullptr;
    io_.reset();
  }
  return rc;
}

void LayerInput::close() {
  // The format context goes first, because it still points into io_.
  if (format_ != nullptr) avformat_close_input(&format_);
  io_.reset();
}

}  // namespace plat
