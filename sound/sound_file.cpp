#include "sound/sound_file.h"

#include <new>

#include "files/file.h"

SoundFileRead ReadSoundFile(const char* path, uint8_t** image, uint32_t* size) {
  *image = nullptr;
  *size = 0;
  CFile file;
  // Only the loose file for now: the sound archive (WaveArc) is searched next
  // once archives can be read.
  if (!file.Open(path, GENERIC_READ)) return SoundFileRead::Missing;
  uint32_t n = file.Size();
  auto* bytes = new (std::nothrow) uint8_t[n ? n : 1];
  if (!bytes) return SoundFileRead::NoMemory;
  if (file.Read(bytes, n) != n) {
    delete[] bytes;
    return SoundFileRead::ShortRead;
  }
  *image = bytes;
  *size = n;
  return SoundFileRead::Ok;
}
