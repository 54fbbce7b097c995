/*
 * Turns a MovieRecipe into a finished file by running pictures and a sine tone through FFmpeg's
 * encoders and muxer. WriteMpegMovie sets up the streams, writes the header, feeds both encoders
 * in time order, flushes them and writes the trailer; that order is required. Writer owns the
 * FFmpeg objects that all these steps share, and its Encode method carries each frame to the
 * muxer. FlatColourMovie only builds a recipe, whose painter runs later, once per picture.
 */
#include "tools/moviegen/movie_writer.h"

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr int kRate = 44100;

struct Writer {
  AVFormatContext* oc = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;

  // Runs on each return from WriteMpegMovie, even halfway through setup: the members start null
  // and FFmpeg's free functions accept that. The output must be closed before the context that
  // holds its pointer is freed.
  ~Writer() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }

  // Sends one frame, then writes out whatever packets are ready, which may be none. A null frame
  // starts the final drain, after which the encoder takes no more input. EAGAIN means it wants
  // another frame and EOF that it is drained, so both count as success.
  bool Encode(AVCodecContext* c, AVStream* st, const AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // Writing the header may change the stream's time base, so it is read here for each packet.
      // With a 1/90000 base, picture 1 at 25 fps becomes timestamp 3600.
      av_packet_rescale_ts(packet, c->time_base, st->time_base);
      packet->stream_index = st->index;
      // The muxer takes over the packet's data and leaves the packet blank, ready for the next
      // receive.
      if (av_interleaved_write_frame(oc, packet) < 0) return false;
    }
  }
};
}  // namespace

MovieRecipe FlatColourMovie(std::initializer_list<uint32_t> colours, int framesEach) {
  MovieRecipe r;
  std::vector<uint32_t> list(colours);
  r.frames = int(list.size()) * framesEach;
  // The painter keeps its own copy of the colours, since the initializer list's storage may be
  // gone when it runs. With framesEach 3, pictures 0 to 2 use the first colour and 3 to 5 the
  // second.
  r.paint = [list, framesEach](int index, uint8_t* rgb, int w, int h) {
    uint32_t c = list[size_t(index / framesEach)];
    for (int i = 0; i < w * h; ++i) {
      rgb[3 * i] = uint8_t(c >> 16);
      rgb[3 * i + 1] = uint8_t(c >> 8);
      rgb[3 * i + 2] = uint8_t(c);
    }
  };
  return r;
}

