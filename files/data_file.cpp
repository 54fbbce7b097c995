/*
 * Loads a whole script, picture or sound into memory, from a loose file if one opens, otherwise
 * from the archive for its kind. ReadDataFile picks the source, ReadLoose or ReadEntry checks the
 * size and fills the buffer, and the kind then decides the decoding: scripts are descrambled,
 * pictures unscrambled and unpacked, sounds left as read. The archives are shared globals with one
 * cursor each, so a lookup and its reads must not be interleaved with another lookup in the same
 * archive.
 */
#include "files/data_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "files/arc_file.h"
#include "files/ascii_case.h"
#include "files/file.h"
#include "files/lzss.h"
#include "files/scramble.h"

namespace {
// Sizes come from file contents, so a failed allocation is turned into a result the caller can
// report instead of an exception.
bool Allocate(std::vector<uint8_t>& v, size_t size) {
  try {
    v.assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

DataFileError ReadLoose(CFile& f, DataFileKind kind, std::vector<uint8_t>& out) {
  const uint64_t size = f.FullSize();
  if (size == 0) return DataFileError::Empty;
  // The limit also keeps the 32-bit cast below lossless, as the largest one is 1 GiB.
  if (size > MaxDataFileSize(kind)) return DataFileError::TooLarge;
  if (!Allocate(out, size)) return DataFileError::NoMemory;
  return f.Read(out.data(), static_cast<uint32_t>(size)) == size ? DataFileError::None : DataFileError::ShortRead;
}

DataFileError ReadEntry(CArcFile& arc, DataFileKind kind, std::vector<uint8_t>& out) {
  // The checks run from cheapest to costliest, and memory is taken only for an entry that lies
  // within its file and under the limit.
  uint32_t size = arc.EntrySize();
  DataFileError r = DataFileError::None;
  if (size == 0)
    r = DataFileError::Empty;
  else if (!arc.EntryWithinFile())
    r = DataFileError::ShortRead;
  else if (size > MaxDataFileSize(kind))
    r = DataFileError::TooLarge;
  else if (!Allocate(out, size))
    r = DataFileError::NoMemory;
  else if (arc.Read(out.data(), size) != size)
    r = DataFileError::ShortRead;
  arc.EndRead();
  return r;
}

// A picture that does not start with its signature is packed.
DataFileError UnpackPicture(DataFileKind kind, std::vector<uint8_t>& data) {
  const char* sig = kind == DataFileKind::Bmp ? "BM" : "8BPS";
  size_t sigSize = strlen(sig);
  if (data.size() >= sigSize && memcmp(data.data(), sig, sigSize) == 0) return DataFileError::None;
  if (data.size() < kPackedHeaderSize) return DataFileError::BadPacked;
  uint32_t unpacked;
  // The first four bytes hold the unpacked size, low byte first: 00 10 00 00 means 4096.
  memcpy(&unpacked, data.data(), sizeof unpacked);
  size_t stream = data.size() - kPackedHeaderSize;
  // A size the stream could not produce even at best is refused before memory is reserved for it.
  if (unpacked == 0 || unpacked > MaxLzssOutput(stream)) return DataFileError::BadPacked;
  if (unpacked > MaxDataFileSize(kind)) return DataFileError::TooLarge;
  std::vector<uint8_t> plain;
  if (!Allocate(plain, unpacked)) return DataFileError::NoMemory;
  // A stream that ends early leaves the rest zero.
  DecodeLzss(plain.data(), plain.size(), data.data() + kPackedHeaderSize, stream);
  data.swap(plain);
  return DataFileError::None;
}
}  // namespace

size_t MaxDataFileSize(DataFileKind kind) {
  switch (kind) {
    case DataFileKind::Script: return size_t{64} << 20;
    case DataFileKind::Bmp:
    case DataFileKind::Psd: return size_t{512} << 20;
    case DataFileKind::Sound: return size_t{1} << 30;
  }
  // Reached only by a value outside the enumeration; a limit of 0 then refuses all non-empty data.
  return 0;
}

CArcFile* ArchiveOf(DataFileKind kind) {
  switch (kind) {
    case DataFileKind::Script: return ScriptArc;
    case DataFileKind::Bmp:
    case DataFileKind::Psd: return ImageArc;
    case DataFileKind::Sound: return WaveArc;
  }
  return nullptr;
}

DataFileError ReadDataFile(const char* path, DataFileKind kind, std::vector<uint8_t>& out, DataFileSource* source) {
  out.clear();
  DataFileSource from = DataFileSource::None;
  // Points at a local when the caller passes null, so the code below can test the source either
  // way.
  if (!source) source = &from;
  *source = DataFileSource::None;
  DataFileError r;
  CFile loose;
  // Once a loose file opens, its result is final: an empty or oversized one is reported, with no
  // fallback to the archive.
  if (loose.Open(path, GENERIC_READ)) {
    *source = DataFileSource::Loose;
    r = ReadLoose(loose, kind, out);
  } else {
    CArcFile* arc = ArchiveOf(kind);
    if (!arc || !arc->Find(path)) return DataFileError::NotFound;
    *source = DataFileSource::Archive;
    r = ReadEntry(*arc, kind, out);
  }
  if (r == DataFileError::None) {
    switch (kind) {
      case DataFileKind::Script: DescrambleScript(out.data(), out.size()); break;
      case DataFileKind::Bmp:
      case DataFileKind::Psd:
        // Only archived pictures have a scrambled head. It must be restored before UnpackPicture,
        // which looks for the signature or packed size there.
        if (*source == DataFileSource::Archive) Scramble(out.data(), std::min(out.size(), kPictureHeadSize));
        r = UnpackPicture(kind, out);
        break;
      case DataFileKind::Sound: break;
    }
  }
  // Drops partly read or still packed data, so a failure always leaves the output empty.
  if (r != DataFileError::None) out = {};
  return r;
}

bool DataFileFound(const char* path) {
  if (!path) return false;
  if (FileExists(path)) return true;
  size_t len = strlen(path);
  // Keeps the pointer to the last four characters from starting before the path.
  if (len < 4) return false;
  const char* ending = path + len - 4;
  DataFileKind kind;
  if (EqualIgnoringAsciiCase(ending, ".scr"))
    kind = DataFileKind::Script;
  else if (EqualIgnoringAsciiCase(ending, ".wav"))
    kind = DataFileKind::Sound;
  else if (EqualIgnoringAsciiCase(ending, ".bmp") || EqualIgnoringAsciiCase(ending, ".psd"))
    kind = DataFileKind::Bmp;
  else
    return false;
  CArcFile* arc = ArchiveOf(kind);
  // Find moves the archive's cursor, so this check must not come between another caller's lookup
  // and its reads. A .psd path is searched as Bmp because both kinds share ImageArc.
  if (!arc || !arc->Find(path)) return false;
  arc->EndRead();
  return true;
}
