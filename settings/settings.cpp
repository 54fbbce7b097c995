// The settings file: every key with its variable and default, read and written
// through the profile-file stand-in.
#include "settings/settings.h"

#include <algorithm>
#include <cstring>

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "settings/display_modes.h"
#include "settings/globals.h"

// "プライマリ サウンド ドライバ" and "ＭＳ ゴシック" in Shift-JIS.
#define DEFAULT_SOUND_DEVICE \
  "\x83\x76\x83\x89\x83\x43\x83\x7D\x83\x8A\x20\x83\x54\x83\x45\x83\x93\x83\x68\x20\x83\x68\x83\x89\x83\x43\x83\x6F"
// Written as byte escapes, so the text stays Shift-JIS whatever encoding the source file is
// compiled in.
#define DEFAULT_FONT_NAME "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"

// Every key in reading order: kind, variable, section, key, default, hold.
//   Bool       byte 0/1, written "1"/"0"
//   Int        int32, written in decimal
//   IntAsBool  int32, written as a boolean
//   Speed      int32, old positive speeds converted on reading
//   FormInt    int32 (kept apart from Int for the font style)
//   Window     no variable: LoadSettings returns it, the display writes it
//   Text       char buffer, cut to fit on a character boundary
//   String     std::string
//   Chara      the per-character keys "0", "1", ... of CharaVoice and CharaVolume
// The hold keeps a number to the values the program gives it, on reading and
// on writing (the file may have been edited by hand):
//   CLAMP(lo, hi)        a quantity: the nearest end
//   PICK(lo, hi, other)  a choice: a value outside becomes `other`, the one
//                        that acts as the program treats values it does not
//                        know (where nothing does, the default)
#define SETTINGS_TABLE(X)                                                      \
  X(Int, DisplayPage, "Display", "Page", 0, PICK(0, 13, 0))                    \
  X(Window, None, "Display", "Window", 1, NO_HOLD)                             \
  X(Int, DisplayTime, "Display", "Time", 0, PICK(0, 2, 0))                     \
  X(Bool, DisplayDate, "Display", "Date", 0, NO_HOLD)                          \
  X(Int, DisplayTimeTop, "Display", "TimeTop", 0, PICK(0, 3, 0))               \
  X(Int, DisplayDrawWait, "Display", "DrawWait", 3, PICK(0, 4, 3))             \
  X(Bool, DisplayVoicePan, "Display", "VoicePan", 1, NO_HOLD)                  \
  X(Int, DisplayRefresh, "Display", "Refresh", -1,                             \
    PICK(-1, kDisplayModeCount - 1, -1))                                       \
  X(Int, DisplayFullType, "Display", "FullType", 0, PICK(0, 2, 0))             \
  X(String, FontName, "Font", "Name", DEFAULT_FONT_NAME, NO_HOLD)              \
  X(FormInt, FontStyle, "Font", "Style", 0, PICK(0, 3, 0))                     \
  X(Int, FontRim, "Font", "Rim", 0, PICK(0, 2, 1))                             \
  X(Int, MessageSpeed, "Message", "Speed", 0, CLAMP(0, 255))                   \
  X(Bool, MessageReaded, "Message", "Readed", 1, NO_HOLD)                      \
  X(Int, MessageReadedLumi, "Message", "ReadedLumi", 128, CLAMP(0, 255))       \
  X(Int, MessageReadedLumi2, "Message", "ReadedLumi2", 128, CLAMP(0, 255))     \
  X(Int, MessageMojiType, "Message", "MojiType", 0, PICK(0, 2, 0))             \
  X(Int, MessageRetPosi, "Message", "RetPosi", 0, PICK(0, 1, 0))               \
  X(Bool, Skip2Cancel, "Skip2", "Cancel", 1, NO_HOLD)                          \
  X(Bool, Skip2Unread, "Skip2", "Unread", 1, NO_HOLD)                          \
  X(Int, Skip2Wait, "Skip2", "Wait", 5, CLAMP(0, 255))                         \
  X(Int, SkipWaitPre, "Skip", "WaitPre", 5, CLAMP(0, 5))                       \
  X(Int, SkipWait, "Skip", "Wait", 51, CLAMP(0, 255))                          \
  X(Bool, SkipVoice, "Skip", "Voice", 0, NO_HOLD)                              \
  X(Bool, SkipEffect, "Skip", "Effect", 0, NO_HOLD)                            \
  X(Bool, SkipCancel, "Skip", "Cancel", 1, NO_HOLD)                            \
  X(Bool, SkipUnread, "Skip", "Unread", 1, NO_HOLD)                            \
  X(Bool, SelectUnread, "Select", "Unread", 1, NO_HOLD)                        \
  X(Bool, SelectSelected, "Select", "Selected", 1, NO_HOLD)                    \
  X(Bool, SelectJumpYesNo, "Select", "JumpYesNo", 1, NO_HOLD)                  \
  X(Int, WindowRed, "Window", "Red", 0, CLAMP(0, 255))                         \
  X(Int, WindowGreen, "Window", "Green", 0, CLAMP(0, 255))                     \
  X(Int, WindowBlue, "Window", "Blue", 0, CLAMP(0, 255))                       \
  X(Int, WindowAlpha, "Window", "Alpha", 128, CLAMP(0, 255))                   \
  X(Bool, WindowGuide, "Window", "Guide", 1, NO_HOLD)                          \
  X(Int, WindowDrag, "Window", "Drag", 1, PICK(0, 2, 2))                       \
  X(Bool, WindowWindow, "Window", "Window", 1, NO_HOLD)                        \
  X(Bool, WindowBoard, "Window", "Board", 1, NO_HOLD)                          \
  X(Bool, WindowIcon, "Window", "Icon", 1, NO_HOLD)                            \
  X(Bool, WindowBlack, "Window", "Black", 0, NO_HOLD)                          \
  X(Int, VolumeBgm, "Volume", "Bgm", 100, CLAMP(0, 255))                       \
  X(Int, VolumeSe, "Volume", "Se", 100, CLAMP(0, 255))                         \
  X(Int, VolumeSe2, "Volume", "Se2", 100, CLAMP(0, 255))                       \
  X(Int, VolumeVoice, "Volume", "Voice", 100, CLAMP(0, 255))                   \
  X(Int, VolumePan, "Volume", "Pan", 10, CLAMP(0, 255))                        \
  X(Int, VolumeSeX, "Volume", "SeX", 100, CLAMP(0, 255))                       \
  X(Bool, VolumeBgmOn, "Volume", "BgmOn", 1, NO_HOLD)                          \
  X(Bool, VolumeSeOn, "Volume", "SeOn", 1, NO_HOLD)                            \
  X(Bool, VolumeSe2On, "Volume", "Se2On", 1, NO_HOLD)                          \
  X(Bool, VolumeVoOn, "Volume", "VoOn", 1, NO_HOLD)                            \
  X(Bool, VolumeSeXOn, "Volume", "SeXOn", 1, NO_HOLD)                          \
  X(Bool, VolumeSexOff, "Volume", "SexOff", 0, NO_HOLD)                        \
  X(Text, UserName, "User", "Name", "", NO_HOLD)                               \
  X(Text, UserFamily, "User", "Family", "", NO_HOLD)                           \
  X(Bool, SaveOverWriteCheck, "Save", "OverWriteCheck", 1, NO_HOLD)            \
  X(Bool, SaveRecall, "Save", "Recall", 0, NO_HOLD)                            \
  X(Bool, SaveSamWin, "Save", "SamWin", 1, NO_HOLD)                            \
  X(IntAsBool, SaveSamSaveBig, "Save", "SamSaveBig", 1, PICK(0, 1, 1))         \
  X(Bool, SaveLoadNew, "Save", "LoadNew", 1, NO_HOLD)                          \
  X(Bool, SaveSaveNew, "Save", "SaveNew", 0, NO_HOLD)                          \
  X(Speed, EffectSpeed, "Effect", "Speed", -4, CLAMP(-11, 0))                  \
  X(Bool, EffectClickCancel, "Effect", "ClickCancel", 0, NO_HOLD)              \
  X(Bool, EffectWaitCancel, "Effect", "WaitCancel", 0, NO_HOLD)                \
  X(Bool, VoiceNext, "Voice", "Next", 0, NO_HOLD)                              \
  X(Int, VoiceRate, "Voice", "Rate", 0, PICK(0, 3, 0))                         \
  X(Bool, VoiceGuide, "Voice", "Guide", 1, NO_HOLD)                            \
  X(Int, VoiceGuideNo, "Voice", "GuideNo", 0, CLAMP(0, INT32_MAX))             \
  X(Bool, VoiceAutoClick, "Voice", "AutoClick", 1, NO_HOLD)                    \
  X(Bool, BgmAllBgm, "Bgm", "AllBgm", 0, NO_HOLD)                              \
  X(Bool, BgmBgmDown, "Bgm", "BgmDown", 1, NO_HOLD)                            \
  X(Int, BgmBgmDownRate, "Bgm", "BgmDownRate", 2, CLAMP(0, 10))                \
  X(Int, KeyRepeat, "Key", "Repeat", 2, CLAMP(0, 8))                           \
  X(Bool, KeyContext, "Key", "Context", 1, NO_HOLD)                            \
  X(Int, LogLumi, "Log", "Lumi", 160, CLAMP(0, 255))                           \
  X(Bool, LogExit, "Log", "Exit", 1, NO_HOLD)                                  \
  X(Bool, LogCg, "Log", "Cg", 1, NO_HOLD)                                      \
  X(Bool, LogBgm, "Log", "Bgm", 1, NO_HOLD)                                    \
  X(Bool, LogVoice, "Log", "Voice", 1, NO_HOLD)                                \
  X(Int, LogIcon, "Log", "Icon", 0, PICK(0, 1, 1))                             \
  X(Int, LogWheel, "Log", "Wheel", 1, PICK(0, 1, 1))                           \
  X(Bool, LogOld, "Log", "Old", 1, NO_HOLD)                                    \
  X(Bool, LogWindowOff, "Log", "WindowOff", 1, NO_HOLD)                        \
  X(Bool, LogLumiCancel, "Log", "LumiCancel", 1, NO_HOLD)                      \
  X(Int, MoviePlay, "Movie", "Play", 1, PICK(0, 2, 2))                         \
  X(Bool, SystemNoActive, "System", "NoActive", 0, NO_HOLD)                    \
  X(Text, SystemSound, "System", "Sound", DEFAULT_SOUND_DEVICE, NO_HOLD)       \
  X(Int, KoukandoAlpha, "Koukando", "Alpha", 128, CLAMP(0, 255))               \
  X(Int, MouseType, "Mouse", "Type", 0, PICK(0, 1, 1))                         \
  X(Text, MouseName, "Mouse", "Name", "", NO_HOLD)                             \
  X(Int, KeySpace, "Key", "Space", 1, PICK(0, 1, 1))                           \
  X(Int, KeyEnter, "Key", "Enter", 0, PICK(0, 1, 1))                           \
  X(Int, KeyEsc, "Key", "Esc", 1, PICK(0, 1, 1))                               \
  X(Int, WheelUoDown, "Wheel", "UoDown", 0, PICK(0, 2, 2))                     \
  X(Int, WheelShiftUoDown, "Wheel", "ShiftUoDown", 1, PICK(0, 2, 2))           \
  X(Chara, None, "CharaVoice", "*", 0, CLAMP(0, 256))                          \
  X(Int, NovelNovelRate, "Novel", "NovelRate", 128, CLAMP(0, 255))             \
  X(Int, NovelNovelSpd, "Novel", "NovelSpd", 3, CLAMP(0, 16))                  \
  X(Bool, NovelNovelDisp, "Novel", "NovelDisp", 1, NO_HOLD)                    \
  X(Bool, NovelNovelMoji, "Novel", "NovelMoji", 1, NO_HOLD)                    \
  X(Bool, NovelNovelPage, "Novel", "NovelPage", 0, NO_HOLD)                    \
  X(Bool, NijiRain1, "Niji", "Rain1", 1, NO_HOLD)                              \
  X(Bool, NijiRain2, "Niji", "Rain2", 0, NO_HOLD)                              \
  X(String, EditorPath, "Editor", "Path", "", NO_HOLD)                         \
  X(String, EditorScrPath, "Editor", "Scr Path", "", NO_HOLD)                  \
  X(String, EditorJumpOption, "Editor", "Jump Option", "", NO_HOLD)

