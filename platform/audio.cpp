/*
 * Plays PCM sound through SDL by summing buffers and pull sources into a float stereo accumulator,
 * which is then scaled, clamped and packed into the output format. SDL's audio thread enters at
 * OutputCallback and holds the device's mutex for the whole mix; engine calls take the same mutex
 * to change what the mixer reads. A device is created first, then given its primary buffer, and
 * only then a format, which opens the output. Buffers point back to their device until either side
 * is released. AudioQueue hangs on as a pull source with a second mutex for its samples.
 */
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/sjis.h"

namespace {
// SDL counts subsystem starts, so each success here needs one StopSdlAudio. Enumerating devices
// while one is open therefore does not shut down its audio.
bool StartSdlAudio() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "kaleno");
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void StopSdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

// Hundredths of a decibel to an amplitude factor: -2000 is -20 dB and gives 0.1, 0 gives 1. The
// minimum is cut to exact silence instead of the small factor the formula would leave.
float GainOf(int32_t volume) { return volume <= DSBVOLUME_MIN ? 0.f : std::pow(10.f, float(volume) / 2000.f); }

// Copied bytewise because a frame's address need not suit an int16_t read.
int16_t Sample16(const uint8_t* p) {
  int16_t v;
  memcpy(&v, p, 2);
  return v;
}

// One source frame as a left and right sample in 16-bit units.
template <int Bits, bool Mono>
inline void Fetch(const uint8_t* frame, float* l, float* r) {
  // 8-bit PCM is unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes 32512. Of
  // a frame with more than two channels only the first two are heard.
  if constexpr (Bits == 16) {
    *l = Sample16(frame);
    *r = Mono ? *l : Sample16(frame + 2);
  } else {
    *l = float((int(frame[0]) - 128) * 256);
    *r = Mono ? *l : float((int(frame[1]) - 128) * 256);
  }
}

struct MixState {
  const uint8_t* data;
  uint64_t frames;
  // Bytes from one frame to the next, whatever number of channels Fetch reads.
  uint32_t block;
  uint64_t step;  // 32.32 source frames per output frame
  float gain;
  bool looping;
};

// Mixes up to `count` output frames; returns false when a sound played once ends.
template <int Bits, bool Mono>
bool MixLoop(const MixState& m, uint64_t* pos, float* acc, uint32_t count) {
  // Buffer sizes stay below 2^28 bytes, so the frame count shifted by 32 bits still fits, with
  // room for a step past the end.
  const uint64_t end = m.frames << 32;
  uint64_t p = *pos;
  for (uint32_t i = 0; i < count; ++i) {
    if (p >= end) {
      if (!m.looping) {
        *pos = 0;
        return false;
      }
      // A remainder, not one subtraction: a step may be longer than a very short loop. The
      // fraction survives, so the loop keeps its pitch.
      p %= end;
    }
    uint64_t idx = p >> 32;
    uint32_t frac = uint32_t(p);
    float l, r;
    Fetch<Bits, Mono>(m.data + idx * m.block, &l, &r);
    if (frac) {
      // Linear interpolation towards the next frame (the first one when looping).
      uint64_t next = idx + 1 < m.frames ? idx + 1 : (m.looping ? 0 : idx);
      float l1, r1;
      Fetch<Bits, Mono>(m.data + next * m.block, &l1, &r1);
      float t = float(frac) * (1.f / 4294967296.f);
      l += (l1 - l) * t;
      r += (r1 - r) * t;
    }
    acc[2 * i] += l * m.gain;
    acc[2 * i + 1] += r * m.gain;
    p += m.step;
  }
  // A sound that ends exactly with this block is reported now, not one block later, and is rewound
  // so that the next Play starts from the beginning.
  if (p >= end && !m.looping) {
    *pos = 0;
    return false;
  }
  *pos = m.looping && p >= end ? p % end : p;
  return true;
}
}  // namespace

