// Movie files decoded with FFmpeg (in the module kaleno_video.so, loaded by the
// first Open): pictures stretched to one size in B, G, R, A bytes, and the sound
// as 16-bit stereo at a rate the caller names. Only local files are read (no URL
// or other protocol), and only the common movie containers are recognised, so a
// name cannot make the decoder reach anything else.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class VideoFile {
 public:
  VideoFile();
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Whether the decoder's module can be loaded (it is, once); false with the reason.
  static bool Available(std::string* reason);

  // Opens `path` (an absolute Linux path) for pictures of width x height and
  // sound at `audioRate`. False, with the decoder's reason, when the file cannot
  // be read or holds neither a picture nor a sound stream it can decode, or the
  // decoder's module is missing.
  bool Open(const std::string& path, int width, int height, int audioRate, std::string* error);
  void Close();
  bool HasVideo() const;
  bool HasAudio() const;

  // Decodes up to the picture due at `ms` after the start; true when that is a
  // picture not handed out before, now in `bgra` (width x height pixels, rows
  // top-down).
  bool PictureAt(int64_t ms, uint32_t* bgra);
  // When the last picture has been shown long enough (ms after the start); only
  // known once the pictures have been decoded to their end, -1 before.
  int64_t PicturesEnd() const;
  // Up to `frames` stereo frames of sound; fewer only at the end of the sound.
  uint32_t ReadAudio(int16_t* out, uint32_t frames);
  bool AudioEnded() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