// The variables.
#define DEFINE_Bool(var, def) uint8_t var = def;
// The semicolon belongs to the macro, because the table's rows follow one another with nothing
// between them.
#define DEFINE_Int(var, def) int32_t var = def;
#define DEFINE_IntAsBool DEFINE_Int
#define DEFINE_Speed DEFINE_Int
// Kinds with an empty macro define nothing from the table. FormInt, Text and String variables are
// written out below, where each buffer gets its own size; Window and Chara rows name no variable.
#define DEFINE_FormInt(var, def)
#define DEFINE_Window(var, def)
#define DEFINE_Chara(var, def)
#define DEFINE_Text(var, def)
#define DEFINE_String(var, def)
// The kind is pasted onto DEFINE_, so a new kind needs a macro here, a ROW_ macro, an enumerator
// in Kind and a case in both ReadSetting and WriteSetting.
#define DEFINE_SETTING(kind, var, section, key, def, hold) DEFINE_##kind(var, def)

// Starts empty; the default face from the table arrives with the first ReadSettings.
std::string FontName;
int32_t FontStyle = 0;
// Room for 12 bytes and the terminating zero, which is six double-byte characters.
char UserName[13] = "";
char UserFamily[13] = "";
char SystemSound[1024] = DEFAULT_SOUND_DEVICE;
char MouseName[256] = "";
std::string EditorPath;
std::string EditorScrPath;
std::string EditorJumpOption;
// Defines the Bool, Int, IntAsBool and Speed variables with their table defaults, so these hold
// usable values before a file is read.
SETTINGS_TABLE(DEFINE_SETTING)

