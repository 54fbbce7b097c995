// tagSAVE_DATA: the game-state record. A save file is this record byte for byte,
// so the layout is a file format: packed, little-endian, 1,088,475 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

static_assert(sizeof(float) == 4, "records hold IEEE singles");

constexpr int SLOT_COUNT = 8;
constexpr int VAR_COUNT = 26;
constexpr int FLAG_COUNT = 2048;
constexpr int BACKLOG_SIZE = 256;
constexpr int RECORD_VERSION = 1000;

// Flag numbers the engine gives a meaning to.
constexpr int FLAG_METER_MODE = 100;
// The meter's first value (F101..F104). F101 = 1 also switches character
// pictures and msg3 faces to their alternative form.
constexpr int FLAG_METER_FIRST = 101;
constexpr int FLAG_PARAM_FIRST = 771;
constexpr int FLAG_RGB4_RED = 1018;
constexpr int FLAG_SP1_MODE = 1021;
constexpr int FLAG_EFFECT_LOW = 1022;
constexpr int FLAG_EFFECT_HIGH = 1023;
constexpr int FLAG_PERSISTENT_FIRST = 1024;
constexpr int FLAG_EXTRAS = 2000;
constexpr int FLAG_PERSISTENT_LAST = 2020;
constexpr int FLAG_NOVEL_DIM = 2021;
constexpr int FLAG_NOVEL_MODE = 2022;
constexpr int FLAG_READ_MARKS_OFF = 2023;
constexpr int FLAG_DEFAULT_X = 2024;  // five i16 cells: left, centre, right, left3, right3
constexpr int FLAG_DARKEN = 2034;
constexpr int FLAG_MASK_TOP = 2035;
constexpr int FLAG_RGB_EX_RED = 2037;
constexpr int FLAG_HSV_HUE = 2040;
constexpr int FLAG_BG_EFFECT = 2043;
constexpr int FLAG_TEXT_SIZE = 2044;
constexpr int FLAG_WINDOW_OFF = 2046;

#pragma pack(push, 1)

// The per-slot block (SlotX .. SlotRainColour, 448 bytes), laid out alike in the
// record and in each backlog entry.
#define KALENO_SLOT_BLOCK \
  int32_t SlotX[SLOT_COUNT]; \
  int32_t SlotY[SLOT_COUNT]; \
  uint8_t SlotBrightness[SLOT_COUNT]; \
  uint8_t SlotAlpha[SLOT_COUNT]; \
  uint8_t SlotTiling[SLOT_COUNT]; \
  int32_t SlotVelocityX[SLOT_COUNT]; \
  int32_t SlotVelocityY[SLOT_COUNT]; \
  int16_t SlotAngle[SLOT_COUNT]; \
  float SlotScaleX[SLOT_COUNT]; \
  float SlotScaleY[SLOT_COUNT]; \
  uint8_t SlotScaleAnchor[SLOT_COUNT]; \
  uint8_t SlotRotateCentre[SLOT_COUNT]; \
  uint8_t SlotAnimMode[SLOT_COUNT]; \
  uint8_t SlotFrameTime[SLOT_COUNT]; \
  float SlotOrbitStep[SLOT_COUNT]; \
  int16_t SlotOrbitTilt[SLOT_COUNT]; \
  int16_t SlotOrbitRadiusX[SLOT_COUNT]; \
  int16_t SlotOrbitRadiusY[SLOT_COUNT]; \
  float SlotOrbitAngle[SLOT_COUNT]; \
  int16_t SlotRainDrops[SLOT_COUNT]; \
  int16_t SlotRainAngle[SLOT_COUNT]; \
  uint8_t SlotRainFrameTime[SLOT_COUNT]; \
  int32_t SlotRainColour[SLOT_COUNT];

struct tagWINDOW_DEF {
  char Picture[64];
  int32_t Geometry[10];
};

struct tagBACKLOG_ENTRY {
  int32_t ReadId;
  char Speaker[32];
  char PageText[1024];
  int32_t Vars[VAR_COUNT];
  uint8_t Flags[FLAG_COUNT];
  char SlotName[SLOT_COUNT][32];
  KALENO_SLOT_BLOCK
  int16_t ScreenPan;
  char ScriptName[32];
  char BgmName[32];
  char SeName[32];
  int32_t SeLoop;
  char SeBgmName[32];
  int32_t SeBgmLoop;
  char SeXName[32];
  int32_t SeXLoop;
  char VoiceName[64];
  char WindowPicture[64];
  uint8_t Reserved[8];
  int32_t WindowX;
  int32_t WindowY;
  uint8_t Complete;
};

