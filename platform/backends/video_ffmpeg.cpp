// kaleno_video.so: movie files decoded with FFmpeg. Only the descriptor handed
// over is read (FFmpeg opens no file, URL or other protocol by name), and only
// the common movie containers are recognised, so a file cannot make the
// decoder reach anything else.
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/backends/video_backend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
// Demuxers by name: program and transport streams, raw MPEG video, AVI,
// QuickTime/MP4, Matroska/WebM, Ogg and ASF/WMV. Playlists and image
// sequences (which name other files) are not among them.
constexpr const char* kContainers = "mpeg,mpegts,mpegvideo,avi,mov,matroska,ogg,asf";
// In pixels, for the file's pictures and for the output alike. At the limit a BGRA row takes 16384
// * 4 = 65536 bytes.
constexpr int kMaxSide = 16384;
// A stream whose packets pile up unread (the other stream is far ahead in the
// file) loses its oldest ones rather than all memory.
constexpr size_t kMaxQueuedPackets = 2048;

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// One stream of the file with its decoder. The queue owns packets that were read but not yet sent
// to the decoder. `flushed` means the decoder has been told that no more input comes, `ended` that
// it gives no more frames. A stream starts as ended, so one that was never opened decodes nothing.
struct Stream {
  int index = -1;
  AVCodecContext* codec = nullptr;
  std::deque<AVPacket*> packets;
  bool flushed = false;
  bool ended = true;
  AVRational timeBase{1, 1000};
  int64_t start = 0;

  void Close() {
    for (AVPacket* p : packets) av_packet_free(&p);
    packets.clear();
    avcodec_free_context(&codec);
    index = -1;
    flushed = false;
    ended = true;
  }
};

// Reads of the movie's descriptor at a position of its own, so the
// descriptor's shared offset does not matter.
struct Source {
  int fd = -1;
  int64_t at = 0;

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* s = static_cast<Source*>(opaque);
    ssize_t n;
    do n = pread(s->fd, buffer, size_t(size), s->at);
    while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    // FFmpeg expects the end of the data as this code, not as a count of 0.
    if (n == 0) return AVERROR_EOF;
    s->at += n;
    return int(n);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<Source*>(opaque);
    struct stat st;
    // AVSEEK_FORCE is a flag that may be mixed into `whence`; left in, it would make the
    // comparisons below fail. AVSEEK_SIZE asks for the file's size and moves nothing.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
      if (fstat(s->fd, &st) != 0) return AVERROR(errno);
      if (whence == AVSEEK_SIZE) return st.st_size;
      offset += st.st_size;
    } else if (whence == SEEK_CUR) {
      offset += s->at;
    } else if (whence != SEEK_SET) {
      return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    return s->at = offset;
  }
};

// Demuxers that would open further files by name (a reference in a QuickTime
// file, say) get nothing.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Pictures and sound come from one demuxer, each at its own pace: whichever side needs a packet
// reads on, and what belongs to the other waits in that one's queue. `pcm` holds resampled stereo
// not yet handed out, from `pcmRead` on.
struct Movie {
  AVFormatContext* format = nullptr;
  Source source;
  AVIOContext* io = nullptr;
  Stream video, audio;
  bool demuxEnded = false;
  int width = 0, height = 0, rate = 44100;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVChannelLayout swrLayout{};
  int swrFormat = -1, swrRate = 0;
  bool swrFlushed = false;
  AVFrame* scratch = nullptr;
  AVFrame* next = nullptr;  // decoded, not yet due
  AVFrame* due = nullptr;   // the newest picture due
  bool haveNext = false;
  int64_t nextMs = 0, lastMs = -1, frameMs = 40, picturesEnd = -1;
  std::vector<int16_t> pcm;
  size_t pcmRead = 0;

  ~Movie() { Close(); }

  // Frees everything and goes back to the state before opening, apart from the output size and
  // rate, which OpenMovie sets anew. It can run on a half-opened movie and more than once, since
  // every pointer is null afterwards. The format context goes before `io`, which it reads through.
  void Close() {
    video.Close();
    audio.Close();
    avformat_close_input(&format);
    // FFmpeg may have replaced the buffer it was given at the start, so the current one is freed,
    // and separately: freeing the context does not free it.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    source = Source{};
    sws_freeContext(sws);
    sws = nullptr;
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    swrFormat = -1;
    swrRate = 0;
    swrFlushed = false;
    av_frame_free(&scratch);
    av_frame_free(&next);
    av_frame_free(&due);
    demuxEnded = haveNext = false;
    nextMs = 0, lastMs = -1, frameMs = 40, picturesEnd = -1;
    pcm.clear();
    pcmRead = 0;
  }

