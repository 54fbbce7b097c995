/*
 * Passes movie decoding on to a separately loaded module through its table of functions. Open
 * fetches the table, opens the file itself and hands the decoder a descriptor; the readers then
 * work on the movie handle that comes back. Close undoes both and leaves the object ready for
 * another Open. Without an open movie the readers report no streams, no pictures and no sound.
 */
#include "platform/video.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/backends/video_backend.h"
#include "platform/module.h"
#include "platform/regular_file.h"

namespace {
// `error` is written only on failure and may be null.
const KalenoVideoBackend* Backend(std::string* error) {
  std::string why;
  const void* table = ModuleEntry(KALENO_VIDEO_MODULE, KALENO_VIDEO_ENTRY, KALENO_VIDEO_ABI, &why);
  auto* b = static_cast<const KalenoVideoBackend*>(table);
  if (!b && error) *error = "The movie player cannot be loaded: " + why;
  return b;
}
}  // namespace

struct VideoFile::Impl {
  // Set only once a movie is open, so outside Open a movie implies a backend.
  const KalenoVideoBackend* backend = nullptr;
  void* movie = nullptr;
  int fd = -1;
};

VideoFile::VideoFile() : impl_(std::make_unique<Impl>()) {}
VideoFile::~VideoFile() { Close(); }

bool VideoFile::Available(std::string* reason) { return Backend(reason) != nullptr; }

bool VideoFile::Open(const std::string& path, int width, int height, int audioRate, std::string* error) {
  // Even an Open that then fails has ended the previous movie.
  Close();
  const KalenoVideoBackend* b = Backend(error);
  if (!b) return false;
  if (path.empty() || path[0] != '/') {
    if (error) *error = std::strerror(EINVAL);
    return false;
  }
  // Only a regular file (a named pipe would hold the decoder in its open), and
  // the decoder reads the very file checked, through this descriptor.
  impl_->fd = OpenRegularFile(path.c_str(), O_RDONLY);
  if (impl_->fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  char why[512] = "";
  impl_->movie = b->open(impl_->fd, width, height, audioRate, why, sizeof why);
  if (!impl_->movie) {
    if (error) *error = why;
    // There is no movie yet, so this only closes the descriptor and leaves the unset backend
    // alone.
    Close();
    return false;
  }
  impl_->backend = b;
  return true;
}

void VideoFile::Close() {
  // The movie goes first, as the decoder reads through the descriptor.
  if (impl_->movie) impl_->backend->close(impl_->movie);
  impl_->movie = nullptr;
  if (impl_->fd >= 0) close(impl_->fd);
  impl_->fd = -1;
}

bool VideoFile::HasVideo() const { return impl_->movie && impl_->backend->has_video(impl_->movie); }
bool VideoFile::HasAudio() const { return impl_->movie && impl_->backend->has_audio(impl_->movie); }

bool VideoFile::PictureAt(int64_t ms, uint32_t* bgra) {
  return impl_->movie && impl_->backend->picture_at(impl_->movie, ms, bgra);
}

int64_t VideoFile::PicturesEnd() const { return impl_->movie ? impl_->backend->pictures_end(impl_->movie) : 0; }

uint32_t VideoFile::ReadAudio(int16_t* out, uint32_t frames) {
  return impl_->movie ? impl_->backend->read_audio(impl_->movie, out, frames) : 0;
}

// A closed file counts as ended, so a wait for the end of the sound does not hang.
bool VideoFile::AudioEnded() const { return !impl_->movie || impl_->backend->audio_ended(impl_->movie); }
