/*
 * Plays a movie by polling: Play opens the file and starts the clock, and repeated Update calls
 * fetch the picture due at Clock(), top up the sound and hand the picture to Display. Pictures
 * follow Clock(), while the sound is only kept a fixed lead ahead in its queue. Stop frees the
 * queue and closes the file, and both Play and the destructor go through it.
 */
#include "graphics/movie.h"

#include <filesystem>

#include "graphics/dib.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/paths.h"

CDSMovie* MoviePlayer = nullptr;

namespace {
// Sound is decoded this far ahead of the mixer, so a slow frame does not starve it.
constexpr int64_t kAudioLeadMs = 300;
constexpr uint32_t kAudioChunk = 2048;
}  // namespace

CDSMovie::CDSMovie(AudioDevice* audio) : audio_(audio) {}

CDSMovie::~CDSMovie() { Stop(); }

bool CDSMovie::Play(void*, const char* path, const RECT* rect) {
  Stop();
  error_.clear();
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(ResolvePath(path ? path : ""), ec);
  const int rate = audio_ ? audio_->OutputRate() : 44100;
  if (ec || !file_.Open(file.string(), SCREEN_WIDTH, SCREEN_HEIGHT, rate, &error_)) {
    // If making the path absolute failed, Open never ran and left no message, so the system's own
    // is used.
    if (error_.empty()) error_ = ec.message();
    return false;
  }
  open_ = true;
  if (file_.HasVideo()) picture_.assign(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 0xFF000000u);
  if (file_.HasAudio() && audio_) queue_ = new AudioQueue(audio_);
  PlaceWindow(rect);
  start_ = TickCount64();
  capturedFrames_ = 0;
  return true;
}

int CDSMovie::PlaceWindow(const RECT*) { return open_ && file_.HasVideo() ? 1 : 0; }

int64_t CDSMovie::Clock() const {
  // Captured frame 90 stands at 90 * 1000 / 60 = 1500 ms, however long the capture took.
  return FrameCapture ? capturedFrames_ * 1000 / 60 : TickCount64() - start_;
}

bool CDSMovie::Update(bool newPictureOnly) {
  if (!open_ || updating_) return false;
  updating_ = true;
  bool newPicture = false;
  if (file_.HasVideo() && file_.PictureAt(Clock(), picture_.data())) havePicture_ = newPicture = true;
  FeedSound();
  const bool present = havePicture_ && Display && (newPicture || !newPictureOnly);
  const bool presented = present && Display->PresentPicture(picture_.data());
  if (presented && FrameCapture) ++capturedFrames_;
  updating_ = false;
  return presented;
}

void CDSMovie::FeedSound() {
  if (!queue_) return;
  // At a rate of 44100 the lead is 44100 * 300 / 1000 = 13230.
  const uint32_t lead = uint32_t(int64_t(audio_->OutputRate()) * kAudioLeadMs / 1000);
  samples_.resize(size_t(kAudioChunk) * 2);
  while (queue_->Queued() < lead && !file_.AudioEnded()) {
    const uint32_t n = file_.ReadAudio(samples_.data(), kAudioChunk);
    if (n == 0) break;
    queue_->Write(samples_.data(), n);
  }
}

bool CDSMovie::IsFinished() {
  if (!open_) return true;
  const int64_t now = Clock();
  const int64_t end = file_.PicturesEnd();
  // While the end is negative, a movie with pictures does not count as finished.
  const bool picturesDone = !file_.HasVideo() || (end >= 0 && now >= end);
  const bool soundDone = !queue_ || (file_.AudioEnded() && queue_->Queued() == 0);
  return picturesDone && soundDone;
}

void CDSMovie::Stop() {
  delete queue_;
  queue_ = nullptr;
  file_.Close();
  open_ = false;
  havePicture_ = false;
  picture_.clear();
  samples_.clear();
}
