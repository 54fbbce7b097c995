// An archive file from the fuzzer's bytes (the first byte picks the index
// scrambling), opened and walked the way the loaders and debug tools walk it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/arc_file.h"
#include "files/data_file.h"

namespace {
// The path is made once per process: mkstemp fills in the X's of name, and each later input
// overwrites that same file.
const std::string& ArchivePath() {
  static const std::string path = [] {
    char name[] = "/tmp/kaleno-fuzz-archive-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fopen(ArchivePath().c_str(), "wb");
  if (!f) abort();
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);

  CArcFile arc;
  if (!arc.Open(ArchivePath().c_str(), data[0] & 1)) return 0;
  // The same file doubles as its own patch: a first byte of 6 passes false to Open and true to
  // OpenPatch.
  if (data[0] & 2) arc.OpenPatch(ArchivePath().c_str(), data[0] & 4);
  ScriptArc = ImageArc = WaveArc = &arc;
  std::vector<uint8_t> out;
  const DataFileKind kinds[] = {DataFileKind::Script, DataFileKind::Bmp, DataFileKind::Psd, DataFileKind::Sound};
  for (int32_t i = 0; i < arc.EntryCount() && i < 32; ++i) {
    const char* name = arc.EntryName(i);
    if (!name) abort();
    // The buffer takes its length from the entry, so both checks must pass before it is allocated.
    if (arc.Select(i) && arc.EntryWithinFile()) {
      std::vector<uint8_t> entry(arc.EntrySize());
      arc.Read(entry.data(), static_cast<uint32_t>(entry.size()));
      arc.EndRead();
    }
    std::string path = std::string("x\\") + name;
    // The kind follows the index, not the name: entry 5 is read as Bmp.
    ReadDataFile(path.c_str(), kinds[i % 4], out);
    DataFileFound(path.c_str());
  }
  ReadDataFile("cg\\", DataFileKind::Bmp, out);
  // arc dies on return, so the globals must not keep pointing at it.
  ScriptArc = ImageArc = WaveArc = nullptr;
  return 0;
}