  bool OpenStream(AVMediaType type, Stream* s) {
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return false;
    AVStream* st = format->streams[index];
    // Cover art in a music file is listed as a video stream; passing it over leaves such a file as
    // sound alone.
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
    const AVCodecParameters* par = st->codecpar;
    if (type == AVMEDIA_TYPE_VIDEO &&
        (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide))
      return false;
    AVCodecContext* c = avcodec_alloc_context3(decoder);
    if (!c) return false;
    if (avcodec_parameters_to_context(c, par) < 0) {
      avcodec_free_context(&c);
      return false;
    }
    c->pkt_timebase = st->time_base;
    if (avcodec_open2(c, decoder, nullptr) < 0) {
      avcodec_free_context(&c);
      return false;
    }
    // The stream is filled in only once the decoder is open, so a failure above leaves it closed,
    // and a set `codec` means a usable stream.
    s->index = index;
    s->codec = c;
    s->ended = false;
    s->flushed = false;
    s->timeBase = st->time_base;
    s->start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    return true;
  }

  // One packet from the file into its stream's queue; false at the end.
  bool ReadPacket() {
    if (demuxEnded) return false;
    AVPacket* p = av_packet_alloc();
    // A failed allocation or a read error counts as the end of the file: the streams still play
    // what is queued, then finish.
    if (!p || av_read_frame(format, p) < 0) {
      av_packet_free(&p);
      demuxEnded = true;
      return false;
    }
    Stream* s = p->stream_index == video.index && video.codec   ? &video
                : p->stream_index == audio.index && audio.codec ? &audio
                                                                 : nullptr;
    // Packets of streams that are not in use, subtitles for instance, are dropped. The answer is
    // still true, so that Decode goes on reading.
    if (!s) {
      av_packet_free(&p);
      return true;
    }
    s->packets.push_back(p);
    if (s->packets.size() > kMaxQueuedPackets) {
      av_packet_free(&s->packets.front());
      s->packets.pop_front();
    }
    return true;
  }

  // The stream's next frame into `out`; false once it has no more.
  bool Decode(Stream* s, AVFrame* out) {
    // The decoder is emptied first, and gets a packet only when it asks for one (EAGAIN). With no
    // packet queued, one is read from the file, which may feed the other stream instead, hence the
    // loop. At the end of the file a single null packet makes the decoder release the frames it
    // holds back. Any other result, its end of stream included, ends the stream for good.
    while (!s->ended) {
      int r = avcodec_receive_frame(s->codec, out);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) break;
      if (s->packets.empty()) {
        if (ReadPacket()) continue;
        if (s->flushed) break;
        avcodec_send_packet(s->codec, nullptr);
        s->flushed = true;
        continue;
      }
      // Damaged packets are passed over; the decoder goes on with the next.
      avcodec_send_packet(s->codec, s->packets.front());
      av_packet_free(&s->packets.front());
      s->packets.pop_front();
    }
    s->ended = true;
    return false;
  }

  // Times count from the stream's own start. With a time base of 1/90000 and a start of 126000, a
  // timestamp of 216000 gives 90000 ticks, or 1000 ms.
  int64_t Milliseconds(const Stream& s, int64_t ts) const {
    return av_rescale_q(ts - s.start, s.timeBase, AVRational{1, 1000});
  }

  bool Convert(const AVFrame* f, uint32_t* bgra) {
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxSide || f->height > kMaxSide || f->format < 0) return false;
    // The scaler is reused while size and format stay the same and rebuilt when they change in
    // mid-file. The output is always `width` by `height` with no gap between rows, so `bgra` needs
    // room for width * height pixels.
    sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), width, height, AV_PIX_FMT_BGRA,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return false;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(bgra), nullptr, nullptr, nullptr};
    int stride[4] = {width * 4, 0, 0, 0};
    return sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride) > 0;
  }

  // Keeps the resampler while the sound's format, rate and channel layout stay as they were, and
  // builds a new one when any of them changes. On false `swr` is null, and the callers pass over
  // that frame.
  bool PrepareResampler(const AVFrame* f) {
    if (swr && swrFormat == f->format && swrRate == f->sample_rate &&
        av_channel_layout_compare(&swrLayout, &f->ch_layout) == 0)
      return true;
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || f->format < 0) return false;
    AVChannelLayout in{};
    // Some files give only a number of channels, not their places; the usual layout for that
    // number is then assumed, stereo for 2.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, f->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &f->ch_layout) < 0)
      return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, rate, &in, AVSampleFormat(f->format), f->sample_rate,
                            0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      av_channel_layout_uninit(&in);
      return false;
    }
    av_channel_layout_uninit(&in);
    // The frame's own layout is remembered, not the one filled in above; otherwise a frame without
    // places would never match, and each would rebuild the resampler.
    av_channel_layout_copy(&swrLayout, &f->ch_layout);
    swrFormat = f->format;
    swrRate = f->sample_rate;
    return true;
  }

  // Resamples a frame (or, with null, what the resampler still holds) onto pcm.
  void Resample(const AVFrame* f) {
    if (!swr) return;
    const int in = f ? f->nb_samples : 0;
    // This is an upper bound that includes what the resampler still holds. `pcm` grows by that
    // much and is then cut to what came: with room for 1100 frames and 1024 delivered, 2048 values
    // stay. An error adds nothing.
    const int room = swr_get_out_samples(swr, in);
    if (room <= 0) return;
    const size_t at = pcm.size();
    pcm.resize(at + size_t(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data() + at);
    int got = swr_convert(swr, &out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, in);
    pcm.resize(at + size_t(std::max(got, 0)) * 2);
  }
};