void EnumerateAudioDevices(const AudioDeviceCallback& callback) {
  if (!callback(nullptr, SJ("プライマリ サウンド ドライバ"))) return;
  if (!StartSdlAudio()) return;
  int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (!name) continue;
    std::string id = name;
    if (!callback(id.c_str(), Utf8ToSjis(id).c_str())) break;
  }
  StopSdlAudio();
}

// ---- device ----

AudioDevice* AudioDevice::Create(const char* id) {
  if (!StartSdlAudio()) return nullptr;
  if (id) {
    // An unknown name fails here, before any device object exists. The subsystem start taken above
    // is given back on this and every later failure; on success Release gives it back.
    bool known = false;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n && !known; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      known = name && strcmp(name, id) == 0;
    }
    if (!known) {
      StopSdlAudio();
      return nullptr;
    }
  }
  auto* d = new (std::nothrow) AudioDevice;
  if (!d) {
    StopSdlAudio();
    return nullptr;
  }
  d->hasId_ = id != nullptr;
  if (id) d->id_ = id;
  return d;
}

// Call this without holding mutex_: closing waits for a running callback, and that callback may
// itself be waiting for the mutex.
void AudioDevice::CloseOutput() {
  if (output_) SDL_CloseAudioDevice(output_);
  output_ = 0;
}

void AudioDevice::Release() {
  CloseOutput();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Buffers are detached, not deleted: their holders still have to call Release on each, which
    // then skips the device's list.
    for (AudioBuffer* b : buffers_) {
      b->device_ = nullptr;
      b->playing_ = false;
    }
    buffers_.clear();
    pulls_.clear();
  }
  StopSdlAudio();
  delete this;
}

bool AudioDevice::SetCooperativeLevel(void*, int level) { return level >= DSSCL_NORMAL && level <= DSSCL_WRITEPRIMARY; }

// Opens nothing; it only unlocks the format and master volume calls, which fail until this has
// succeeded.
bool AudioDevice::CreatePrimaryBuffer(uint32_t caps) {
  if (!(caps & DSBCAPS_PRIMARYBUFFER)) return false;
  primary_ = true;
  return true;
}

bool AudioDevice::SetPrimaryFormat(int channels, int rate, int bits) {
  if (!primary_ || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < int(DSBFREQUENCY_MIN) ||
      rate > int(DSBFREQUENCY_MAX))
    return false;
  // The old output goes first, as its callback would divide its byte count by the new frame size.
  // If opening then fails, there is no output at all, and the new format stays recorded.
  CloseOutput();
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = Uint8(channels);
  want.samples = 1024;
  want.callback = OutputCallback;
  want.userdata = this;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_ = channels;
    rate_ = rate;
    bits_ = bits;
    mixed_ = 0;
  }
  // SDL converts to whatever the hardware takes; the mix is always in this format.
  output_ = SDL_OpenAudioDevice(hasId_ ? id_.c_str() : nullptr, 0, &want, &have, 0);
  if (!output_) return false;
  // SDL opens a device paused; the callback starts with this call.
  SDL_PauseAudioDevice(output_, 0);
  return true;
}

bool AudioDevice::GetMasterVolume(int32_t* volume) {
  if (!primary_ || !volume) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  *volume = masterVolume_;
  return true;
}

