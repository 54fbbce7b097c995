// Loading a script into memory: the file, the 'X' unscrambling, the voice index.
#include <cstring>
#include <new>

#include "files/file.h"
#include "files/read_list.h"
#include "platform/sjis.h"
#include "script/debug_flags.h"
#include "script/save_data.h"
#include "script/script.h"
#include "script/voice_index.h"

extern const unsigned char ScrambleKey[7];

namespace {
// Place numbers the loader shows its errors with.
constexpr int kOpenFailed = 625;
constexpr int kBadSize = 632;
constexpr int kNoMemory = 639;
constexpr int kShortRead = 646;

// Reads a whole data file into a new buffer with SCRIPT_TAIL zero bytes after it.
// The loose file wins; the archives are asked only when it cannot be opened.
// Returns 0 or the place number of the failure.
int ReadDataFile(const char* path, uint8_t*& data, int32_t& size) {
  data = nullptr;
  size = 0;
  CFile f;
  if (!f.Open(path, GENERIC_READ)) return kOpenFailed;  // the archive joins here
  uint32_t length = f.Size();
  if (length == 0 || length > static_cast<uint32_t>(INT32_MAX - SCRIPT_TAIL)) return kBadSize;
  data = new (std::nothrow) uint8_t[length + SCRIPT_TAIL];
  if (!data) return kNoMemory;
  size = static_cast<int32_t>(length);
  if (f.Read(data, length) != length) return kShortRead;
  return 0;
}

// Whether the archive that a path's extension names (".scr" scripts, ".wav"
// sounds, ".bmp" and ".psd" pictures) holds the file. The archives answer no
// look-ups yet, so only loose files are found.
bool InArchive(const char* path) {
  (void)path;
  return false;
}
}  // namespace

bool CScript::LoadScript(const char* path, tagSAVE_DATA* record, bool topScript) {
  Reset();
  if (DebugSkipToLine != 0) DebugSkipToLine = 1;
  TopScript = topScript ? 1 : 0;
  DisplayWindow = nullptr;
  Record = record;

  uint8_t* data = nullptr;
  int32_t size = 0;
  if (int failure = ReadDataFile(path, data, size)) {
    delete[] data;
    const char* message = failure == kOpenFailed ? SJ("オープンできません")
                          : failure == kBadSize  ? SJ("サイズがおかしい")
                          : failure == kNoMemory ? SJ("メモリが足りません")
                                                 : SJ("読み取りサイズがおかしい");
    ShowScriptError(message, "", "SCRIPT", failure, path);
    return false;
  }
  Data = data;
  Size = size;
  if (Data[0] == 'X') {
    for (int32_t i = 1; i < Size; ++i) Data[i] ^= ScrambleKey[(i - 1) % 7];
    Data[0] = 'N';
  }
  std::memset(Data + Size, 0, SCRIPT_TAIL);

  SetCell(ScriptPath, sizeof ScriptPath, path);
  ClearRequestsAndScreens();
  WindowHidden = 0;
  SubScreenOpen = 0;

  if (!Record || !Record->Flags[FLAG_READ_MARKS_OFF]) {
    std::vector<int32_t> index = BuildVoiceIndex(Data, Size);
    ReadList.BeginScript(ScriptPath);
    for (size_t id = 0; id < index.size(); ++id) ReadList.Register(ScriptPath, static_cast<int>(id), index[id]);
  }
  return true;
}

bool CScript::DataFileExists(const char* path, bool quiet) {
  if (FileExists(path) || InArchive(path)) return true;
  if (!quiet) {
    ScriptError(SJ("ファイルが存在しない"), path);
    SetAutoMode(false);
    SetSkipMode(false);
  }
  return false;
}