bool OpenMovie(Movie& m, int fd, int width, int height, int audioRate, std::string* error) {
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  m.Close();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    m.Close();
    return false;
  };
  if (fd < 0 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || audioRate <= 0)
    return fail("Invalid argument");
  m.width = width;
  m.height = height;
  m.rate = audioRate;
  constexpr int kBuffer = 64 * 1024;
  m.source.fd = fd;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  // The context keeps the address of `m.source`, so a Movie must stay where it is while open.
  if (buffer) m.io = avio_alloc_context(buffer, kBuffer, 0, &m.source, Source::Read, nullptr, Source::Seek);
  if (!m.io) {
    // Without a context Close cannot reach the buffer, so it is freed here.
    av_free(buffer);
    return fail(ErrorText(AVERROR(ENOMEM)));
  }
  m.format = avformat_alloc_context();
  if (!m.format) return fail(ErrorText(AVERROR(ENOMEM)));
  m.format->pb = m.io;
  m.format->io_open = RefuseOpen;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kContainers, 0);
  // On failure this call frees the format context and nulls the pointer, so the Close in `fail`
  // does not free it twice.
  int r = avformat_open_input(&m.format, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (r < 0) return fail(ErrorText(r));
  if ((r = avformat_find_stream_info(m.format, nullptr)) < 0) return fail(ErrorText(r));
  if (m.OpenStream(AVMEDIA_TYPE_VIDEO, &m.video)) {
    AVRational fps = av_guess_frame_rate(m.format, m.format->streams[m.video.index], nullptr);
    // The length of one picture, for pictures without a time and for the end of the last one:
    // 30000/1001 a second gives 1000 * 1001 / 30000 = 33 ms. With no known rate it stays at 40.
    if (fps.num > 0 && fps.den > 0) m.frameMs = std::clamp<int64_t>(int64_t(1000) * fps.den / fps.num, 1, 1000);
  }
  m.OpenStream(AVMEDIA_TYPE_AUDIO, &m.audio);
  if (!m.video.codec && !m.audio.codec) return fail("No video or audio stream that can be decoded");
  m.scratch = av_frame_alloc();
  m.next = av_frame_alloc();
  m.due = av_frame_alloc();
  if (!m.scratch || !m.next || !m.due) return fail(ErrorText(AVERROR(ENOMEM)));
  // A stream that yields nothing at all is not playable either.
  if (m.video.codec && m.Decode(&m.video, m.next)) {
    m.haveNext = true;
    int64_t ts = m.next->best_effort_timestamp;
    m.nextMs = ts == AV_NOPTS_VALUE ? 0 : m.Milliseconds(m.video, ts);
  }
  if (!m.haveNext) {
    // Closing the stream makes HasVideo answer 0 and has later video packets dropped. The sound
    // must then yield a frame, and that frame goes into `pcm`, so the test does not cost the start
    // of the sound.
    m.video.Close();
    if (!m.audio.codec || !m.Decode(&m.audio, m.scratch)) return fail("No video or audio stream that can be decoded");
    if (m.PrepareResampler(m.scratch)) m.Resample(m.scratch);
    av_frame_unref(m.scratch);
  }
  return true;
}

