// A read registry file from the fuzzer's bytes: loaded, saved, and the saved
// file must load and save to the same bytes again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "files/read_list.h"
#include "platform/paths.h"

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

const std::string& Folder() {
  static const std::string dir = [] {
    char name[] = "/tmp/kaleno-fuzz-readlist-XXXXXX";
    if (!mkdtemp(name)) abort();
    SetProgramPath((std::string(name) + "/kaleno").c_str());
    return std::string(name);
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = Folder() + "/in.dat", first = Folder() + "/first.dat", second = Folder() + "/second.dat";
  FILE* f = fopen(in.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  unlink(first.c_str());
  unlink(second.c_str());

  auto list = std::make_unique<CReadList>();
  if (!list->Load(in.c_str())) abort();
  list->IsRead("scr\\a.scr", 3, true);
  if (!list->Save(first.c_str())) abort();
  auto again = std::make_unique<CReadList>();
  if (access(first.c_str(), F_OK) == 0) {
    if (!again->Load(first.c_str()) || !again->Save(second.c_str())) abort();
    if (Slurp(first) != Slurp(second)) abort();
  }
  return 0;
}
