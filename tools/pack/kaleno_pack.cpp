// kaleno_pack: makes a data archive from files, as a game's data are shipped.
//   kaleno_pack scripts|pictures|sounds ARCHIVE FILE...
// Scripts and pictures get the scrambled index of their archives (and pictures
// their scrambled, packed form); sounds are stored as they are. Entry names are
// the files' names without their folders.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "files/arc_writer.h"

int main(int argc, char** argv) {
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
