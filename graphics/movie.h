// CDSMovie: one movie file played over the game screen. Each picture that is due
// becomes the whole frame (stretched to 1024x600) through the display device, so
// the letterbox, screenshots and frame captures see it; the sound joins the mix
// of the sound output. The script's movie command drives it frame by frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"
#include "platform/winconst.h"

class AudioDevice;
class AudioQueue;

class CDSMovie {
 public:
  // `audio`: the output the movie's sound is mixed into (null: no sound).
  explicit CDSMovie(AudioDevice* audio);
  ~CDSMovie();
  CDSMovie(const CDSMovie&) = delete;
  CDSMovie& operator=(const CDSMovie&) = delete;

  // Opens the file (an engine path) and starts the clock. False when it cannot be
  // read or holds nothing decodable; Error() then says why.
  bool Play(void* owner, const char* path, const RECT* rect);
  // The picture always fills the game screen, which the window places in the
  // letterbox itself; 0 when the movie has no pictures.
  int PlaceWindow(const RECT* rect);
  // Presents the picture due now and keeps the sound fed; false when no picture
  // was presented (the caller then waits a frame's time itself). With
  // `newPictureOnly` a picture already presented is not presented again, so
  // a caller that does not pace itself by the frames (a timer) adds no frames.
  bool Update(bool newPictureOnly = false);
  // Keeps the sound fed without presenting anything.
  void FeedSound();
  // Every picture has had its time and every sample has been played.
  bool IsFinished();
  void Stop();
  const std::string& Error() const { return error_; }

 private:
  // Milliseconds into the movie: real time, or while frames are captured the
  // frames presented, so that every captured picture is a fixed step of the movie.
  int64_t Clock() const;

  AudioDevice* audio_;
  AudioQueue* queue_ = nullptr;
  VideoFile file_;
  bool open_ = false;
  int64_t start_ = 0;
  int64_t capturedFrames_ = 0;
  bool havePicture_ = false;
  // Set inside Update: a frame wait may dispatch the timer that feeds us.
  bool updating_ = false;
  std::vector<uint32_t> picture_;
  std::vector<int16_t> samples_;
  std::string error_;
};

// The movie that plays, null otherwise.
extern CDSMovie* MoviePlayer;
