// kaleno_pack: makes a data archive from files, as a game's data are shipped.
//   kaleno_pack scripts|pictures|sounds ARCHIVE FILE_OR_FOLDER...
// Scripts and pictures get the scrambled index of their archives (and pictures
// their scrambled, packed form); sounds are stored as they are. Entry names are
// the files' names without their folders, in Shift-JIS as scripts name them. A
// folder gives its files of the archive's kind (.scr; .bmp and .psd; .wav, any
// letter case) in name order; a file named on its own is taken as it is.
//   kaleno_pack vorbiswave OUT.wav IN.ogg
// wraps an Ogg Vorbis stream in WAVE (format tag 0x674F with a 'fact' sample
// count), the form in which a game ships streamed music.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "files/arc_file.h"
#include "files/arc_writer.h"
#include "files/ascii_case.h"
#include "platform/sjis.h"

namespace {
void PutU16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& s, uint32_t v) {
  PutU16(s, v & 0xFFFF);
  PutU16(s, v >> 16);
}
std::string Chunk(const char* id, const std::string& data) {
  std::string c(id, 4);
  PutU32(c, static_cast<uint32_t>(data.size()));
  c += data;
  if (data.size() & 1) c.push_back('\0');
  return c;
}

int VorbisWave(const char* outPath, const char* inPath) {
  std::ifstream in(inPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string ogg = ss.str();
  // Identification header: first page's packet starts "\x01vorbis".
  size_t id = ogg.find("\x01vorbis");
  size_t last = ogg.rfind("OggS");
  if (!in || ogg.compare(0, 4, "OggS") != 0 || id == std::string::npos || id + 16 > ogg.size() ||
      last == std::string::npos || last + 14 > ogg.size()) {
    fprintf(stderr, "kaleno_pack: %s is not an Ogg Vorbis stream\n", inPath);
    return 1;
  }
  auto u8 = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(ogg[at])); };
  uint32_t channels = u8(id + 11);
  uint32_t rate = u8(id + 12) | u8(id + 13) << 8 | u8(id + 14) << 16 | u8(id + 15) << 24;
  uint32_t samples = u8(last + 6) | u8(last + 7) << 8 | u8(last + 8) << 16 | u8(last + 9) << 24;
  std::string fmt;
  PutU16(fmt, 0x674F);
  PutU16(fmt, channels);
  PutU32(fmt, rate);
  PutU32(fmt, 16000);
  PutU16(fmt, 1);
  PutU16(fmt, 16);
  PutU16(fmt, 0);
  std::string fact;
  PutU32(fact, samples);
  std::string body = "WAVE" + Chunk("fmt ", fmt) + Chunk("fact", fact) + Chunk("data", ogg);
  std::ofstream out(outPath, std::ios::binary);
  out << Chunk("RIFF", body);
  return out ? 0 : 1;
}

namespace fs = std::filesystem;

bool EndsWithFolded(const std::string& name, const char* ending) {
  const size_t n = std::strlen(ending);
  return name.size() > n && EqualIgnoringAsciiCase(name.c_str() + name.size() - n, ending);
}

bool OfKind(const std::string& kind, const std::string& name) {
  if (kind == "scripts") return EndsWithFolded(name, ".scr");
  if (kind == "pictures") return EndsWithFolded(name, ".bmp") || EndsWithFolded(name, ".psd");
  return EndsWithFolded(name, ".wav");
}

// The files an argument stands for; false (after saying why) when it cannot be read.
bool Expand(const char* program, const std::string& kind, const std::string& arg, std::vector<std::string>* files) {
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) {
    files->push_back(arg);
    return true;
  }
  std::vector<std::string> found;
  for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc) && OfKind(kind, it->path().filename().string()))
      found.push_back(it->path().string());
  }
  if (ec) {
    fprintf(stderr, "%s: cannot read the folder %s: %s\n", program, arg.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
  return true;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// The entry name a script asks for: the file name in Shift-JIS (a name that is
// not UTF-8 is taken to be Shift-JIS already). Empty when it has no such form.
std::string EntryName(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (!ValidUtf8(name)) return name;
  return FitsCp932(name) ? Utf8ToSjis(name) : std::string();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "vorbiswave") return VorbisWave(argv[2], argv[3]);
  if (argc < 3) {
    fprintf(stderr, "usage: %s scripts|pictures|sounds ARCHIVE FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  if (kind != "scripts" && kind != "pictures" && kind != "sounds") {
    fprintf(stderr, "%s: unknown kind '%s'\n", argv[0], argv[1]);
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 3; i < argc; ++i)
    if (!Expand(argv[0], kind, argv[i], &files)) return 1;
  ArchiveWriter w;
  std::vector<std::string> names;
  uint64_t total = kArcHeaderSize;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    if (!in || in.bad()) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
      return 1;
    }
    const std::string name = EntryName(file);
    if (name.empty()) {
      fprintf(stderr, "%s: the name of %s has no Shift-JIS form\n", argv[0], file.c_str());
      return 1;
    }
    if (name.size() > 23) {
      fprintf(stderr, "%s: entry name longer than 23 bytes: %s\n", argv[0], file.c_str());
      return 1;
    }
    // The engine finds names in any letter case and takes the first: a second
    // file of the same name could never be read.
    for (const std::string& other : names)
      if (EqualIgnoringAsciiCase(other.c_str(), name.c_str())) {
        fprintf(stderr, "%s: two files named %s\n", argv[0], fs::path(file).filename().c_str());
        return 1;
      }
    names.push_back(name);
    if (kind == "pictures")
      w.AddPicture(name, bytes, true);
    else
      w.Add(name, bytes);
    total += 32 + bytes.size();
  }
  // Offsets and sizes are 32-bit.
  if (total > UINT32_MAX) {
    fprintf(stderr, "%s: %s would be larger than 4 GiB\n", argv[0], argv[2]);
    return 1;
  }
  // Written whole beside its place and then renamed, so a failed write never
  // leaves half an archive where the game looks for one.
  const std::string archive = argv[2], temporary = archive + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << w.Bytes(kind != "sounds");
    out.close();
    if (!out) {
      fprintf(stderr, "%s: cannot write %s\n", argv[0], archive.c_str());
      std::error_code ec;
      fs::remove(temporary, ec);
      return 1;
    }
  }
  std::error_code ec;
  fs::rename(temporary, archive, ec);
  if (ec) {
    fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], archive.c_str(), ec.message().c_str());
    fs::remove(temporary, ec);
    return 1;
  }
  return 0;
}
