// Movie files as the movie player opens them: random bytes (and mutations of
// what the corpus holds) written to a file, handed over as a descriptor and
// opened through the container limits, and a few pictures and some sound
// decoded. The decoder's
// module is built into this target and called through its table.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backends/video_backend.h"
#include "tools/moviegen/movie_writer.h"

namespace {
std::string FilePath() {
  static const std::string path = "/tmp/kaleno-fuzz-movie-" + std::to_string(getpid()) + ".mpg";
  return path;
}

// A good clip (pictures and sound), so that mutations reach the decoders too.
const std::string& GoodClip() {
  static const std::string bytes = [] {
    MovieRecipe r = FlatColourMovie({0x40C020, 0x2040C0}, 3);
    r.width = 48;
    r.height = 32;
    r.toneHz = 440;
    std::string out;
    if (!WriteMpegMovie(FilePath(), r, nullptr)) return out;
    if (FILE* f = std::fopen(FilePath().c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
      std::fclose(f);
    }
    return out;
  }();
  return bytes;
}

bool WriteFile(const std::string& bytes) {
  FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) return false;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

void PlayFile() {
  const auto* b = static_cast<const KalenoVideoBackend*>(kaleno_video_backend());
  char error[256];
  const int fd = open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (void* movie = b->open(fd, 64, 40, 22050, error, sizeof error)) {
    std::vector<uint32_t> picture(64 * 40);
    for (int64_t ms = 0; ms <= 2000; ms += 250) b->picture_at(movie, ms, picture.data());
    int16_t sound[2 * 1024];
    for (int i = 0; i < 8 && !b->audio_ended(movie); ++i) b->read_audio(movie, sound, 1024);
    b->pictures_end(movie);
    b->close(movie);
  }
  close(fd);
}
}  // namespace

// Each input is played as it stands, then laid over the good clip at an offset
// taken from its first two bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (WriteFile(input)) PlayFile();
  std::string over = GoodClip();
  if (over.empty() || size < 2) return 0;
  const size_t at = (size_t(data[0]) << 8 | data[1]) % over.size();
  over.replace(at, std::min(size - 2, over.size() - at), input.substr(2, over.size() - at));
  if (WriteFile(over)) PlayFile();
  return 0;
}
