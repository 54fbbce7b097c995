/*
 * Runs one sound channel: a device buffer that Load fills whole, or that LoadMusic starts and
 * repeated Update calls fill chunk by chunk while also moving any fade. decoded_ and total_
 * measure how far streaming has come, and decoder_ exists only while music is streamed. name_ lets
 * a load of the sound already present return at once. Most failed device calls go through Lost,
 * which empties the channel, so buffer_ may be null after a call that fails.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/ascii_case.h"
#include "settings/settings.h"
#include "sound/converter.h"
#include "sound/ds.h"

namespace {
constexpr uint32_t kBufferCaps = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_STICKYFOCUS |
                                 DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
// Breaks the build if the combined flags ever change value.
static_assert(kBufferCaps == 0x1C0C0);
// A sound shorter than this gets a buffer of kShortSoundBuffer bytes, silent past its end.
constexpr uint32_t kShortSound = 1000;
constexpr uint32_t kShortSoundBuffer = 44100;

int SilenceByte(const WAVEFORMATEX& f) { return f.wBitsPerSample == 8 ? 0x80 : 0; }

bool DeviceReady() { return SoundDevice && SoundDevice->IsOpen(); }

}  // namespace

CDSB::~CDSB() { Release(); }

// Clearing name_ makes the next load of the same path read the file again. owner_ is left alone:
// LoadMusic sets it before calling this and needs it for later error reports.
void CDSB::Release() {
  if (buffer_) {
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
    buffer_->Release();
    buffer_ = nullptr;
  }
  if (decoder_) {
    if (decoded_ != total_) decoder_->CloseStream();
    delete decoder_;
    decoder_ = nullptr;
  }
  decoded_ = total_ = 0;
  name_[0] = 0;
  volume_ = 0;
  fadeLevel_ = -1;
  fadeStep_ = 0;
  loop_ = 0;
}

// Always false, so callers can return it directly. Pointers from an earlier Lock must not be used
// afterwards, as the buffer is gone.
bool CDSB::Lost() {
  ShowDirectSoundError(owner_);
  Release();
  return false;
}

// Overwrites buffer_, so the channel must have been released before.
bool CDSB::NewBuffer(const WAVEFORMATEX& format, uint32_t bytes) {
  buffer_ = SoundDevice->Device()->CreateBuffer(format, bytes, kBufferCaps);
  return buffer_ != nullptr;
}

// Silence is 0x80 for 8-bit samples and 0 for 16-bit ones. A failure here is
// not reported: the sound still plays, followed by whatever the buffer holds.
void CDSB::FillSilence() {
  void* p;
  uint32_t n;
  if (!buffer_->Lock(0, buffer_->Size(), &p, &n, nullptr, nullptr)) return;
  memset(p, SilenceByte(buffer_->Format()), n);
  buffer_->Unlock(p, n, nullptr, 0);
}

// Empties the channel first, name included, which is why Load sets the name only at the end. A
// sound of 600 bytes gets a buffer of 44100. SoundDevice must exist; Load has checked that.
bool CDSB::CreateBuffer(const WAVEFORMATEX& format, uint32_t bytes) {
  Release();
  owner_ = SoundDevice->Owner();
  bool isShort = bytes < kShortSound;
  if (!NewBuffer(format, isShort ? kShortSoundBuffer : bytes)) return Lost();
  if (isShort) FillSilence();
  return true;
}

bool CDSB::Lock(uint32_t bytes, void** pointer, uint32_t* size) {
  *pointer = nullptr;
  *size = 0;
  if (!buffer_) return false;
  if (!buffer_->Lock(0, bytes, pointer, size, nullptr, nullptr) || !*pointer || !*size) return Lost();
  return true;
}

bool CDSB::Unlock(void* pointer, uint32_t size) {
  if (!buffer_) return false;
  if (!buffer_->Unlock(pointer, size, nullptr, 0)) return Lost();
  return true;
}

// Names of up to 31 bytes fit. A longer one is stored as empty rather than cut, so it cannot be
// taken for another path with the same beginning; such a sound is decoded again on each load.
void CDSB::SetName(const char* path) {
  if (strlen(path) < sizeof name_)
    memcpy(name_, path, strlen(path) + 1);
  else
    name_[0] = 0;
}

bool CDSB::Load(const char* path) {
  if (!DeviceReady() || !path) return false;
  // A sound already loaded is kept as it is, playing or not. Past this point the old sound is gone
  // even if the new one fails to open.
  if (EqualIgnoringAsciiCase(name_, path)) return true;
  Release();
  fadeStep_ = 0;
  CACM acm;
  WAVEFORMATEX pcm{};
  if (!acm.Open(path) || !acm.SuggestFormat(&pcm, sizeof pcm)) return false;
  owner_ = SoundDevice->Owner();
  if (pcm.wFormatTag != WAVE_FORMAT_PCM) return Lost();
  uint32_t bytes;
  if (!acm.ConvertAll(&bytes) || bytes == 0) return false;
  if (!CreateBuffer(pcm, bytes)) return false;
  void* p;
  uint32_t n;
  if (!Lock(bytes, &p, &n)) return false;
  acm.CopyOut(p, n);
  if (!Unlock(p, n)) return false;
  decoded_ = total_ = 0;
  SetName(path);
  return true;
}

bool CDSB::LoadMusic(const char* path) {
  if (BgmAllBgm) return Load(path);
  if (!DeviceReady() || !path) return false;
  if (EqualIgnoringAsciiCase(name_, path)) return true;
  fadeStep_ = 0;
  owner_ = SoundDevice->Owner();
  Release();
  auto* acm = new CACM;
  WAVEFORMATEX pcm{};
  if (!acm->Open(path) || !acm->SuggestFormat(&pcm, sizeof pcm)) {
    delete acm;
    return false;
  }
  // The channel owns the decoder from here on; until now it had to be deleted by hand.
  decoder_ = acm;
  // From here every failure empties the channel, which also deletes the decoder.
  if (pcm.wFormatTag != WAVE_FORMAT_PCM) return Lost();
  // Streamed music needs the 'fact' chunk for its length.
  if (acm->OutputSize() == 0) return Lost();
  if (!acm->ReadSource()) {
    Release();
    return false;
  }
  total_ = acm->OutputSize();
  // A length no buffer can hold fails as the buffer creation.
  if (!NewBuffer(pcm, uint32_t(std::min<uint64_t>(total_, 0xFFFFFFFFu)))) return Lost();
  void* p;
  uint32_t n;
  if (!Lock(uint32_t(total_), &p, &n)) return false;
  // The buffer spans the whole piece, so playback that overtakes the decoding meets silence.
  memset(p, SilenceByte(pcm), n);
  uint32_t made;
  if (!acm->PrepareChunks(STREAM_CHUNK) || !acm->OpenStream() || !acm->ConvertChunk(p, 0, &made)) {
    Release();
    return false;
  }
  if (made == 0) return Lost();
  if (!Unlock(p, n)) return false;
  // `made` is not cut to the length: a piece of 100000 bytes may report 120000, which Update takes
  // as finished because it tests for at least total_.
  decoded_ = made;
  SetName(path);
  return true;
}

bool CDSB::Play(bool loop) {
  if (!buffer_) return false;
  if (IsPlaying()) return true;
  // IsPlaying also returns false after a failed query, and has then emptied the channel.
  if (!buffer_) return false;
  loop_ = loop ? 1 : 0;
  if (!buffer_->Play(loop ? DSBPLAY_LOOPING : 0)) return Lost();
  return true;
}

bool CDSB::Stop() {
  if (!buffer_) return false;
  if (!buffer_->Stop() || !buffer_->SetCurrentPosition(0)) return Lost();
  return true;
}

// A playing sound is not moved, yet the result is true.
bool CDSB::SetPosition(uint32_t offset) {
  if (!buffer_) return false;
  if (IsPlaying()) return true;
  if (buffer_) buffer_->SetCurrentPosition(offset);
  return true;
}

bool CDSB::IsPlaying() {
  if (!buffer_) return false;
  uint32_t status;
  if (!buffer_->GetStatus(&status)) return Lost();
  return (status & DSBSTATUS_PLAYING) != 0;
}

// Update passes `remember` as false during a fade, so that volume_ keeps the level the fade is
// heading for.
bool CDSB::SetVolume(int level, bool remember) {
  if (!buffer_) return false;
  level = std::clamp(level, 0, 255);
  if (remember) volume_ = level;
  if (!buffer_->SetVolume(VolumeTable[level])) return Lost();
  return true;
}

// Climbs by a percentage of the target, at least 1: target 200 at 10 per cent goes 0, 20, 40 and
// so on. A volume above the target drops to it in one step, as the sum is capped there.
void CDSB::StepVolume(int target, int percent) {
  if (volume_ == target) return;
  // Targets come from the settings file unclamped: any int must step safely.
  const int64_t level = volume_ + std::max<int64_t>(int64_t{target} * percent / 100, 1);
  SetVolume(static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(level, target), 0, 255)), true);
}

// Levels are 0..255; one from the settings file may be any int, and a fade
// level of -1 would read as no fade.
void CDSB::StartFade(int volume, int startLevel, int step) {
  // volume_ becomes the goal at once, but the buffer's volume changes only with the next Update.
  volume_ = std::clamp(volume, 0, 255);
  fadeLevel_ = std::clamp(startLevel, 0, 255);
  fadeStep_ = step;
}

// The name is cleared so that loading the same sound during the fade starts it afresh instead of
// finding it present.
void CDSB::StartFadeOut(int startLevel, int step) {
  fadeLevel_ = std::clamp(startLevel, 0, 255);
  fadeStep_ = step;
  name_[0] = 0;
}

bool CDSB::Update(bool decode) {
  if (!buffer_) return false;
  // Going down from 200 by -60 gives 140, 80, 20 and 0, where the channel is released. Going up by
  // 50 towards 200 ends the fade at 200 with level -1.
  if (fadeLevel_ != -1) {
    fadeLevel_ += fadeStep_;
    if (fadeStep_ > 0 && fadeLevel_ >= volume_) fadeLevel_ = volume_;
    // Without this a level of 9 with step -10 would land on -1 and count as no fade.
    if (fadeStep_ < 0 && fadeLevel_ < 0) fadeLevel_ = 0;
    if (!SetVolume(fadeLevel_, false)) return false;
    if (fadeStep_ > 0 && fadeLevel_ >= volume_) {
      fadeLevel_ = -1;
      fadeStep_ = 0;
    }
    // A rise towards volume_ 0 was already turned into -1 above, so it keeps its buffer.
    if (fadeLevel_ == 0) {
      Release();
      return true;
    }
  }
  if (!decode) return true;
  // The decoder outlives the last chunk by one call and is freed here, along with the source data
  // it holds.
  if (decoded_ >= total_ || !decoder_) {
    if (decoder_) {
      decoder_->CloseStream();
      delete decoder_;
      decoder_ = nullptr;
    }
    return true;
  }
  // Only the part this chunk writes is locked, so that a playing buffer is
  // copied no more than needed.
  uint32_t want = uint32_t(std::min<uint64_t>(STREAM_CHUNK, total_ - decoded_));
  void* p;
  uint32_t n;
  // A failed lock leaves decoded_ as it was, so the next call tries the same chunk again.
  if (!buffer_->Lock(uint32_t(decoded_), want, &p, &n, nullptr, nullptr)) return true;
  if (!p || !n) return Lost();
  uint32_t made;
  // A failed conversion counts as finished: the sound plays on, with the silence from LoadMusic in
  // place of the rest.
  if (decoder_->ConvertChunk(p, decoded_, &made))
    decoded_ += made;
  else
    decoded_ = total_;
  if (!buffer_->Unlock(p, n, nullptr, 0)) return Lost();
  return true;
}