bool AudioDevice::SetMasterVolume(int32_t volume) {
  if (!primary_ || volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  masterVolume_ = volume;
  masterGain_ = GainOf(volume);
  return true;
}

AudioBuffer* AudioDevice::CreateBuffer(const WAVEFORMATEX& f, uint32_t bytes, uint32_t caps) {
  // The block size must match the channels and bits exactly, for example 4 for 16-bit stereo.
  // Later divisions by it and the mixer's frame reads rely on that.
  if ((caps & DSBCAPS_PRIMARYBUFFER) || f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 8 ||
      (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
      f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX || bytes < DSBSIZE_MIN ||
      bytes > DSBSIZE_MAX)
    return nullptr;
  auto* b = new (std::nothrow) AudioBuffer;
  if (!b) return nullptr;
  try {
    b->data_.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    delete b;
    return nullptr;
  }
  b->format_ = f;
  b->format_.cbSize = 0;
  // Rounded down: trailing bytes short of a frame are never played, and a buffer smaller than one
  // block has no frames.
  b->frames_ = bytes / f.nBlockAlign;
  b->device_ = this;
  std::lock_guard<std::mutex> lock(mutex_);
  buffers_.push_back(b);
  return b;
}

int AudioDevice::AddPullSource(AudioPull pull) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int id = nextPull_++;
  pulls_.emplace_back(id, std::move(pull));
  return id;
}

void AudioDevice::RemovePullSource(int id) {
  // Waits for a mix in progress, which is why the source is not called afterwards. A pull function
  // must not call this itself, since the mixer already holds this mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(pulls_, [id](const auto& p) { return p.first == id; });
}

uint64_t AudioDevice::MixedFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mixed_;
}

void AudioDevice::MixBuffer(AudioBuffer* b, float* acc, uint32_t frames) {
  // The step is the ratio of the rates in 32.32: 22050 Hz into 44100 Hz gives half a frame, so
  // every second output frame is interpolated.
  MixState m{b->data_.data(), b->frames_, b->format_.nBlockAlign,
             (uint64_t(b->format_.nSamplesPerSec) << 32) / uint64_t(rate_), b->gain_, b->looping_};
  bool on;
  // Without a frame there is nothing to read, and a looping position would be divided by zero.
  if (m.frames == 0) {
    on = false;
    b->pos_ = 0;
  } else if (b->format_.wBitsPerSample == 16) {
    on = b->format_.nChannels == 1 ? MixLoop<16, true>(m, &b->pos_, acc, frames)
                                   : MixLoop<16, false>(m, &b->pos_, acc, frames);
  } else {
    on = b->format_.nChannels == 1 ? MixLoop<8, true>(m, &b->pos_, acc, frames)
                                   : MixLoop<8, false>(m, &b->pos_, acc, frames);
  }
  b->playing_ = on;
}

void AudioDevice::Mix(uint8_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  MixLocked(out, frames);
}

void AudioDevice::MixLocked(uint8_t* out, uint32_t frames) {
  // Most of a game's time nothing plays (a click wait without music): silence
  // then costs the output thread no arithmetic.
  const bool quiet = pulls_.empty() && std::none_of(buffers_.begin(), buffers_.end(), [](const AudioBuffer* b) {
                       return b->playing_ && b->directLocks_ == 0;
                     });
  if (quiet) {
    memset(out, bits_ == 16 ? 0 : 0x80, size_t(frames) * size_t(channels_) * size_t(bits_ / 8));
    mixed_ += frames;
    return;
  }
  // Sums may pass the 16-bit range here; they are clamped only after the master volume, so loud
  // sources can still be brought back into range.
  acc_.assign(size_t(frames) * 2, 0.f);
  for (AudioBuffer* b : buffers_)
    // A buffer being written in place is left out of the mix until it is unlocked.
    if (b->playing_ && b->directLocks_ == 0) MixBuffer(b, acc_.data(), frames);
  for (auto& [id, pull] : pulls_) pull(acc_.data(), frames, rate_);
  for (uint32_t i = 0; i < frames; ++i) {
    float l = acc_[2 * i] * masterGain_, r = acc_[2 * i + 1] * masterGain_;
    if (channels_ == 1) l = (l + r) * 0.5f;
    for (int c = 0; c < channels_; ++c) {
      long v = std::clamp(lrintf(c == 0 ? l : r), -32768L, 32767L);
      if (bits_ == 16) {
        int16_t s = int16_t(v);
        memcpy(out + (size_t(i) * channels_ + c) * 2, &s, 2);
      } else {
        // Keeps the high byte and shifts it to unsigned: -32768 gives 0, 0 gives 128 and 32767
        // gives 255.
        out[size_t(i) * channels_ + c] = uint8_t((v >> 8) + 128);
      }
    }
  }
  mixed_ += frames;
}

