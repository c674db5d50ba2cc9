// Record files made by the fixture generator with the device library's
// writer, read back by FFmpeg's demuxer and decoder and by the header access.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <map>

#include "sdk/record/aviWriter.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;

// Common form for both sides of a comparison: demux fills it from what FFmpeg reads, written from
// what the generator recorded.
struct Packet {
  Bytes data;
  bool key;
};

// Owns the open FFmpeg context. The pointers in streams belong to that context, so they are valid
// only while this object lives. It is passed by reference because a copy would close the same
// context a second time.
struct Demuxed {
  std::vector<const AVCodecParameters*> streams;
  std::map<int, std::vector<Packet>> packets;  // by stream index
  AVFormatContext* context = nullptr;
  ~Demuxed() { avformat_close_input(&context); }
};

// Every packet of the file, by stream, as FFmpeg's demuxer reads them.
void demux(const std::string& file, Demuxed& out) {
  // A failed ASSERT leaves only this helper, not the test that called it. The tests therefore
  // assert the stream count right after the call, before they index streams.
  ASSERT_EQ(avformat_open_input(&out.context, file.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(out.context, nullptr), 0);
  for (unsigned i = 0; i < out.context->nb_streams; ++i) out.streams.push_back(out.context->streams[i]->codecpar);
  AVPacket* packet = av_packet_alloc();
  // The end of the file and a read error both end the loop. A file that breaks off early therefore
  // shows up later as a packet count that differs from the written one.
  while (av_read_frame(out.context, packet) >= 0) {
    // The bytes are copied because av_packet_unref releases the demuxer's buffer before the next
    // read.
    out.packets[packet->stream_index].push_back(
        Packet{Bytes(packet->data, packet->data + packet->size), (packet->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

// The chunks written for one stream number, as the demuxer should see them
// (odd lengths with their padding byte).
std::vector<Packet> written(const fixture::RecordFile& file, int32_t kind, int32_t stream) {
  std::vector<Packet> out;
  for (const fixture::WrittenChunk& c : file.chunks) {
    if (c.kind != kind || c.stream != stream) continue;
    Bytes data = c.data;
    if (data.size() & 1) data.push_back(0);
    out.push_back(Packet{data, c.key});
  }
  return out;
}

// The count is asserted first, since the loop indexes both vectors by the size of seen. The first
// differing packet ends the comparison, so one shifted packet doesn't produce a failure for each
// one after it.
void expect_same_packets(const std::vector<Packet>& seen, const std::vector<Packet>& wrote, const char* what) {
  ASSERT_EQ(seen.size(), wrote.size()) << what;
  for (size_t i = 0; i < seen.size(); ++i) {
    ASSERT_EQ(seen[i].data, wrote[i].data) << what << " packet " << i;
    ASSERT_EQ(seen[i].key, wrote[i].key) << what << " packet " << i;
  }
}

// Decodes frames until the first picture; its size, or {0, 0}.
std::pair<int, int> first_picture(const std::vector<fixture::VideoFrame>& frames) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  std::pair<int, int> size{0, 0};
  if (avcodec_open2(context, codec, nullptr) == 0) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    for (const fixture::VideoFrame& f : frames) {
      // The packet needs a writable pointer and the frame is const, hence the copy. The packet has
      // no buffer reference of its own, so av_packet_free leaves this memory to the vector.
      Bytes data = f.data;
      packet->data = data.data();
      packet->size = static_cast<int>(data.size());
      if (avcodec_send_packet(context, packet) < 0) break;
      // A packet that is accepted but yields no picture yet isn't an error: the loop goes on to
      // feed the next frame.
      if (avcodec_receive_frame(context, picture) == 0) {
        size = {picture->width, picture->height};
        break;
      }
    }
    // The decoder may hold pictures back for reordering. A null packet starts draining, so a
    // picture that is still delayed after the last frame comes out here.
    if (size.first == 0) {
      avcodec_send_packet(context, nullptr);
      if (avcodec_receive_frame(context, picture) == 0) size = {picture->width, picture->height};
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
  }
  avcodec_free_context(&context);
  return size;
}

struct RecordFixture : ScratchDir {};

TEST_F(RecordFixture, FFmpegReadsTheSamePacketsAndKeyFlags) {
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec::d1();
  const fixture::RecordFile file = fixture::write_record(path("d1.avi"), spec);
  Demuxed d;
  demux(file.path, d);
  // The streams are numbered video, audio, text. The indexes into d.streams and d.packets below
  // rely on this order.
  ASSERT_EQ(d.streams.size(), 3u);
  EXPECT_EQ(d.streams[0]->codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(d.streams[0]->width, 704);
  EXPECT_EQ(d.streams[0]->height, 576);
  EXPECT_EQ(d.streams[1]->codec_id, AV_CODEC_ID_PCM_MULAW);
  EXPECT_EQ(d.streams[1]->sample_rate, 8000);
  EXPECT_EQ(d.streams[1]->ch_layout.nb_channels, 1);
  EXPECT_EQ(d.streams[2]->codec_type, AVMEDIA_TYPE_SUBTITLE);  // "txts"
  EXPECT_EQ(av_q2d(d.context->streams[0]->avg_frame_rate), 25.0);

  const std::vector<Packet> video = written(file, sol::kAviChunkVideo, 0);
  // 75 frames at 25 frames per second make a clip of 3 s, and its 3 key frames average one per
  // second.
  ASSERT_EQ(video.size(), 75u);
  EXPECT_EQ(std::count_if(video.begin(), video.end(), [](const Packet& p) { return p.key; }), 3);
  expect_same_packets(d.packets[0], video, "video");
  expect_same_packets(d.packets[1], written(file, sol::kAviChunkAudio, 0), "audio");
  expect_same_packets(d.packets[2], written(file, sol::kAviChunkText, 0), "text");
  EXPECT_EQ(d.packets[1].size(), 24u);  // 3 s of 125 ms chunks
  // 125 ms at 8000 samples per second are 1000 samples, and µ-law takes one byte for each. The
  // length is even, so no padding byte is added.
  EXPECT_EQ(d.packets[1][0].data.size(), 1000u);
  EXPECT_EQ(d.packets[2].size(), 3u);
}

TEST_F(RecordFixture, SizesAndStreamCountsOfTheVariants) {
  struct Case {
    const char* name;
    fixture::ClipSpec clip;
    int video_streams;
    bool audio, text;
  };
  const Case cases[] = {
      {"cif.avi", fixture::ClipSpec::cif(), 2, true, true},
      {"hd.avi", fixture::ClipSpec::full_hd(), 1, false, true},
  };
  for (const Case& c : cases) {
    fixture::RecordSpec spec;
    spec.clip = c.clip;
    spec.video_streams = c.video_streams;
    spec.audio = c.audio;
    spec.text = c.text;
    const fixture::RecordFile file = fixture::write_record(path(c.name), spec);
    Demuxed d;
    demux(file.path, d);
    // The flags add as 0 or 1: cif.avi has 2 + 1 + 1 = 4 streams and hd.avi 1 + 0 + 1 = 2.
    ASSERT_EQ(d.streams.size(), size_t(c.video_streams + c.audio + c.text)) << c.name;
    for (int v = 0; v < c.video_streams; ++v) {
      EXPECT_EQ(d.streams[v]->width, c.clip.width) << c.name;
      EXPECT_EQ(d.streams[v]->height, c.clip.height) << c.name;
      expect_same_packets(d.packets[v], written(file, sol::kAviChunkVideo, v), c.name);
    }
    // The clip itself is decoded as well, so the expected size is confirmed by a picture and not
    // just by the stream parameters.
    const std::vector<fixture::VideoFrame> frames = fixture::load_clip(c.clip);
    EXPECT_EQ(first_picture(frames), std::make_pair(c.clip.width, c.clip.height)) << c.name;
    RecordHeaderInfo info{};
    ASSERT_EQ(NET_DVR_RecordInfoHeader(file.path.c_str(), &info), 1) << c.name;
    // A record with a single video stream reports 0, not 1; two streams report 2.
    EXPECT_EQ(info.streamCount, c.video_streams > 1 ? c.video_streams : 0);
    EXPECT_EQ(info.frameRate, 25.0f);
  }
}

TEST_F(RecordFixture, ProtectedRecordsCarryThePasswordAndEncipheredKeyFrames) {
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec::cif();
  spec.password = "8642";
  spec.audio = false;
  const fixture::RecordFile file = fixture::write_record(path("p.avi"), spec);
  // The password field is eight bytes, zero filled. The literal in the second check also makes
  // eight: four digits, three written zeros and the terminator.
  const char typed[8] = {'8', '6', '4', '2', 0, 0, 0, 0};
  EXPECT_EQ(NET_DVR_RecordCheckPassword(file.path.c_str(), typed), 1);
  EXPECT_EQ(NET_DVR_RecordCheckPassword(file.path.c_str(), "8643\0\0\0"), 0);
  RecordHeaderInfo info{};
  ASSERT_EQ(NET_DVR_RecordInfoHeader(file.path.c_str(), &info), 1);
  EXPECT_EQ(info.protection, 1);

  // Key frames are enciphered from byte 24 under the stored password;
  // other frames are as the clip has them.
  const std::vector<fixture::VideoFrame> clip = fixture::load_clip(spec.clip);
  const std::vector<Packet> video = written(file, sol::kAviChunkVideo, 0);
  ASSERT_EQ(video.size(), clip.size());
  for (size_t i = 0; i < clip.size(); ++i) {
    // Cuts the chunk to the clip's length, because written appends a padding byte to odd chunks
    // and the clip's frame has none.
    Bytes stored(video[i].data.begin(), video[i].data.begin() + static_cast<std::ptrdiff_t>(clip[i].data.size()));
    if (clip[i].key) {
      // Proves that the key frame really was changed. Without this check, a generator that
      // enciphered nothing could go unnoticed.
      EXPECT_NE(stored, clip[i].data) << i;
      EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 24), Bytes(clip[i].data.begin(), clip[i].data.begin() + 24));
      // Deciphers in place with the password as the header holds it. The comparison after the
      // branch then serves both kinds of frame: key frames must be restored, the others must never
      // have changed.
      fixture::decipher_key_frame(stored, file.header.password.data());
    }
    EXPECT_EQ(stored, clip[i].data) << i;
  }
}

TEST_F(RecordFixture, TextChunksCarryPositionTimeAndGSensorSamples) {
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec::d1();
  // The generator stores the result in the text record's check field. It counts the video chunks
  // from index since on, which gives 25 for one second of video.
  spec.text_check = [](const std::vector<fixture::WrittenChunk>& written, size_t since) {
    uint32_t video = 0;
    for (size_t i = since; i < written.size(); ++i) video += written[i].kind == sol::kAviChunkVideo;
    return video;
  };
  const fixture::RecordFile file = fixture::write_record(path("t.avi"), spec);
  const int32_t h = NET_DVR_RecordInfoOpen(file.path.c_str());
  ASSERT_GT(h, 0);
  Bytes buffer(2048);
  for (uint32_t second = 0; second < 3; ++second) {
    const int32_t n = NET_DVR_RecordInfoTxtData(h, buffer.data(), 2048);
    // The call returns the chunk with its 8-byte header of id and size, so the payload starts at
    // byte 8.
    ASSERT_EQ(n, int32_t(8 + fixture::kTextPayloadSize));
    const fixture::TextRecord r = fixture::decode_text_payload(buffer.data() + 8);
    EXPECT_EQ(r.sample_time, spec.start_time + second);
    EXPECT_EQ(r.check, 25u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The seconds run
    // 080000, 080001, 080002.
    EXPECT_EQ(r.gprmc.rfind("$GPRMC,08000" + std::to_string(second) + ".00,A,4807.", 0), 0u) << r.gprmc;
    EXPECT_EQ(r.samples[9].milliseconds, 900);
    EXPECT_EQ(r.samples[0].seconds, int32_t(r.sample_time));
    EXPECT_EQ(r.samples[0].z, 1024);
  }
  // The three text chunks are used up, and 0 reports the end of the walk.
  EXPECT_EQ(NET_DVR_RecordInfoTxtData(h, buffer.data(), 2048), 0);
  NET_DVR_RecordInfoClose(h);
}

TEST(RecordFixtureParts, AccessUnitsAndSentences) {
  // SPS, PPS and an IDR slice behind mixed start codes, then two P slices.
  const Bytes stream = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 0x88, 4,
                        0, 0, 0, 1, 0x41, 0x9A, 5, 0, 0, 1, 0x41, 0x9B, 6};
  const std::vector<fixture::VideoFrame> frames = fixture::split_access_units(stream);
  // The parameter sets join the IDR slice that follows them, while each P slice here starts a
  // frame of its own.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0].key);
  EXPECT_FALSE(frames[1].key);
  // Three-byte start codes come out as four bytes: the 18 input bytes of the first frame become
  // 20, one more for the PPS and one for the slice.
  EXPECT_EQ(frames[0].data, (Bytes{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 0x88, 4}));
  EXPECT_EQ(frames[2].data, (Bytes{0, 0, 0, 1, 0x41, 0x9B, 6}));

  // The date part is midnight of 23 February 1994. Degrees become degrees and minutes: 0.1173 * 60
  // = 7.038 gives 4807.0380, and 0.516666667 * 60 = 31 gives 01131.0000.
  EXPECT_EQ(fixture::gprmc_sentence(761961600 + 12 * 3600 + 35 * 60 + 19, 48.1173, 11.516666667, 22.4, 84.4),
            "$GPRMC,123519.00,A,4807.0380,N,01131.0000,E,022.4,084.4,230294,,,A*53");
  // G.711 µ-law reference points.
  EXPECT_EQ(fixture::linear_to_mulaw(0), 0xFF);
  // µ-law stores its bits inverted and the top bit is the sign, so 0 and -1 differ in that bit
  // alone. The two extremes below have all magnitude bits clear.
  EXPECT_EQ(fixture::linear_to_mulaw(-1), 0x7F);
  EXPECT_EQ(fixture::linear_to_mulaw(32767), 0x80);
  EXPECT_EQ(fixture::linear_to_mulaw(-32768), 0x00);
}

}  // namespace
