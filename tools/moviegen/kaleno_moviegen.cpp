// Makes the demo's movie: a ball crossing a sky that turns from day to dusk, with
// a rising chime under it.
#include <cmath>
#include <cstdio>

#include "tools/moviegen/movie_writer.h"

// Takes one output path; a wrong argument count returns 2 and a failed write returns 1, with the
// reason on stderr.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kaleno_moviegen OUT.mpg\n");
    return 2;
  }
  MovieRecipe r;
  r.width = 512;
  r.height = 300;
  r.frames = 75;
  r.toneHz = 523.25;
  // Capturing r by reference works because r outlives the WriteMpegMovie call that runs this
  // painter.
  r.paint = [&r](int index, uint8_t* rgb, int, int) {
    // t runs from 0 on the first picture to exactly 1 on the last, which needs at least two
    // frames.
    const double t = double(index) / (r.frames - 1);
    // The centre goes from x 40 to 472 and arcs from y 180 up to 60.
    const int cx = int(40 + t * (r.width - 80)), cy = int(r.height * 0.6 - std::sin(t * M_PI) * r.height * 0.4);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        uint8_t* p = rgb + 3 * (size_t(y) * r.width + x);
        const double v = double(y) / r.height;
        p[0] = uint8_t(80 + 150 * t * (1 - v) + 40 * v);
        p[1] = uint8_t(140 - 60 * t + 40 * v);
        p[2] = uint8_t(220 - 120 * t);
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy < 24 * 24) p[0] = 255, p[1] = 240, p[2] = 200;
      }
  };
  std::string error;
  if (!WriteMpegMovie(argv[1], r, &error)) {
    std::fprintf(stderr, "kaleno_moviegen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
