// Save slots: their numbers and file names, the acceptance check of a save file
// read from disk, and the copies between the record and its backlog entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/save_data.h"

constexpr int SAVE_SLOT_FLAGS = 0;
constexpr int SAVE_SLOT_BEFORE_JUMP = 600;
constexpr int SAVE_SLOT_NEW_GAME = 700;
constexpr int SAVE_SLOT_QUICK = 800;
constexpr int SAVE_SLOT_LAST_CHOICE = 900;
constexpr size_t SAVE_FILE_SIZE = SAVE_DATA_SIZE;

// Places of the save files' error boxes.
constexpr int SAVE_PLACE_WRITE_FAILED = 10138;
constexpr int SAVE_PLACE_MISSING = 10171;
constexpr int SAVE_PLACE_DAMAGED = 10185;
constexpr int SAVE_PLACE_VERSION = 10190;

// "Save%03d.dat".
void SaveSlotFileName(int slot, char* out, size_t size);

// A name from a file that stays inside the game folder: no leading separator,
// no ':' and no ".." component (two-byte characters are stepped over whole).
bool NameStaysInFolder(const char* name);

// The acceptance check of a save file's bytes. 0: `out` holds the record, cut
// into shape; else the place of the refusal (SAVE_PLACE_DAMAGED for a wrong
// size, sum or a name that would leave the folder, SAVE_PLACE_VERSION) and `out`
// holds nothing of use.
int CheckSaveFile(const void* bytes, size_t size, tagSAVE_DATA* out);
// The box text of a refusal place, Shift-JIS.
const char* SaveFileMessage(int place);

// Whole characters of `source` (a cell of `sourceSize` bytes) that fit `cell`.
void CopyWholeCharacters(char* cell, size_t size, const char* source, size_t sourceSize);

// The per-slot block SlotX .. SlotRainColour, laid out alike in records and entries.
template <class To, class From>
void CopySlotBlock(To& to, const From& from) {
  constexpr size_t kBlock = offsetof(tagSAVE_DATA, ScreenPan) - offsetof(tagSAVE_DATA, SlotX);
  static_assert(offsetof(To, ScreenPan) - offsetof(To, SlotX) == kBlock);
  static_assert(offsetof(From, ScreenPan) - offsetof(From, SlotX) == kBlock);
  std::memcpy(reinterpret_cast<char*>(&to) + offsetof(To, SlotX),
              reinterpret_cast<const char*>(&from) + offsetof(From, SlotX), kBlock);
}
