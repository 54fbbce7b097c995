// Reading a data file (script, picture or sound) the way every loader does: the
// loose file first, else its archive (patch archive first), then descrambled
// and unpacked by the rules of its kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class DataFileKind {
  Script,  // ScriptArc; an 'X' script is descrambled and marked 'N', loose or archived
  Bmp,     // ImageArc; archive entries have their first 32 bytes descrambled;
  Psd,     //   a file not starting with "BM" / "8BPS" is packed and gets unpacked
  Sound,   // WaveArc; bytes as stored
};

enum class DataFileError {
  None,
  NotFound,   // neither loose nor in the archive
  Empty,      // the file or entry holds 0 bytes
  NoMemory,   // no memory for the file, the entry or the unpacked data
  ShortRead,  // the file or entry reads short (an entry pointing past the archive's end)
  BadPacked,  // packed data shorter than its size word, or an unpacked size of 0 or
              // more than the stream can give
  TooLarge,   // the file, entry or unpacked picture is larger than any of its kind
              // (MaxDataFileSize): not read
};

// The most bytes a file of this kind can hold, generously: a script is text; a
// picture holds one page of the largest size the display takes, or 200 layers
// of the screen's size; a sound over an hour and a half of CD-quality samples.
size_t MaxDataFileSize(DataFileKind kind);

// Where the bytes came from (callers that word their errors by it).
enum class DataFileSource { None, Loose, Archive };

// Fills `out` with the file's bytes; on failure `out` is empty. Pictures come
// out unpacked: the data size is the unpacked size.
DataFileError ReadDataFile(const char* path, DataFileKind kind, std::vector<uint8_t>& out,
                           DataFileSource* source = nullptr);

// The archive that holds files of this kind (null before start-up made it).
class CArcFile;
CArcFile* ArchiveOf(DataFileKind kind);

// Whether the file can be read: loose, else in the archive picked by the last
// four characters of the path (".scr", ".wav", ".bmp" or ".psd", any letter
// case); other endings are looked for as loose files only.
bool DataFileFound(const char* path);