bool WriteMpegMovie(const std::string& path, const MovieRecipe& m, std::string* error) {
  // Returns false so that callers can write "return fail(...)"; error may be null.
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  // The muxer's advice on player buffer sizes is not for us.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  Writer w;
  if (avformat_alloc_output_context2(&w.oc, nullptr, m.container, path.c_str()) < 0) return fail("no such muxer");
  w.packet = av_packet_alloc();
  w.frame = av_frame_alloc();
  if (!w.packet || !w.frame) return fail("out of memory");
  if (m.frames > 0) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec || !(w.video = avcodec_alloc_context3(codec))) return fail("no MPEG-1 video encoder");
    w.video->width = m.width;
    w.video->height = m.height;
    // One tick is one picture, so the picture number serves directly as the timestamp.
    w.video->time_base = AVRational{1, m.fps};
    w.video->framerate = AVRational{m.fps, 1};
    w.video->pix_fmt = AV_PIX_FMT_YUV420P;
    w.video->gop_size = 12;
    w.video->max_b_frames = 0;
    w.video->bit_rate = 1500000;
    if (avcodec_open2(w.video, codec, nullptr) < 0) return fail("cannot open the video encoder");
    w.videoStream = avformat_new_stream(w.oc, nullptr);
    if (!w.videoStream) return fail("out of memory");
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    w.videoStream->time_base = w.video->time_base;
  }
  const double seconds = m.soundSeconds > 0 ? m.soundSeconds : double(m.frames) / m.fps;
  if (m.toneHz > 0) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec || !(w.audio = avcodec_alloc_context3(codec))) return fail("no MPEG audio encoder");
    w.audio->sample_rate = kRate;
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&w.audio->ch_layout, &stereo);
    w.audio->bit_rate = 192000;
    w.audio->time_base = AVRational{1, kRate};
    if (avcodec_open2(w.audio, codec, nullptr) < 0) return fail("cannot open the audio encoder");
    w.audioStream = avformat_new_stream(w.oc, nullptr);
    if (!w.audioStream) return fail("out of memory");
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
  }
  // Checked before the file is opened, so an empty recipe does not create or truncate anything.
  if (!w.video && !w.audio) return fail("nothing to write");
  if (avio_open(&w.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot create the file");
  // Both streams must exist by now, as the header describes them.
  if (avformat_write_header(w.oc, nullptr) < 0) return fail("cannot write the header");

  // One buffer serves all pictures. It starts zeroed, so a recipe without a painter gives black,
  // and a painter that skips pixels keeps those of the picture before.
  std::vector<uint8_t> rgb(size_t(m.width) * m.height * 3);
  if (w.video) {
    w.sws = sws_getContext(m.width, m.height, AV_PIX_FMT_RGB24, m.width, m.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                           nullptr, nullptr, nullptr);
    if (!w.sws) return fail("no colour converter");
  }
  // 75 pictures at 25 fps last 3 seconds, which makes 132300 samples.
  const int64_t totalSamples = w.audio ? int64_t(seconds * kRate) : 0;
  int64_t samples = 0;
  int picture = 0;
  // The test below compares picture / fps with samples / kRate, cross-multiplied to stay in
  // integers, and a tie goes to the picture. At 25 fps, picture 1 waits until 1764 samples are
  // queued. The else branch is reached only while samples remain, so w.audio is set there.
  while ((w.video && picture < m.frames) || samples < totalSamples) {
    // Whichever stream is behind in time gets its next frame.
    const bool videoNext = w.video && picture < m.frames &&
                           (samples >= totalSamples || int64_t(picture) * kRate <= samples * m.fps);
    // The encoder may still hold the last buffer, so this drops only our reference and a fresh
    // buffer is allocated below. It also clears the fields left by the other kind of frame.
    av_frame_unref(w.frame);
    if (videoNext) {
      w.frame->format = AV_PIX_FMT_YUV420P;
      w.frame->width = m.width;
      w.frame->height = m.height;
      if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
      if (m.paint) m.paint(picture, rgb.data(), m.width, m.height);
      const uint8_t* src[1] = {rgb.data()};
      const int stride[1] = {m.width * 3};
      sws_scale(w.sws, src, stride, 0, m.height, w.frame->data, w.frame->linesize);
      w.frame->pts = picture++;
      if (!w.Encode(w.video, w.videoStream, w.frame)) return fail("video encoding failed");
    } else {
      // Set by the encoder when it was opened; for MP2 it is 1152 samples per channel.
      const int n = w.audio->frame_size;
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->nb_samples = n;
      w.frame->sample_rate = kRate;
      av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
      if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
      auto* out = reinterpret_cast<int16_t*>(w.frame->data[0]);
      for (int i = 0; i < n; ++i) {
        const int64_t s = samples + i;
        // The phase comes from the absolute sample number, so the tone joins smoothly across
        // frames. Past the end, the last frame is filled with silence: 132300 samples take 115
        // frames, the last 180 samples being zero.
        const int16_t v = s < totalSamples ? int16_t(std::lround(12000 * std::sin(2 * M_PI * m.toneHz * s / kRate))) : 0;
        out[2 * i] = out[2 * i + 1] = v;
      }
      w.frame->pts = samples;
      samples += n;
      if (!w.Encode(w.audio, w.audioStream, w.frame)) return fail("audio encoding failed");
    }
  }
  // Packets still held by the encoders must reach the muxer before the trailer closes the file.
  if ((w.video && !w.Encode(w.video, w.videoStream, nullptr)) || (w.audio && !w.Encode(w.audio, w.audioStream, nullptr)))
    return fail("flushing the encoders failed");
  if (av_write_trailer(w.oc) < 0) return fail("cannot finish the file");
  return true;
}