struct tagSAVE_DATA {
  uint32_t Checksum;
  int32_t Version;
  char ScriptName[64];
  int32_t Vars[VAR_COUNT];
  uint8_t Flags[FLAG_COUNT];
  char SlotName[SLOT_COUNT][64];
  KALENO_SLOT_BLOCK
  int16_t ScreenPan;
  char BgmName[64];
  char SeName[64];
  int32_t SeLoop;
  char SeBgmName[64];
  int32_t SeBgmLoop;
  char SeXName[64];
  int32_t SeXLoop;
  char VoiceName[64];
  int32_t ReadId;
  tagWINDOW_DEF ActiveWindow;
  char ChoiceWindowPicture[64];
  int32_t ChoiceWindowGeometry[12];
  char SaveComment[256];
  int32_t BacklogHead;
  uint8_t BacklogWrapped;
  int32_t BacklogCount;
  tagBACKLOG_ENTRY Backlog[BACKLOG_SIZE];
  tagWINDOW_DEF MessageWindowDef;
  tagWINDOW_DEF NamePlateDef;
  tagWINDOW_DEF NovelWindowDef;

  // Zero bytes with the start values; allocates nothing.
  tagSAVE_DATA() { Reset(); }
  // The constructor's work again on this record, in place.
  void Reset();
  // A new game: everything from ScriptName on cleared except F1024..F2047,
  // then ScriptName "_Open", the first text size and T = 1.
  void NewGameReset();
  // Sum of the bytes after the checksum field, modulo 2^32.
  uint32_t ComputeChecksum() const;
  void StampChecksum() { Checksum = ComputeChecksum(); }
  // A record that came from disk may hold anything: every text cell is cut at its
  // size and the backlog indexes are brought into range.
  void Sanitize();

  int16_t FlagI16(int flag) const;
  void SetFlagI16(int flag, int16_t v);
};

#pragma pack(pop)
#undef KALENO_SLOT_BLOCK

constexpr size_t SAVE_DATA_SIZE = 1088475;
constexpr size_t BACKLOG_ENTRY_SIZE = 4235;
constexpr size_t RECORD_BODY_OFFSET = 8;  // first byte after Checksum and Version

static_assert(sizeof(tagWINDOW_DEF) == 104);
static_assert(sizeof(tagBACKLOG_ENTRY) == BACKLOG_ENTRY_SIZE);
static_assert(sizeof(tagSAVE_DATA) == SAVE_DATA_SIZE);

#define KALENO_AT(type, field, off) static_assert(offsetof(type, field) == (off), #field)
KALENO_AT(tagWINDOW_DEF, Picture, 0);
KALENO_AT(tagWINDOW_DEF, Geometry, 64);

KALENO_AT(tagSAVE_DATA, Checksum, 0);
KALENO_AT(tagSAVE_DATA, Version, 4);
KALENO_AT(tagSAVE_DATA, ScriptName, 8);
KALENO_AT(tagSAVE_DATA, Vars, 72);
KALENO_AT(tagSAVE_DATA, Flags, 176);
KALENO_AT(tagSAVE_DATA, SlotName, 2224);
KALENO_AT(tagSAVE_DATA, SlotX, 2736);
KALENO_AT(tagSAVE_DATA, SlotY, 2768);
KALENO_AT(tagSAVE_DATA, SlotBrightness, 2800);
KALENO_AT(tagSAVE_DATA, SlotAlpha, 2808);
KALENO_AT(tagSAVE_DATA, SlotTiling, 2816);
KALENO_AT(tagSAVE_DATA, SlotVelocityX, 2824);
KALENO_AT(tagSAVE_DATA, SlotVelocityY, 2856);
KALENO_AT(tagSAVE_DATA, SlotAngle, 2888);
KALENO_AT(tagSAVE_DATA, SlotScaleX, 2904);
KALENO_AT(tagSAVE_DATA, SlotScaleY, 2936);
KALENO_AT(tagSAVE_DATA, SlotScaleAnchor, 2968);
KALENO_AT(tagSAVE_DATA, SlotRotateCentre, 2976);
KALENO_AT(tagSAVE_DATA, SlotAnimMode, 2984);
KALENO_AT(tagSAVE_DATA, SlotFrameTime, 2992);
KALENO_AT(tagSAVE_DATA, SlotOrbitStep, 3000);
KALENO_AT(tagSAVE_DATA, SlotOrbitTilt, 3032);
KALENO_AT(tagSAVE_DATA, SlotOrbitRadiusX, 3048);
KALENO_AT(tagSAVE_DATA, SlotOrbitRadiusY, 3064);
KALENO_AT(tagSAVE_DATA, SlotOrbitAngle, 3080);
KALENO_AT(tagSAVE_DATA, SlotRainDrops, 3112);
KALENO_AT(tagSAVE_DATA, SlotRainAngle, 3128);
KALENO_AT(tagSAVE_DATA, SlotRainFrameTime, 3144);
KALENO_AT(tagSAVE_DATA, SlotRainColour, 3152);
KALENO_AT(tagSAVE_DATA, ScreenPan, 3184);
KALENO_AT(tagSAVE_DATA, BgmName, 3186);
KALENO_AT(tagSAVE_DATA, SeName, 3250);
KALENO_AT(tagSAVE_DATA, SeLoop, 3314);
KALENO_AT(tagSAVE_DATA, SeBgmName, 3318);
KALENO_AT(tagSAVE_DATA, SeBgmLoop, 3382);
KALENO_AT(tagSAVE_DATA, SeXName, 3386);
KALENO_AT(tagSAVE_DATA, SeXLoop, 3450);
KALENO_AT(tagSAVE_DATA, VoiceName, 3454);
KALENO_AT(tagSAVE_DATA, ReadId, 3518);
KALENO_AT(tagSAVE_DATA, ActiveWindow, 3522);
KALENO_AT(tagSAVE_DATA, ChoiceWindowPicture, 3626);
KALENO_AT(tagSAVE_DATA, ChoiceWindowGeometry, 3690);
KALENO_AT(tagSAVE_DATA, SaveComment, 3738);
KALENO_AT(tagSAVE_DATA, BacklogHead, 3994);
KALENO_AT(tagSAVE_DATA, BacklogWrapped, 3998);
KALENO_AT(tagSAVE_DATA, BacklogCount, 3999);
KALENO_AT(tagSAVE_DATA, Backlog, 4003);
KALENO_AT(tagSAVE_DATA, MessageWindowDef, 1088163);
KALENO_AT(tagSAVE_DATA, NamePlateDef, 1088267);
KALENO_AT(tagSAVE_DATA, NovelWindowDef, 1088371);