void AudioDevice::OutputCallback(void* user, uint8_t* stream, int len) {
  auto* d = static_cast<AudioDevice*>(user);
  std::lock_guard<std::mutex> lock(d->mutex_);
  // SDL counts bytes: 4096 of them in 16-bit stereo are 1024 frames. The lock is already held, so
  // Mix, which takes it again, cannot be used here.
  d->MixLocked(stream, uint32_t(len) / uint32_t(d->channels_ * d->bits_ / 8));
}

// ---- secondary buffer ----

// The device's mutex while the buffer still belongs to one (a detached buffer is
// no longer mixed, so nothing else reads it).
std::unique_lock<std::mutex> AudioBuffer::Guard() {
  return device_ ? std::unique_lock<std::mutex>(device_->mutex_) : std::unique_lock<std::mutex>();
}

void AudioBuffer::Release() {
  if (device_) {
    // Once the buffer is off the list under the lock, no mix can still be reading it and it can be
    // deleted. Copies from a Lock without its Unlock go with it.
    std::lock_guard<std::mutex> lock(device_->mutex_);
    auto& list = device_->buffers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  for (Staged& s : staged_) delete[] static_cast<uint8_t*>(s.copy);
  delete this;
}

bool AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
  if (p1) *p1 = nullptr;
  if (n1) *n1 = 0;
  if (p2) *p2 = nullptr;
  if (n2) *n2 = 0;
  const uint64_t size = data_.size();
  if (!p1 || !n1 || bytes == 0 || bytes > size || offset >= size) return false;
  // For a 1000-byte buffer, offset 900 and 300 bytes give 100 bytes at 900 and 200 from the start.
  // A caller that passes no second pair gets just the first part.
  uint32_t first = uint32_t(std::min<uint64_t>(bytes, size - offset));
  uint32_t second = p2 && n2 ? bytes - first : 0;
  // The mixer may be reading a playing buffer: the caller then gets copies that
  // Unlock writes back. They are allocated while the mixer's lock is not held
  // (and let go after it is), so the mixer never waits on the allocator. Only
  // the mixer stops a buffer meanwhile; staged_ is the engine's alone.
  auto direct = [&] {
    *p1 = data_.data() + offset;
    *n1 = first;
    if (second) {
      *p2 = data_.data();
      *n2 = second;
    }
    // Counts calls, not regions. A Play during such a lock is accepted, but the buffer is neither
    // mixed nor advanced until the count is back to zero.
    ++directLocks_;
    return true;
  };
  {
    auto guard = Guard();
    if (!playing_) return direct();
  }
  std::unique_ptr<uint8_t[]> copy1(new (std::nothrow) uint8_t[first]);
  std::unique_ptr<uint8_t[]> copy2(second ? new (std::nothrow) uint8_t[second] : nullptr);
  if (!copy1 || (second && !copy2)) return false;
  // Room is made now so that the additions below do not allocate under the lock.
  staged_.reserve(staged_.size() + 2);
  auto guard = Guard();
  // The sound may have ended while the copies were allocated; they are then dropped and the real
  // data is handed out.
  if (!playing_) return direct();
  // The copy starts with the present contents, so bytes the caller leaves untouched are written
  // back as they were.
  memcpy(copy1.get(), data_.data() + offset, first);
  staged_.push_back({copy1.get(), offset, first});
  *p1 = copy1.release();
  *n1 = first;
  if (second) {
    memcpy(copy2.get(), data_.data(), second);
    staged_.push_back({copy2.get(), 0, second});
    *p2 = copy2.release();
    *n2 = second;
  }
  return true;
}