// Steps forward to the newest picture due at `ms` and converts only that one. With pictures at 0,
// 40, 80 and 120, a first call for 100 writes the one at 80 and keeps 120 in `next`; a call for
// 110 then returns false and leaves `bgra` alone. An earlier `ms` never goes back.
bool PictureAt(Movie& m, int64_t ms, uint32_t* bgra) {
  if (!m.video.codec || !bgra) return false;
  bool fresh = false;
  for (;;) {
    if (!m.haveNext) {
      if (!m.Decode(&m.video, m.next)) {
        // The last picture stands for one picture length: at 1960 with 40 ms each, the pictures
        // end at 2000. Until this point the value is -1.
        if (m.picturesEnd < 0) m.picturesEnd = m.lastMs < 0 ? 0 : m.lastMs + m.frameMs;
        break;
      }
      m.haveNext = true;
      int64_t ts = m.next->best_effort_timestamp;
      m.nextMs = ts == AV_NOPTS_VALUE ? m.lastMs + m.frameMs : m.Milliseconds(m.video, ts);
    }
    if (m.nextMs > ms) break;
    av_frame_unref(m.due);
    av_frame_move_ref(m.due, m.next);
    m.haveNext = false;
    // A timestamp that jumps back does not pull this back, so the end is reckoned from the latest
    // picture.
    m.lastMs = std::max(m.lastMs, m.nextMs);
    fresh = true;
  }
  return fresh && m.Convert(m.due, bgra);
}

uint32_t ReadAudio(Movie& m, int16_t* out, uint32_t frames) {
  if (!m.audio.codec) return 0;
  // `pcm` counts single values, two to a frame, hence the halving. Decoding goes on until the
  // request is covered or the sound is used up, so fewer frames than asked for come only at the
  // end.
  while ((m.pcm.size() - m.pcmRead) / 2 < frames && !m.swrFlushed) {
    if (m.Decode(&m.audio, m.scratch)) {
      if (m.PrepareResampler(m.scratch)) m.Resample(m.scratch);
      av_frame_unref(m.scratch);
    } else {
      // The resampler holds back a few samples while it waits for more input; they are fetched
      // once, after the last frame.
      m.Resample(nullptr);
      m.swrFlushed = true;
    }
  }
  const uint32_t n = uint32_t(std::min<size_t>(frames, (m.pcm.size() - m.pcmRead) / 2));
  std::copy_n(m.pcm.data() + m.pcmRead, size_t(n) * 2, out);
  m.pcmRead += size_t(n) * 2;
  if (m.pcmRead == m.pcm.size()) {
    m.pcm.clear();
    m.pcmRead = 0;
  }
  return n;
}

Movie& Of(void* movie) { return *static_cast<Movie*>(movie); }
const Movie& Of(const void* movie) { return *static_cast<const Movie*>(movie); }

void* Open(int fd, int width, int height, int audioRate, char* error, size_t capacity) {
  Movie* m = new Movie;
  std::string why;
  if (OpenMovie(*m, fd, width, height, audioRate, &why)) return m;
  if (error && capacity) std::snprintf(error, capacity, "%s", why.c_str());
  delete m;
  return nullptr;
}

void Close(void* movie) { delete static_cast<Movie*>(movie); }
int HasVideo(const void* movie) { return Of(movie).video.codec != nullptr; }
int HasAudio(const void* movie) { return Of(movie).audio.codec != nullptr; }
int PictureAtMs(void* movie, int64_t ms, uint32_t* bgra) { return PictureAt(Of(movie), ms, bgra); }

int64_t PicturesEnd(const void* movie) {
  const Movie& m = Of(movie);
  return m.video.codec ? m.picturesEnd : 0;
}

uint32_t ReadAudioFrames(void* movie, int16_t* out, uint32_t frames) { return ReadAudio(Of(movie), out, frames); }

int AudioEnded(const void* movie) {
  const Movie& m = Of(movie);
  return !m.audio.codec || (m.swrFlushed && m.pcm.size() == m.pcmRead);
}

// The entries go by position and several share a type, so two in the wrong order could still
// compile.
const KalenoVideoBackend kBackend = {KALENO_VIDEO_ABI, Open,        Close,           HasVideo,
                                     HasAudio,         PictureAtMs, PicturesEnd,     ReadAudioFrames,
                                     AudioEnded};
}  // namespace

extern "C" __attribute__((visibility("default"))) const void* kaleno_video_backend() {
  return &kBackend;
}
