// Loading a script into memory (loose file, else the script archive; 'X'
// scripts unscrambled on the way) and building its voice index.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files/arc_file.h"
#include "files/ascii_case.h"
#include "files/data_file.h"
#include "files/read_list.h"
#include "graphics/dib.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/voice_index.h"

namespace {
// Place numbers the loader shows its errors with.
constexpr int kOpenFailed = 625;
constexpr int kBadSize = 632;
constexpr int kNoMemory = 639;
constexpr int kShortRead = 646;

// Reads a script into a new buffer with SCRIPT_TAIL zero bytes after it; 0 or
// the place number of the failure.
int ReadScriptData(const char* path, uint8_t*& data, int32_t& size) {
  // Both outputs are cleared before the first failure return, so a caller can delete the pointer
  // whatever the result.
  data = nullptr;
  size = 0;
  std::vector<uint8_t> bytes;
  switch (ReadDataFile(path, DataFileKind::Script, bytes)) {
    case DataFileError::None: break;
    case DataFileError::NotFound: return kOpenFailed;
    case DataFileError::Empty:
    case DataFileError::TooLarge: return kBadSize;
    case DataFileError::NoMemory: return kNoMemory;
    default: return kShortRead;
  }
  // The buffer length including the tail must still fit an int32_t; a larger file is reported as a
  // bad size.
  if (bytes.size() > static_cast<size_t>(INT32_MAX - SCRIPT_TAIL)) return kBadSize;
  data = new (std::nothrow) uint8_t[bytes.size() + SCRIPT_TAIL];
  if (!data) return kNoMemory;
  std::memcpy(data, bytes.data(), bytes.size());
  std::memset(data + bytes.size(), 0, SCRIPT_TAIL);
  // The size leaves out the zero tail, so code that looks a little past the end meets zeros
  // instead of foreign memory.
  size = static_cast<int32_t>(bytes.size());
  return 0;
}

const char* LoadFailureMessage(int failure) {
  return failure == kOpenFailed ? SJ("オープンできません")
         : failure == kBadSize  ? SJ("サイズがおかしい")
         : failure == kNoMemory ? SJ("メモリが足りません")
                                : SJ("読み取りサイズがおかしい");
}
}  // namespace

// A trial load: the whole file is read and thrown away, and Data, Size and the other loader fields
// stay as they were. A failure is still shown, with the place number as its line.
bool CScript::ScriptLoads(const char* path) {
  uint8_t* data = nullptr;
  int32_t size = 0;
  const int failure = ReadScriptData(path, data, size);
  delete[] data;
  if (failure) ShowScriptError(LoadFailureMessage(failure), "", "SCRIPT", failure, path);
  return failure == 0;
}

// On failure the previous script is already gone, because Reset runs first, while TopScript,
// DisplayWindow and Record hold the new values.
bool CScript::LoadScript(const char* path, tagSAVE_DATA* record, bool topScript) {
  Reset();
  // Any nonzero target restarts at 1 for the new script; zero stays zero.
  if (DebugSkipToLine != 0) DebugSkipToLine = 1;
  TopScript = topScript ? 1 : 0;
  DisplayWindow = Display ? Display->Window() : nullptr;
  Record = record;

  uint8_t* data = nullptr;
  int32_t size = 0;
  if (int failure = ReadScriptData(path, data, size)) {
    ShowScriptError(LoadFailureMessage(failure), "", "SCRIPT", failure, path);
    return false;
  }
  // From here the object holds the buffer; Data is set only after a complete read.
  Data = data;
  Size = size;

  SetCell(ScriptPath, sizeof ScriptPath, path);
  ClearRequestsAndScreens();
  WindowHidden = 0;
  SubScreenOpen = 0;

  // Without a record the read marks are kept; only a record with the flag set turns registration
  // off.
  if (!Record || !Record->Flags[FLAG_READ_MARKS_OFF]) {
    std::vector<int32_t> index = BuildVoiceIndex(Data, Size);
    ReadList.BeginScript(ScriptPath);
    // The position in the index serves as the voice id, so the order BuildVoiceIndex returns must
    // be kept.
    for (size_t id = 0; id < index.size(); ++id) ReadList.Register(ScriptPath, static_cast<int32_t>(id), index[id]);
  }
  return true;
}

bool CScript::DataFileExists(const char* path, bool quiet) {
  if (DataFileFound(path)) return true;
  if (!quiet) {
    // A missing file that is not asked for quietly also ends auto and skip mode, so the run does
    // not race on past the error.
    ScriptError(SJ("ファイルが存在しない"), path);
    SetAutoMode(false);
    SetSkipMode(false);
  }
  return false;
}

// Next means archive order, not name order. With a.scr, _Open.scr, b.scr in the archive, "a" gives
// "b". On false, next is left untouched.
bool NextScriptInArchive(const char* current, char* next, size_t capacity) {
  if (!ScriptArc) return false;
  std::string wanted = std::string(current) + ".scr";
  const int32_t count = ScriptArc->EntryCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = ScriptArc->EntryName(i);
    if (!name || !EqualIgnoringAsciiCase(name, wanted.c_str())) continue;
    int32_t after = i + 1;
    const char* candidate = ScriptArc->EntryName(after);
    // One _Open.scr entry directly after the current script is stepped over.
    if (candidate && EqualIgnoringAsciiCase(candidate, "_Open.scr")) candidate = ScriptArc->EntryName(++after);
    if (!candidate) return false;
    std::string base = candidate;
    // Only the last extension is cut, since callers pass and receive names without it.
    if (size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    SetCell(next, capacity, base.c_str());
    return true;
  }
  return false;
}