bool AudioBuffer::Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) {
  std::unique_ptr<uint8_t[]> done[2];  // freed once the mixer's lock is let go
  auto guard = Guard();
  bool ok = true, direct = false;
  int k = 0;
  for (auto [p, n] : {std::pair{p1, n1}, std::pair{p2, n2}}) {
    if (!p) continue;
    auto it = std::find_if(staged_.begin(), staged_.end(), [p = p](const Staged& s) { return s.copy == p; });
    if (it != staged_.end()) {
      // Writes back no more than was lent, and less if the caller reports fewer bytes.
      memcpy(data_.data() + it->offset, it->copy, std::min(n, it->bytes));
      done[k++].reset(static_cast<uint8_t*>(it->copy));
      staged_.erase(it);
    } else if (p >= static_cast<void*>(data_.data()) && p < static_cast<void*>(data_.data() + data_.size())) {
      direct = true;
    } else {
      ok = false;
    }
  }
  // Once per call, even if both regions were direct, to match the single increment in Lock.
  if (direct && directLocks_ > 0) --directLocks_;
  return ok;
}

bool AudioBuffer::Play(uint32_t flags) {
  if (!device_) return false;
  auto guard = Guard();
  // The position is left alone, so this resumes after Stop; on a playing buffer it only changes
  // the looping.
  playing_ = true;
  looping_ = (flags & DSBPLAY_LOOPING) != 0;
  return true;
}

bool AudioBuffer::Stop() {
  auto guard = Guard();
  playing_ = false;
  return true;
}

bool AudioBuffer::SetCurrentPosition(uint32_t offset) {
  // With 4-byte blocks, offset 10 becomes frame 2.
  uint64_t frame = offset / format_.nBlockAlign;
  if (frame && frame >= frames_) return false;
  auto guard = Guard();
  pos_ = frame << 32;
  return true;
}

bool AudioBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  auto guard = Guard();
  // Drops the fraction of a frame. The position moves in whole mixed blocks, so it runs ahead in
  // jumps, not sample by sample.
  uint32_t at = uint32_t((pos_ >> 32) * format_.nBlockAlign);
  if (play) *play = at;
  if (write) *write = at;
  return true;
}

bool AudioBuffer::GetStatus(uint32_t* status) {
  if (!status) return false;
  auto guard = Guard();
  *status = playing_ ? DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0) : 0;
  return true;
}

bool AudioBuffer::SetVolume(int32_t volume) {
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return false;
  auto guard = Guard();
  volume_ = volume;
  gain_ = GainOf(volume);
  return true;
}

bool AudioBuffer::GetVolume(int32_t* volume) {
  if (!volume) return false;
  auto guard = Guard();
  *volume = volume_;
  return true;
}

// ---- queue ----

AudioQueue::AudioQueue(AudioDevice* device) : device_(device), state_(std::make_shared<State>()) {
  if (!device_) return;
  std::shared_ptr<State> st = state_;
  // The source shares ownership of the state, so the samples do not depend on the queue object's
  // life. The rate is ignored: samples must already be at the output rate.
  id_ = device_->AddPullSource([st](float* acc, uint32_t frames, int) {
    std::lock_guard<std::mutex> lock(st->mutex);
    const size_t available = (st->samples.size() - st->read) / 2;
    const size_t n = std::min<size_t>(frames, available);
    const int16_t* p = st->samples.data() + st->read;
    for (size_t i = 0; i < 2 * n; ++i) acc[i] += float(p[i]);
    st->read += 2 * n;
    // Played samples are dropped once they make up most of the store.
    if (st->read > 65536 && st->read * 2 > st->samples.size()) {
      st->samples.erase(st->samples.begin(), st->samples.begin() + std::ptrdiff_t(st->read));
      st->read = 0;
    }
  });
}

AudioQueue::~AudioQueue() {
  if (device_) device_->RemovePullSource(id_);
}

void AudioQueue::Write(const int16_t* samples, uint32_t frames) {
  // Growing the store may move it, so the mixer must not be reading it meanwhile.
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->samples.insert(state_->samples.end(), samples, samples + size_t(frames) * 2);
}

uint32_t AudioQueue::Queued() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Two samples make a frame. Frames leave this count when mixed, which is before they are heard.
  return uint32_t((state_->samples.size() - state_->read) / 2);
}