// CharaVoiceEntries is counted from the table (settings/chara_voice.cpp).
uint8_t CharaVoiceOn[CHARA_VOICE_MAX] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Elements beyond the written list would start at 0 instead of 255, so raising CHARA_VOICE_MAX
// above 20 means extending this list and the one for CharaVoiceOn.
int32_t CharaVoiceVolume[CHARA_VOICE_MAX] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                             255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

namespace {
// The names are pasted from the first column of the table, so both spellings must agree.
enum class Kind : uint8_t { Bool, Int, IntAsBool, Speed, FormInt, Window, Text, String, Chara };

// The range a number may have and what replaces a value outside it. CLAMP(0, 255) turns 300 into
// 255 and -5 into 0, while PICK(0, 2, 1) turns both 7 and -1 into 1. Nothing checks `other`
// against the range, so a new row has to name a value inside it.
struct Hold {
  int32_t lo, hi;
  bool pick;
  int32_t other;
  int32_t operator()(int32_t v) const {
    if (v >= lo && v <= hi) return v;
    return pick ? other : v < lo ? lo : hi;
  }
};
#define CLAMP(lo, hi) (Hold{lo, hi, false, 0})
#define PICK(lo, hi, other) (Hold{lo, hi, true, other})
// The full int32 range lets any number through unchanged. Bool, Window, Text and String rows carry
// it just to fill the column; their cases never call the hold.
#define NO_HOLD (Hold{INT32_MIN, INT32_MAX, false, 0})

// One row of the table at run time. `var` has lost its type, and `kind` alone decides how it is
// cast back, so a row whose kind does not match its variable would read or write the wrong number
// of bytes without a compiler error.
struct Setting {
  const char* section;
  const char* key;
  Kind kind;
  void* var;
  // Counts the terminating zero; it is 0 for the other kinds.
  size_t size;  // of a Text buffer
  int32_t def;
  const char* defText;  // Shift-JIS
  Hold hold;
};

// Takes the variable's address and leaves the text default null, so these kinds must not be read
// through the Text or String cases.
#define ROW_NUMBER(kind, var, section, key, def, hold) {section, key, Kind::kind, &var, 0, def, nullptr, hold},
#define ROW_Bool ROW_NUMBER
#define ROW_Int ROW_NUMBER
#define ROW_IntAsBool ROW_NUMBER
#define ROW_Speed ROW_NUMBER
#define ROW_FormInt ROW_NUMBER
// Drops the variable's name and stores null, which is why the table can say None without such a
// variable existing.
#define ROW_Window(kind, var, section, key, def, hold) {section, key, Kind::kind, nullptr, 0, def, nullptr, hold},
#define ROW_Chara ROW_Window
// `var` is the array itself here, so sizeof gives the whole buffer, 13 for UserName. With a
// pointer in its place it would give the pointer's size.
#define ROW_Text(kind, var, section, key, def, hold) {section, key, Kind::kind, var, sizeof var, 0, def, hold},
#define ROW_String(kind, var, section, key, def, hold) {section, key, Kind::kind, &var, 0, 0, def, hold},
#define SETTING_ROW(kind, var, section, key, def, hold) ROW_##kind(kind, var, section, key, def, hold)

const Setting kSettings[] = {SETTINGS_TABLE(SETTING_ROW)};

// Finds the row for a name used by the writer. The comparison is case-sensitive, so kWriteOrder
// has to spell section and key exactly as the table does; a mismatch stops the program at the
// first write that reaches it.
const Setting& Row(const char* section, const char* key) {
  for (const auto& s : kSettings)
    if (strcmp(s.section, section) == 0 && strcmp(s.key, key) == 0) return s;
  // Every key the writer names is in the table; reaching here is a programming error.
  __builtin_trap();
}

// Keeps the per-character loops inside both arrays: a negative count becomes 0 and one above
// CHARA_VOICE_MAX becomes that maximum. CharaVoiceEntries must be set before settings are read or
// written, since at 0 no per-character key is touched.
int CharaEntries() { return CharaVoiceEntries < 0 ? 0 : std::min(CharaVoiceEntries, CHARA_VOICE_MAX); }

// Returns the Display/Window value when the row is that key.
void ReadSetting(const CIniFile& ini, const Setting& s, bool* windowed) {
  switch (s.kind) {
    // The stored byte is exactly 0 or 1, so no hold is needed.
    case Kind::Bool:
      *static_cast<uint8_t*>(s.var) = ini.ReadBool(s.section, s.key, s.def != 0) ? 1 : 0;
      break;
    case Kind::Int:
    // Read as a number although it is written as a boolean, so the hold does the narrowing: 7 in
    // the file becomes 1 for SamSaveBig.
    case Kind::IntAsBool:
    case Kind::FormInt:
      *static_cast<int32_t*>(s.var) = s.hold(ini.ReadInteger(s.section, s.key, s.def));
      break;
    // Conversion has to come before the hold. An old speed of 13 converts to -4, which lies within
    // -11 to 0; held first, it would be cut to 0 and the player's choice lost.
    case Kind::Speed:
      *static_cast<int32_t*>(s.var) = s.hold(ConvertEffectSpeed(ini.ReadInteger(s.section, s.key, s.def)));
      break;
    // There is no variable to fill, so the value leaves through the pointer and ReadSettings
    // returns it.
    case Kind::Window:
      *windowed = ini.ReadBool(s.section, s.key, s.def != 0);
      break;
    case Kind::Text: {
      std::string v = ini.ReadString(s.section, s.key, s.defText);
      // One byte is kept back for the terminating zero. For UserName the limit is 12 bytes: one
      // single-byte character and six double-byte ones make 13, and the cut keeps 11 so that no
      // half character remains. `v` has to outlive `fit`, which is a view and may point into it.
      std::string_view fit = CutSjisText(v, s.size - 1);
      char* buf = static_cast<char*>(s.var);
      memcpy(buf, fit.data(), fit.size());
      // memcpy copies no terminator, and the buffer may still hold a longer earlier text.
      buf[fit.size()] = 0;
      break;
    }
    case Kind::String:
      *static_cast<std::string*>(s.var) = ini.ReadString(s.section, s.key, s.defText);
      break;
    // A single row stands for two sections. Its own key "*" and default 0 are not used: a missing
    // switch reads as on and a missing volume as 255. Characters beyond CharaEntries keep the
    // values they had.
    case Kind::Chara:
      for (int i = 0; i < CharaEntries(); ++i) {
        std::string key = std::to_string(i);
        CharaVoiceOn[i] = ini.ReadBool("CharaVoice", key.c_str(), true) ? 1 : 0;
        // The row's hold applies to the volume, not to the switch: 300 in the file becomes 256.
        CharaVoiceVolume[i] = s.hold(ini.ReadInteger("CharaVolume", key.c_str(), 255));
      }
      break;
  }
}

// The counterpart of ReadSetting. It changes the ini object in memory; the file itself changes
// when SaveSettingsFile calls Save.
void WriteSetting(CIniFile& ini, const Setting& s, bool windowed) {
  switch (s.kind) {
    case Kind::Bool:
      ini.WriteBool(s.section, s.key, *static_cast<uint8_t*>(s.var) != 0);
      break;
    case Kind::Int:
    // A speed needs no conversion back. Once read it is zero or negative, and ConvertEffectSpeed
    // passes such values through, so a stored -4 reads as -4 again.
    case Kind::Speed:
    case Kind::FormInt:
      // The hold corrects the number being written and leaves the variable as it is.
      ini.WriteInteger(s.section, s.key, s.hold(*static_cast<int32_t*>(s.var)));
      break;
    case Kind::IntAsBool:
      // Any value but 0 is written as true, so the hold is not needed here.
      ini.WriteBool(s.section, s.key, *static_cast<int32_t*>(s.var) != 0);
      break;
    case Kind::Window:
      // The caller supplies the state, because no settings variable holds it.
      ini.WriteBool(s.section, s.key, windowed);
      break;
    case Kind::Text:
      // strnlen stops at the buffer's size, so a text that fills the buffer without a terminating
      // zero is not read past its end.
      ini.WriteString(s.section, s.key, std::string_view(static_cast<char*>(s.var), strnlen(static_cast<char*>(s.var), s.size)));
      break;
    case Kind::String:
      ini.WriteString(s.section, s.key, *static_cast<std::string*>(s.var));
      break;
    case Kind::Chara:
      // Writes as many characters as ReadSetting reads, with the character's number as key in both
      // sections.
      for (int i = 0; i < CharaEntries(); ++i) {
        std::string key = std::to_string(i);
        ini.WriteBool("CharaVoice", key.c_str(), CharaVoiceOn[i] != 0);
        ini.WriteInteger("CharaVolume", key.c_str(), s.hold(CharaVoiceVolume[i]));
      }
      break;
  }
}

// The keys in the order they are written; "Koukando" and "Niji" are never
// written, "Editor" only in debug mode.
struct WriteGroup {
  const char* section;
  // Unused places are null and WriteSettings skips them. The longest group, "Volume", uses 12 of
  // the 13; a group with more than 13 keys would not compile.
  const char* keys[13];
};
// A new setting needs a name here as well as a table row. With the row alone it is read but never
// saved; with the name alone, Row traps. "Key" appears twice because its keys are written in two
// separate steps.
const WriteGroup kWriteOrder[] = {
    {"Display", {"Page", "Window", "Time", "Date", "TimeTop", "DrawWait", "VoicePan", "Refresh", "FullType"}},
    {"Font", {"Name", "Style", "Rim"}},
    {"User", {"Name", "Family"}},
    {"Message", {"Speed", "Readed", "ReadedLumi", "ReadedLumi2", "MojiType", "RetPosi"}},
    {"Skip2", {"Cancel", "Unread", "Wait"}},
    {"Select", {"Unread", "Selected", "JumpYesNo"}},
    {"Skip", {"WaitPre", "Wait", "Voice", "Effect", "Cancel", "Unread"}},
    {"Window", {"Red", "Green", "Blue", "Alpha", "Guide", "Drag", "Window", "Board", "Icon", "Black"}},
    {"Volume", {"Bgm", "Se", "Se2", "Voice", "Pan", "SeX", "BgmOn", "SeOn", "Se2On", "VoOn", "SeXOn", "SexOff"}},
    {"Voice", {"Next", "Rate", "Guide", "GuideNo", "AutoClick"}},
    {"Bgm", {"AllBgm", "BgmDown", "BgmDownRate"}},
    {"Key", {"Repeat", "Context"}},
    {"Save", {"OverWriteCheck", "Recall", "SamWin", "SamSaveBig", "LoadNew", "SaveNew"}},
    {"Effect", {"Speed", "ClickCancel", "WaitCancel"}},
    {"Log", {"Lumi", "Exit", "Cg", "Bgm", "Voice", "Icon", "Wheel", "Old", "WindowOff", "LumiCancel"}},
    {"Movie", {"Play"}},
    {"System", {"NoActive", "Sound"}},
    {"Key", {"Space", "Enter", "Esc"}},
    {"Wheel", {"UoDown", "ShiftUoDown"}},
    {"CharaVoice", {"*"}},
    {"Mouse", {"Type", "Name"}},
    {"Novel", {"NovelRate", "NovelSpd", "NovelDisp", "NovelMoji", "NovelPage"}},
    {"Editor", {"Path", "Scr Path", "Jump Option"}},
};

// Loading and saving both take the path from here, so they work on the same file.
std::string SettingsFilePath() { return ProgramFolder() + "/" + SettingsFileName(); }
}  // namespace

