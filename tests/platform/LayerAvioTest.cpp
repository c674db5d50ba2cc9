// FFmpeg's demuxer reading through the file layer (LayerAvio), from a local
// path and from the recorder share of a real smbd: the same packets as the
// file holds, and seeking by the file's index.
#include "platform/LayerAvio.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>
#include <vector>

#include "platform/ShareBackend.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"

namespace {

struct Frame {
  int64_t pts;
  std::string data;
};

// Writes an AVI of `count` video packets of varied sizes (their bytes are
// opaque to the demuxer) and returns them.
std::vector<Frame> write_avi(const std::string& path, int count) {
  std::vector<Frame> frames;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return frames;
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
  stream->codecpar->width = 64;
  stream->codecpar->height = 48;
  stream->time_base = AVRational{1, 25};
  if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) {
    avformat_free_context(out);
    return frames;
  }
  for (int i = 0; i < count; ++i) {
    Frame f{i, std::string(1000 + (i * 7919) % 30000, '\0')};
    for (size_t k = 0; k < f.data.size(); ++k) f.data[k] = static_cast<char>((k * 31 + i) & 0xFF);
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, static_cast<int>(f.data.size()));
    std::copy(f.data.begin(), f.data.end(), p->data);
    p->pts = p->dts = i;
    p->duration = 1;
    p->flags = AV_PKT_FLAG_KEY;
    p->stream_index = 0;
    av_packet_rescale_ts(p, AVRational{1, 25}, stream->time_base);
    av_interleaved_write_frame(out, p);
    av_packet_free(&p);
    frames.push_back(std::move(f));
  }
  av_write_trailer(out);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return frames;
}

// Reads every packet of the input and checks them against the frames; then
// seeks to the middle and checks the packet there.
void check_input(const std::string& path, const std::vector<Frame>& frames) {
  plat::LayerInput input;
  ASSERT_EQ(input.open(path), 0) << path;
  AVFormatContext* fmt = input.format();
  ASSERT_EQ(fmt->nb_streams, 1u);
  EXPECT_EQ(fmt->streams[0]->codecpar->codec_id, AV_CODEC_ID_MJPEG);
  EXPECT_EQ(fmt->streams[0]->codecpar->width, 64);
  AVPacket* p = av_packet_alloc();
  size_t n = 0;
  while (av_read_frame(fmt, p) >= 0) {
    if (n < frames.size()) {
      EXPECT_EQ(av_rescale_q(p->pts, fmt->streams[0]->time_base, AVRational{1, 25}), frames[n].pts);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->data), static_cast<size_t>(p->size)), frames[n].data)
          << "packet " << n;
    }
    ++n;
    av_packet_unref(p);
  }
  EXPECT_EQ(n, frames.size());

  const int64_t target = av_rescale_q(30, AVRational{1, 25}, fmt->streams[0]->time_base);
  ASSERT_GE(av_seek_frame(fmt, 0, target, AVSEEK_FLAG_BACKWARD), 0);
  ASSERT_GE(av_read_frame(fmt, p), 0);
  EXPECT_EQ(av_rescale_q(p->pts, fmt->streams[0]->time_base, AVRational{1, 25}), 30);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->data), static_cast<size_t>(p->size)), frames[30].data);
  av_packet_free(&p);
}

TEST(LayerAvio, ReadsAndSeeksALocalFile) {
  testsupport::TempFolder folder;
  const std::vector<Frame> frames = write_avi(folder / "clip.avi", 60);
  ASSERT_EQ(frames.size(), 60u);
  check_input(folder / "clip.avi", frames);

  plat::LayerInput missing;
  EXPECT_EQ(missing.open(folder / "missing.avi"), AVERROR(ENOENT));
  EXPECT_EQ(missing.format(), nullptr);
  testsupport::write_file(folder / "empty", "");
  plat::LayerInput junk;
  EXPECT_LT(junk.open(folder / "empty"), 0);
  EXPECT_EQ(junk.format(), nullptr);
}

TEST(LayerAvio, ReadsAndSeeksAFileOfTheShare) {
  if (!testsupport::SmbServer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
  testsupport::SmbServer smb;
  ASSERT_TRUE(smb.start()) << smb.failure();
  const std::vector<Frame> frames = write_avi(smb.folder() + "1_clip.avi", 60);
  ASSERT_EQ(frames.size(), 60u);
  plat::install_share_backend();
  check_input(smb.share_path("1_clip.avi"), frames);
  plat::remove_share_backend();
}

}  // namespace
