// kaleno_pack: makes a data archive from files, as a game's data are shipped.
//   kaleno_pack scripts|pictures|sounds ARCHIVE FILE...
// Scripts and pictures get the scrambled index of their archives (and pictures
// their scrambled, packed form); sounds are stored as they are. Entry names are
// the files' names without their folders.
//   kaleno_pack vorbiswave OUT.wav IN.ogg
// wraps an Ogg Vorbis stream in WAVE (format tag 0x674F with a 'fact' sample
// count), the form in which a game ships streamed music.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "files/arc_writer.h"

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
}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "vorbiswave") return VorbisWave(argv[2], argv[3]);
  if (argc < 3) {
    fprintf(stderr, "usage: %s scripts|pictures|sounds ARCHIVE FILE...\n", argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  if (kind != "scripts" && kind != "pictures" && kind != "sounds") {
    fprintf(stderr, "%s: unknown kind '%s'\n", argv[0], argv[1]);
    return 2;
  }
  ArchiveWriter w;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    if (name.size() > 23) {
      fprintf(stderr, "%s: entry name longer than 23 bytes: %s\n", argv[0], name.c_str());
      return 1;
    }
    if (kind == "pictures")
      w.AddPicture(name, ss.str(), true);
    else
      w.Add(name, ss.str());
  }
  w.Write(argv[2], kind != "sounds");
  return 0;
}
