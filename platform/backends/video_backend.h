// The table of functions the movie module (kaleno_video.so, FFmpeg) hands the
// program; platform/video.h says what each does. Plain C types only: the module
// and the program are built apart.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define KALENO_VIDEO_MODULE "kaleno_video.so"
#define KALENO_VIDEO_ENTRY "kaleno_video_backend"
// Raised whenever the table below changes shape.
#define KALENO_VIDEO_ABI 2u

struct KalenoVideoBackend {
  uint32_t abi;
  // An open movie read from `fd`, a regular file the caller checked and keeps
  // open until close; or null with the reason (NUL-terminated, cut to
  // `capacity`). Only `fd` is read: nothing is opened by name.
  void* (*open)(int fd, int width, int height, int audioRate, char* error, size_t capacity);
  void (*close)(void* movie);
  int (*has_video)(const void* movie);
  int (*has_audio)(const void* movie);
  int (*picture_at)(void* movie, int64_t ms, uint32_t* bgra);
  int64_t (*pictures_end)(const void* movie);
  uint32_t (*read_audio)(void* movie, int16_t* out, uint32_t frames);
  int (*audio_ended)(const void* movie);
};

// The module's one export: its KalenoVideoBackend. Typed as the loader calls
// it, since a call through a pointer of another type is undefined.
extern "C" const void* kaleno_video_backend();
