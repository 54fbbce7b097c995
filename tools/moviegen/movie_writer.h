// Writes small MPEG-1 movies (MPEG-1 video, MPEG audio layer II), in a program
// stream or another container, from pictures painted by code and a sine tone:
// the test fixtures' movies and the demo's generated clip.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct MovieRecipe {
  int width = 320, height = 240, fps = 25;
  int frames = 25;  // 0: sound only
  // Paints picture `index` (width x height) as packed R, G, B bytes, rows top-down.
  std::function<void(int index, uint8_t* rgb, int width, int height)> paint;
  double toneHz = 0;        // 0: no sound
  double soundSeconds = 0;  // 0: as long as the pictures
  // FFmpeg's name of the container: "mpeg" (program stream), "mpegts", "avi",
  // "mov" (its index at the end), "matroska".
  const char* container = "mpeg";
};

// A movie of flat colours: `frames` pictures of each 0xRRGGBB colour in turn.
MovieRecipe FlatColourMovie(std::initializer_list<uint32_t> colours, int framesEach);

bool WriteMpegMovie(const std::string& path, const MovieRecipe& recipe, std::string* error);
