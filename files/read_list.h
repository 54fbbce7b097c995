// CReadList: the already-read registry, kept in "SaveXXX.dat".
#pragma once

class CReadList {
 public:
  bool Load(const char* path);
  bool Save(const char* path);
};

extern CReadList ReadList;
