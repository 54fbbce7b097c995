// CVorbis: registration of the built-in Vorbis codec.
#pragma once

class CVorbis {
 public:
  bool Load(const char* moduleName);
};

extern CVorbis* VorbisCodec;
