// CVorbis: registration of the Vorbis codec with the ACM for this process.
// Linux has no codec modules: the codec is built in, and Load registers it when
// asked for its module by name ("Vorbis.acm"; folder and letter case aside). No
// file is read; any other module name fails as a missing module would.
#pragma once

struct AcmCodec;
struct AcmDriverId;
struct AcmDriver;

class CVorbis {
 public:
  CVorbis() = default;
  ~CVorbis();
  CVorbis(const CVorbis&) = delete;
  CVorbis& operator=(const CVorbis&) = delete;

  bool Load(const char* moduleName);
  void Release();

 private:
  void Unregister();

  const AcmCodec* module_ = nullptr;
  AcmDriverId* driverId_ = nullptr;
  AcmDriver* driver_ = nullptr;
};

extern CVorbis* VorbisCodec;
