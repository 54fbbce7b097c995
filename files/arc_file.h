// CArcFile: a read-only data archive with an optional patch archive.
#pragma once

class CArcFile {
 public:
  bool Open(const char* path, bool scrambled);
  bool OpenPatch(const char* path, bool scrambled);
};

extern CArcFile* ScriptArc;
extern CArcFile* ImageArc;
extern CArcFile* WaveArc;