std::string SettingsFileName() { return ProgramBaseName() + ".ini"; }

// Turns an old positive speed into a step from 0 (fastest) to -11, and leaves zero and negative
// values alone as already converted. For 16 the first lower bound reached is 13, at index 4, so
// the result is -4; 65 and above give 0, and 1 gives -11.
int32_t ConvertEffectSpeed(int32_t v) {
  // Lowest old speed of each step, fastest first.
  static const int32_t kFrom[] = {65, 33, 25, 17, 13, 9, 7, 5, 4, 3, 2, 1};
  if (v <= 0) return v;
  // The first match wins, so the bounds must stay in descending order. The last bound is 1, which
  // catches whatever positive value is left. The loop limit is the length of kFrom, and the Speed
  // row's CLAMP(-11, 0) has to change along with it.
  for (int32_t i = 0; i < 12; ++i)
    if (v >= kFrom[i]) return -i;
  return v;
}

// Sets the variable of each table row from the file, taking the default where a key is absent, so
// values changed since the last save are overwritten. Returns 1 for windowed and 0 for full
// screen.
int ReadSettings(const CIniFile& ini) {
  bool windowed = true;
  for (const auto& s : kSettings) ReadSetting(ini, s, &windowed);
  return windowed ? 1 : 0;
}

// Copies the variables into `ini` in the order of kWriteOrder and leaves other keys there
// untouched. DebugMode must already have its final value, since it decides whether the editor keys
// are included.
void WriteSettings(CIniFile& ini, bool windowed) {
  for (const auto& group : kWriteOrder) {
    // Skipping the group does not erase it: editor keys that were loaded from the file stay in
    // `ini` and are saved back with their old values.
    if (strcmp(group.section, "Editor") == 0 && !DebugMode) continue;
    // Goes over all 13 places, so a null between two keys would not end the group early.
    for (const char* key : group.keys)
      if (key) WriteSetting(ini, Row(group.section, key), windowed);
  }
}

int LoadSettingsFile() {
  CIniFile ini;
  // The result of Load is ignored on purpose: start-up continues with defaults, whereas
  // SaveSettingsFile has to stop at the same failure.
  ini.Load(SettingsFilePath());  // an unreadable file reads as empty: defaults
  return ReadSettings(ini);
}

// Loads the present file, lays the current settings over it and saves the whole. False means that
// loading failed and nothing was written, or that saving failed; the two cases are not told apart.
bool SaveSettingsFile(bool windowed) {
  CIniFile ini;
  // Keys the program does not write are kept, so an unreadable old file is
  // not replaced.
  bool ok = ini.Load(SettingsFilePath());
  if (ok) {
    // Has to run between Load and Save: before Load the object does not yet hold the keys that are
    // to be kept.
    WriteSettings(ini, windowed);
    ok = ini.Save(SettingsFilePath());
  }
  return ok;
}
