// CReadList: the already-read registry, kept in "SaveXXX.dat".
#pragma once

class CReadList {
 public:
  bool Load(const char* path);
  bool Save(const char* path);
  // A script is being loaded: 1 known (its message count restarts), 0 added.
  int BeginScript(const char* script);
  // Records the byte position of voiced message `index`; 0 when refused.
  int Register(const char* script, int index, int position);
};

extern CReadList ReadList;
