// Writes data archives the way the game's tools do: a header, an index
// (scrambled when asked) and the entries' data. Pictures and scripts can be
// stored packed and scrambled as the engine expects them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ArchiveWriter {
 public:
  // Stores `bytes` as they are (sounds, or anything a test builds by hand).
  ArchiveWriter& Add(const std::string& name, const std::string& bytes);
  // A picture of the picture archive: optionally packed, then its first 32
  // bytes scrambled.
  ArchiveWriter& AddPicture(const std::string& name, const std::string& file, bool packed = false);
  // A script, marked 'X' and scrambled when asked (see ScrambledScript).
  ArchiveWriter& AddScript(const std::string& name, const std::string& text, bool scrambled = false);

  // The archive file; entries in the order added, data right behind the index.
  std::string Bytes(bool scrambledIndex) const;
  // Writes Bytes() to a file (folders made as needed).
  void Write(const std::string& path, bool scrambledIndex) const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// One 32-byte index record; the name field takes up to 24 bytes as given (with
// no terminator when all 24 are used).
std::string ArcIndexRecord(uint32_t offset, uint32_t size, const std::string& name);
// A packed file: 4-byte little-endian size, then the LZSS stream.
std::string PackedFile(const std::string& plain);
// The stored form of a script: 'X' followed by the text scrambled from key byte 0.
// `text` is the script without its marker byte.
std::string ScrambledScript(const std::string& text);
// Applies the build's scramble key to a run starting at key byte 0.
std::string Scrambled(std::string bytes);