KALENO_AT(tagBACKLOG_ENTRY, ReadId, 0);
KALENO_AT(tagBACKLOG_ENTRY, Speaker, 4);
KALENO_AT(tagBACKLOG_ENTRY, PageText, 36);
KALENO_AT(tagBACKLOG_ENTRY, Vars, 1060);
KALENO_AT(tagBACKLOG_ENTRY, Flags, 1164);
KALENO_AT(tagBACKLOG_ENTRY, SlotName, 3212);
KALENO_AT(tagBACKLOG_ENTRY, SlotX, 3468);
KALENO_AT(tagBACKLOG_ENTRY, SlotRainColour, 3884);
KALENO_AT(tagBACKLOG_ENTRY, ScreenPan, 3916);
KALENO_AT(tagBACKLOG_ENTRY, ScriptName, 3918);
KALENO_AT(tagBACKLOG_ENTRY, BgmName, 3950);
KALENO_AT(tagBACKLOG_ENTRY, SeName, 3982);
KALENO_AT(tagBACKLOG_ENTRY, SeLoop, 4014);
KALENO_AT(tagBACKLOG_ENTRY, SeBgmName, 4018);
KALENO_AT(tagBACKLOG_ENTRY, SeBgmLoop, 4050);
KALENO_AT(tagBACKLOG_ENTRY, SeXName, 4054);
KALENO_AT(tagBACKLOG_ENTRY, SeXLoop, 4086);
KALENO_AT(tagBACKLOG_ENTRY, VoiceName, 4090);
KALENO_AT(tagBACKLOG_ENTRY, WindowPicture, 4154);
KALENO_AT(tagBACKLOG_ENTRY, Reserved, 4218);
KALENO_AT(tagBACKLOG_ENTRY, WindowX, 4226);
KALENO_AT(tagBACKLOG_ENTRY, WindowY, 4230);
KALENO_AT(tagBACKLOG_ENTRY, Complete, 4234);
// The entry's per-slot block mirrors the record's, byte for byte.
static_assert(offsetof(tagBACKLOG_ENTRY, ScreenPan) - offsetof(tagBACKLOG_ENTRY, SlotX) ==
              offsetof(tagSAVE_DATA, ScreenPan) - offsetof(tagSAVE_DATA, SlotX));
static_assert(offsetof(tagBACKLOG_ENTRY, SlotOrbitAngle) - offsetof(tagBACKLOG_ENTRY, SlotX) ==
              offsetof(tagSAVE_DATA, SlotOrbitAngle) - offsetof(tagSAVE_DATA, SlotX));
#undef KALENO_AT

// Copies text into a fixed cell of `size` bytes, cut to fit; always terminated.
void SetCell(char* cell, size_t size, const char* text);

// The load-time rule: nullptr when the record may be used, else the message
// ("セーブデータが壊れています" or "セーブデータのバージョンが違います", Shift-JIS).
const char* CheckLoadedRecord(const tagSAVE_DATA& record);

// Reads up to a whole record from a file into `record`, bytes as they are (the
// rest is left as it was); the number of bytes read, -1 when the file cannot be
// opened. Callers check and then Sanitize() before use.
int ReadRecordFile(const char* path, tagSAVE_DATA* record);

extern tagSAVE_DATA SaveData;
